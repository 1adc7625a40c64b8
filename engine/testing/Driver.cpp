/*
 * Runs a headless Runtime on a virtual clock and plays the part of the user in tests. Input
 * helpers queue touches or dispatch keys and then advance one frame, so their effects are there
 * when the call returns. The find functions share one depth-first walk from the stage. The PNG
 * helpers at the end and pixel all use 32-bit ARGB values, row by row.
 */
#include "testing/Driver.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>

namespace engine::test {
namespace {

// The process id keeps parallel test processes apart, and the counter keeps drivers within one
// process apart. A folder left by an earlier process with the same id is emptied first. File
// system errors are ignored here.
std::filesystem::path freshDir() {
  static std::atomic<int> counter{0};
  auto dir = std::filesystem::temp_directory_path() /
             ("pictorio-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir, ec);
  return dir;
}

// Visits a parent before its children. True from fn skips that object's children but not its
// siblings, which is why the finders below keep answering true once they have a match. The walk
// goes over a copy of the child list.
void walk(const std::shared_ptr<display::DisplayObject>& o,
          const std::function<bool(const std::shared_ptr<display::DisplayObject>&)>& fn) {
  if (!o || !o->exists()) return;
  if (fn(o)) return;
  if (o->kind() == display::Kind::Group || o->kind() == display::Kind::Container) {
    auto kids = static_cast<display::Group&>(*o).children();
    for (auto& c : kids)
      walk(c, fn);
  }
}

}  // namespace

RuntimeOptions Driver::defaultOptions() {
  RuntimeOptions o;
  o.headless = true;
  o.virtualClock = true;
  return o;
}

// The SDL drivers are chosen before the Runtime exists, so that SDL sees them when it starts. The
// final 0 leaves values already set in the environment in place.
Driver::Driver(RuntimeOptions options) {
  ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  // Set again here because the caller may pass options that did not come from defaultOptions.
  options.headless = true;
  options.virtualClock = true;
  if (options.dataDir.empty()) {
    dataDir_ = freshDir();
    options.dataDir = dataDir_;
  } else {
    // A folder supplied by the caller is never deleted, so a later driver can start from the data
    // this one left.
    dataDir_ = options.dataDir;
    keep_ = true;
  }
  runtime_ = std::make_unique<Runtime>(std::move(options));
  runtime_->service<display::Display>();
  runtime_->service<input::Input>();
}

Driver::~Driver() {
  // The runtime must be gone before its data folder is removed, or it could still be using files
  // there while shutting down.
  runtime_.reset();
  if (!keep_) {
    std::error_code ec;
    std::filesystem::remove_all(dataDir_, ec);
  }
}

void Driver::advance(double ms) {
  runtime_->advance(ms);
}

void Driver::touch(const std::string& phase, double x, double y, input::TouchId id) {
  input().queueTouch(phase, x, y, id);
  step();
}

// Both phases are queued before the single step, so the whole tap falls within one frame, unlike
// two touch calls.
void Driver::tap(double x, double y, input::TouchId id) {
  input().queueTouch("began", x, y, id);
  input().queueTouch("ended", x, y, id);
  step();
}

// Aims at the middle of the content bounds: xMin 10 and xMax 50 give x = 30. True means that the
// tap was sent, not that this object received it, as another one may lie on top.
bool Driver::tap(const display::DisplayObject& object) {
  if (!object.exists() || !onScreen(object)) return false;
  display::Bounds b = object.contentBounds();
  tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
  return true;
}

void Driver::drag(double x1, double y1, double x2, double y2, int steps, input::TouchId id) {
  touch("began", x1, y1, id);
  // At least one move is made, which also avoids dividing by zero. From x 0 to 100 in 5 steps the
  // moves land on 20, 40, 60, 80 and 100; with began and ended the drag takes seven frames.
  steps = std::max(1, steps);
  for (int i = 1; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps;
    touch("moved", x1 + (x2 - x1) * t, y1 + (y2 - y1) * t, id);
  }
  touch("ended", x2, y2, id);
}

// Keys are dispatched directly rather than queued, so the handlers have run before the step, which
// then lets their effects show. The result of the down phase is dropped.
bool Driver::pressKey(const std::string& keyName) {
  input::KeyEvent down;
  down.keyName = keyName;
  down.phase = "down";
  input().dispatchKey(down);
  input::KeyEvent up = down;
  up.phase = "up";
  const bool handled = input().dispatchKey(up);
  step();
  return handled;
}

// Needs the whole text to be equal and gives the first match in the walk, or null. Hidden texts
// match too; onScreen tells them apart.
std::shared_ptr<display::Text> Driver::findText(const std::string& text) const {
  std::shared_ptr<display::Text> found;
  walk(runtime_->service<display::Display>().stageShared(), [&](const auto& o) {
    if (found) return true;
    if (o->kind() == display::Kind::Text && static_cast<const display::Text&>(*o).text() == text) {
      found = std::static_pointer_cast<display::Text>(o);
    }
    return false;
  });
  return found;
}

std::shared_ptr<display::Text> Driver::findTextContaining(const std::string& fragment) const {
  std::shared_ptr<display::Text> found;
  walk(runtime_->service<display::Display>().stageShared(), [&](const auto& o) {
    if (found) return true;
    if (o->kind() == display::Kind::Text &&
        static_cast<const display::Text&>(*o).text().find(fragment) != std::string::npos) {
      found = std::static_pointer_cast<display::Text>(o);
    }
    return false;
  });
  return found;
}

std::shared_ptr<display::DisplayObject> Driver::findByName(const std::string& name) const {
  std::shared_ptr<display::DisplayObject> found;
  walk(runtime_->service<display::Display>().stageShared(), [&](const auto& o) {
    if (found) return true;
    if (o->name() == name) found = o;
    return false;
  });
  return found;
}

std::shared_ptr<display::DisplayObject> Driver::findById(const std::string& id) const {
  std::shared_ptr<display::DisplayObject> found;
  walk(runtime_->service<display::Display>().stageShared(), [&](const auto& o) {
    if (found) return true;
    if (o->id() == id) found = o;
    return false;
  });
  return found;
}

std::vector<std::shared_ptr<display::DisplayObject>> Driver::findAll(display::Kind kind) const {
  std::vector<std::shared_ptr<display::DisplayObject>> out;
  walk(runtime_->service<display::Display>().stageShared(), [&](const auto& o) {
    if (o->kind() == kind) out.push_back(o);
    return false;
  });
  return out;
}

std::vector<std::shared_ptr<display::Text>> Driver::texts() const {
  std::vector<std::shared_ptr<display::Text>> out;
  for (auto& o : findAll(display::Kind::Text))
    out.push_back(std::static_pointer_cast<display::Text>(o));
  return out;
}

bool Driver::onScreen(const display::DisplayObject& object) {
  if (!object.exists()) return false;
  const display::DisplayObject* o = &object;
  const display::DisplayObject* top = o;
  for (; o; o = o->parent()) {
    if (!o->isVisible() || o->alpha() <= 0) return false;
    // After the loop top is the root of the object's tree, which differs from the stage when the
    // object sits in a detached group.
    top = o;
  }
  // Attached to the runtime's stage, not to a detached group.
  auto* rt = Runtime::currentOrNull();
  // Being static, this asks the current runtime rather than a particular driver. Without one the
  // answer is false.
  return rt && top == &rt->service<display::Display>().stage();
}

bool Driver::screenshot(const std::filesystem::path& file) {
  return display().screenshot(file);
}

// Renders and reads the whole frame for one value. Fractions are cut off: x = 3.7 and y = 2 in a
// frame 10 wide read index 23. Outside the frame the result is 0, the same as a fully transparent
// black pixel.
std::uint32_t Driver::pixel(double x, double y) {
  auto& d = display();
  auto px = d.readPixels();
  const int w = d.pixelWidth(), h = d.pixelHeight();
  const int ix = static_cast<int>(x), iy = static_cast<int>(y);
  if (ix < 0 || iy < 0 || ix >= w || iy >= h || px.size() < static_cast<std::size_t>(w) * h)
    return 0;
  return px[static_cast<std::size_t>(iy) * w + ix];
}

bool writePng(const std::filesystem::path& file, int w, int h,
              const std::vector<std::uint32_t>& pixels) {
  if (w <= 0 || h <= 0 || pixels.size() < static_cast<std::size_t>(w) * h) return false;
  // The surface borrows the vector's memory instead of copying it, so pixels must outlive it.
  // Saving only reads, which makes the const_cast acceptable.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(pixels.data()), w,
                                                      h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return false;
  const bool ok = IMG_SavePNG(s, file.string().c_str()) == 0;
  SDL_FreeSurface(s);
  return ok;
}

std::vector<std::uint32_t> readPng(const std::filesystem::path& file, int& w, int& h) {
  // On failure the caller gets zero sizes along with the empty vector.
  w = h = 0;
  SDL_Surface* raw = IMG_Load(file.string().c_str());
  if (!raw) return {};
  // Conversion gives one pixel layout whatever format the file was stored in.
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(raw);
  if (!s) return {};
  w = s->w;
  h = s->h;
  std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h);
  // Copied row by row because a surface's pitch may be larger than w * 4, while the result has no
  // padding between rows.
  for (int y = 0; y < h; ++y) {
    std::memcpy(
        out.data() + static_cast<std::size_t>(y) * w,
        static_cast<const std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch,
        static_cast<std::size_t>(w) * 4);
  }
  SDL_FreeSurface(s);
  return out;
}

}  // namespace engine::test
