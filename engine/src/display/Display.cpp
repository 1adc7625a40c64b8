/*
 * Keeps the tree of display objects, draws it when something has changed, and loads the textures
 * and masks it uses. Two runtime hooks do the regular work: one compares the stage's revision and
 * layout with the last drawn frame and renders on a difference, the other releases removed objects
 * at the end of the pass and moves decoded images on to the renderer. A texture is either loaded
 * at once or left pending on a decoder, to be uploaded in bands over later passes or in one go by
 * settle(). The factory functions at the end build objects and insert them into the given parent,
 * or into the current display's stage.
 */
#include "engine/display/Display.hpp"

#include <SDL.h>
#include <SDL_image.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>

#include "display/ImageDecoder.hpp"
#include "display/TextureMemory.hpp"
#include "display/render/RenderCache.hpp"
#include "display/render/Renderer.hpp"
#include "engine/core/Runtime.hpp"
#include "engine/storage/Preferences.hpp"

namespace engine::display {
namespace {

constexpr int kOwnPagesFrom = 2 * 1024 * 1024;  // bytes
// With a pitch of 8192 bytes, a 2048-pixel row at 4 bytes each, a band is 64 rows.
constexpr int kUploadBandBytes = 512 * 1024;

}  // namespace

Texture::Texture(std::unique_ptr<detail::TextureData> data) : data_(std::move(data)) {}
Texture::~Texture() = default;
int Texture::width() const {
  return data_->w;
}
int Texture::height() const {
  return data_->h;
}
const std::string& Texture::path() const {
  return data_->path;
}

// A frame with a source size reports that size rather than the cut-out's own; an index without a
// frame gives 0.
double ImageSheet::frameWidth(std::size_t index) const {
  const SheetFrame* f = frame(index);
  if (!f) return 0;
  return f->sourceWidth > 0 ? f->sourceWidth : f->width;
}
double ImageSheet::frameHeight(std::size_t index) const {
  const SheetFrame* f = frame(index);
  if (!f) return 0;
  return f->sourceHeight > 0 ? f->sourceHeight : f->height;
}

// Keeps at least 1080 by 1920 units and extends one side to fit the screen's shape. A 1080 by 2400
// screen has r = 2.22 and gets 1080 by about 2397; a 1536 by 2048 one has r = 1.33 and gets about
// 1442 by 1920. Without a usable screen size the base size is returned.
std::pair<double, double> Display::contentSizeFor(int screenW, int screenH) {
  if (screenW <= 0 || screenH <= 0) return {1080, 1920};
  const double r = static_cast<double>(screenH) / screenW;
  const double w = r > 1.78 ? 1080.0 : 1080.0 * 1.78 / r;
  const double h = r < 1.78 ? 1920.0 : 1920.0 * r / 1.78;
  return {w, h};
}

Display::Display(Runtime& runtime) : runtime_(runtime), headless_(runtime.options().headless) {
#ifdef __GLIBC__
  // Decoded images are big and short-lived, and the decoders' heaps would keep them resident once
  // freed: pictures this big get pages of their own, which go back to the system when freed.
  mallopt(M_MMAP_THRESHOLD, kOwnPagesFrom);
#endif

  const auto& o = runtime.options();
  auto [cw, ch] = contentSizeFor(o.screenWidth, o.screenHeight);
  contentW_ = cw;
  contentH_ = ch;
  if (headless_) {
    // Pixels equal rounded content units here, which is what lets layout() use a scale of 1.
    pixelW_ = static_cast<int>(std::lround(cw));
    pixelH_ = static_cast<int>(std::lround(ch));
  } else {
    pixelW_ = o.screenWidth;
    pixelH_ = o.screenHeight;
  }
  // SDL reads this hint when a texture is created, so it is set before the renderer exists; "0"
  // means nearest-pixel sampling.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  renderer_ = std::make_unique<detail::Renderer>(*this, headless_, pixelW_, pixelH_);
  // Without a window the display carries on as headless, and layout() and the draw hook then take
  // their headless paths.
  if (!headless_ && !renderer_->window()) headless_ = true;
  layout();
  stage_ = std::make_shared<Group>();
  stage_->setName("stage");
  overlay_ = std::make_shared<Group>();
  overlay_->setName("overlay");
  stage_->pinOnTop(overlay_);
  drawHook_ = runtime_.addHook(Runtime::Stage::Draw, [this] {
    // Headless passes skip drawing unless asked for; readPixels() and screenshot() render for
    // themselves.
    if (headless_ && !renderEveryPass_) return;
    // Nothing changed since the last frame: the window keeps showing it.
    if (!headless_) layout();
    // layout() has just run, so a resized window shows up as a changed scale or offset even when
    // the stage's revision is the same.
    const bool same = !dirty_ && !redrawUnchanged_ && stage_->revision() == drawnRevision_ &&
                      scale_ == drawnScale_ && offsetX_ == drawnOffsetX_ &&
                      offsetY_ == drawnOffsetY_ && !renderer_->needsRedraw();
    if (!same) renderFrame(true);
  });
  endHook_ = runtime_.addHook(Runtime::Stage::EndOfPass, [this] {
    // Objects removed during the pass are released here, after every dispatch has returned.
    auto dead = std::move(graveyard_);
    // The old list is released when this hook returns, after takeDecoded(); anything added to the
    // graveyard during that release waits for the next pass.
    graveyard_.clear();
    takeDecoded();
  });
}

Display::~Display() {
  // Both hooks capture this, so they must be gone before the members they use are torn down.
  runtime_.removeHook(drawHook_);
  runtime_.removeHook(endHook_);
  ahead_.clear();
  decoder_.reset();  // drops what is queued, waits for what is being decoded
  graveyard_.clear();
  if (stage_) stage_->removeSelf();
  // Cleared a second time for whatever removing the stage has put there.
  graveyard_.clear();
  stage_.reset();
  overlay_.reset();
  masks_.clear();
  // Goes after the stage, overlay and masks, so their teardown still has a renderer.
  renderer_.reset();
}

void Display::layout() {
  if (headless_) {
    // One content unit per pixel: unscaled copies stay on the renderer's fast path.
    scale_ = 1;
    offsetX_ = offsetY_ = 0;
    return;
  }
  int w = 0, h = 0;
  renderer_->outputSize(w, h);
  // An output without a usable size keeps the last known one, which avoids a scale of zero.
  if (w <= 0 || h <= 0) {
    w = pixelW_;
    h = pixelH_;
  }
  pixelW_ = w;
  pixelH_ = h;
  // The smaller ratio fits the whole content, and the offsets centre it. Content of 1080 by 1920
  // in a 1080 by 2400 window gets scale 1 and an offsetY_ of 240.
  scale_ = std::min(w / contentW_, h / contentH_);
  offsetX_ = (w - contentW_ * scale_) / 2;
  offsetY_ = (h - contentH_ * scale_) / 2;
}

// Undoes the scale and shift that renderFrame() applies; a point in the margins gives coordinates
// outside the content.
Point Display::screenToContent(double px, double py) const {
  return {(px - offsetX_) / scale_, (py - offsetY_) / scale_};
}

void Display::setDefaultTextureFilter(const std::string& filter) {
  // Any name other than "linear" selects nearest.
  filter_ = filter == "linear" ? "linear" : "nearest";
}

std::filesystem::path Display::pathFor(const std::string& file, BaseDir dir) const {
  std::filesystem::path p(file);
  // An absolute path is used as it is, whatever dir says.
  if (p.is_absolute()) return p;
  switch (dir) {
    case BaseDir::Resource:
      return runtime_.resourceDir() / p;
    case BaseDir::Documents:
      return storage::documentsDir(runtime_) / p;
    case BaseDir::Temporary:
      return runtime_.dataDir() / "tmp" / p;
  }
  return p;
}

std::shared_ptr<Texture> Display::loadTexture(const std::string& file, BaseDir dir) {
  const std::string path = pathFor(file, dir).string();
  // The cache holds weak references, so it shares a texture that is in use but does not keep one
  // alive; an expired entry falls through to a new load.
  for (auto& [k, w] : textures_) {
    if (k == path) {
      if (auto t = w.lock()) {
        std::erase(ahead_, t);  // the caller holds it from now on
        return t;
      }
    }
  }
  auto data = std::make_unique<detail::TextureData>();
  data->path = path;
  // A pending texture needs its width and height at once, because callers size images from them.
  // If they cannot be read from the file, it is loaded the direct way, which also reports errors.
  if (offLoop_ > 0 && detail::imageFileSize(path, data->w, data->h)) {
    if (!decoder_) {
      // With the software renderer a worker also faults in each texture's memory.
      const bool memory = renderer_->software() && detail::TextureMemory::install();
      decoder_ = std::make_unique<detail::ImageDecoder>(1, memory);
    }
    data->pending = decoder_->submit(path);
  } else {
    SDL_Surface* s = IMG_Load(path.c_str());
    if (!s) {
      runtime_.console().print("WARNING : cannot load image " + path + ": " + IMG_GetError());
      return nullptr;
    }
    data->w = s->w;
    data->h = s->h;
    // Read while the surface still exists; it is freed below before the texture is checked, so
    // success and failure both release it.
    data->opaque = detail::opaqueSurface(s);
    data->texture = detail::SdlTexture(renderer_->createTexture(s), renderer_->token());
    SDL_FreeSurface(s);
    if (!data->texture) {
      runtime_.console().print("WARNING : cannot make a texture of " + path);
      return nullptr;
    }
  }
  // Must be noted before data is moved into the texture.
  const bool pending = data->pending != nullptr;
  auto t = std::make_shared<Texture>(std::move(data));
  // Drops dead entries and any older one for this path, so a path has one entry at most.
  std::erase_if(textures_, [&](const auto& e) { return e.second.expired() || e.first == path; });
  textures_.emplace_back(path, t);
  if (pending) decoding_.push_back(t);
  return t;
}

// Moves a decoded image towards the renderer and returns true when nothing is left to do, which
// includes failure, or false when rows remain. The job must have finished decoding. A null until
// means no time limit.
bool Display::uploadSome(detail::TextureData& data, const UploadClock::time_point* until) {
  auto& job = *data.pending;
  // No surface means that decoding failed: the texture object stays valid with its size but has no
  // pixels to draw.
  SDL_Surface* s = job.surface;
  if (!s) {
    runtime_.console().print("WARNING : cannot load image " + data.path + ": " + job.error);
    data.pending.reset();
    return true;
  }
  auto past = [&] { return until && UploadClock::now() >= *until; };
  if (!data.filling) {
    data.filling =
        detail::SdlTexture(renderer_->createTexture(s->w, s->h, &job.memory), renderer_->token());
    if (!data.filling) return failUpload(data);
    data.rowsIn = 0;
    // Creating the texture may use up the time by itself; filling and rowsIn keep the progress for
    // the next call.
    if (past()) return false;
  }
  // Bands of about the same number of bytes whatever the width: small steps against the share.
  const int band = std::max(1, kUploadBandBytes / std::max(1, s->pitch));
  // The clock is checked after a band, so a call that gets here moves at least one band even when
  // the time is already up.
  do {
    // The last band is cut to the rows that remain: 100 rows in bands of 64 go as 64 and 36.
    const SDL_Rect rows{0, data.rowsIn, s->w, std::min(band, s->h - data.rowsIn)};
    const auto* from = static_cast<const std::uint8_t*>(s->pixels) +
                       static_cast<std::ptrdiff_t>(data.rowsIn) * s->pitch;
    if (SDL_UpdateTexture(data.filling.get(), &rows, from, s->pitch) != 0) return failUpload(data);
    data.rowsIn += rows.h;
  } while (data.rowsIn < s->h && !past());
  if (data.rowsIn < s->h) return false;
  data.opaque = job.opaque;
  // Handed over only once all rows are in, so a half-filled texture never appears as the finished
  // one.
  data.texture = std::move(data.filling);
  // The renderer has every row now: the decoded pixels are not kept twice.
  decoder_->discard(std::move(data.pending));
  data.pending.reset();
  return true;
}

bool Display::failUpload(detail::TextureData& data) {
  runtime_.console().print("WARNING : cannot make a texture of " + data.path);
  data.filling.reset();
  decoder_->discard(std::move(data.pending));
  data.pending.reset();
  // True tells the caller that this texture needs no more uploading, so it leaves the decoding
  // list.
  return true;
}

// Completes a pending texture now instead of over several passes. The upload goes on from rowsIn,
// so bands already moved are not sent again.
void Display::settle(detail::TextureData& data) {
  if (!data.pending) return;
  decoder_->finish(*data.pending);
  uploadSome(data, nullptr);
}

void Display::takeDecoded() {
  if (decoding_.empty()) return;
  // Uploading copies the pixels once more: a band at a time within a small share of the pass, so
  // no pass stalls on a large atlas or a burst of them. Each pass moves at least one band on.
  const auto until =
      UploadClock::now() + std::chrono::duration_cast<UploadClock::duration>(
                               std::chrono::duration<double, std::milli>(uploadShareMs_));
  bool moved = false;
  // Returning true takes an entry off the list, as happens for textures that were dropped, settled
  // elsewhere, fully uploaded or failed.
  std::erase_if(decoding_, [&](const std::weak_ptr<Texture>& w) {
    auto t = w.lock();
    if (!t || !t->data().pending) return true;
    // The time limit counts only after one ready image has been worked on, so even a tiny share
    // makes progress.
    if (moved && UploadClock::now() >= until) return false;
    // An image still being decoded is passed over and does not hold up ready ones behind it.
    if (!decoder_->done(*t->data().pending)) return false;
    moved = true;
    return uploadSome(t->data(), &until);
  });
}

void Display::decodeAhead(const std::string& file, BaseDir dir) {
  const std::string path = pathFor(file, dir).string();
  for (auto& [k, w] : textures_)
    if (k == path && !w.expired()) return;
  // The begin and end calls make loadTexture() take its off-loop path for this one load.
  beginDecodeOffLoop();
  auto t = loadTexture(file, dir);
  endDecodeOffLoop();
  // The cache alone would let the texture expire at once; this reference holds it until a later
  // loadTexture() hands it out.
  if (t) ahead_.push_back(std::move(t));
}

// Includes textures whose upload has begun; texturesUploading() counts just those.
std::size_t Display::texturesDecoding() const {
  std::size_t n = 0;
  for (const auto& w : decoding_) {
    auto t = w.lock();
    if (t && t->data().pending) ++n;
  }
  return n;
}

std::size_t Display::texturesUploading() const {
  std::size_t n = 0;
  for (const auto& w : decoding_) {
    auto t = w.lock();
    if (t && t->data().pending && t->data().filling) ++n;
  }
  return n;
}

void Display::releaseUnusedTextures() {
  // Removes only entries whose texture is already gone; textures in use stay shared.
  std::erase_if(textures_, [](const auto& e) { return e.second.expired(); });
}

std::shared_ptr<Mask> Display::loadMask(const std::string& file, BaseDir dir) {
  const std::string path = pathFor(file, dir).string();
  // Unlike textures, masks are held by strong references, so a loaded mask stays until the display
  // is destroyed.
  for (auto& [k, m] : masks_) {
    if (k == path) return m;
  }
  SDL_Surface* raw = IMG_Load(path.c_str());
  if (!raw) {
    runtime_.console().print("WARNING : cannot load mask " + path + ": " + IMG_GetError());
    return nullptr;
  }
  // One fixed format makes the shifts below valid: alpha at 24, red at 16, green at 8 and blue at
  // 0.
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(raw);
  if (!s) return nullptr;
  std::vector<std::uint8_t> lum(static_cast<std::size_t>(s->w) * s->h);
  SDL_LockSurface(s);
  for (int y = 0; y < s->h; ++y) {
    // Rows are stepped by pitch, not by width, because SDL may pad them.
    const auto* row = reinterpret_cast<const std::uint32_t*>(
        static_cast<const std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch);
    for (int x = 0; x < s->w; ++x) {
      const std::uint32_t p = row[x];
      // Brightness is weighted by colour and then scaled by alpha: opaque red gives 76, and white
      // at alpha 128 gives 128.
      const double l = 0.299 * ((p >> 16) & 255) + 0.587 * ((p >> 8) & 255) + 0.114 * (p & 255);
      lum[static_cast<std::size_t>(y) * s->w + x] =
          static_cast<std::uint8_t>(std::lround(l * ((p >> 24) & 255) / 255.0));
    }
  }
  SDL_UnlockSurface(s);
  auto m = std::make_shared<Mask>(s->w, s->h, std::move(lum), path);
  SDL_FreeSurface(s);
  masks_.emplace_back(path, m);
  return m;
}

void Display::renderFrame() {
  renderFrame(false);
}

void Display::renderFrame(bool budgeted) {
  if (!headless_) layout();
  // The state is recorded before drawing, so a change made while the frame is drawn still counts
  // as new and brings another frame.
  dirty_ = false;
  drawnRevision_ = stage_->revision();
  drawnScale_ = scale_;
  drawnOffsetX_ = offsetX_;
  drawnOffsetY_ = offsetY_;
  renderer_->drawFrame(*stage_,
                       Affine::translate(offsetX_, offsetY_) * Affine::scale(scale_, scale_),
                       background_, budgeted);
  ++framesRendered_;
}

// Renders first, so the pixels show the stage as it is now; presentedPixels() reads back without
// drawing.
std::vector<std::uint32_t> Display::readPixels() {
  renderFrame();
  int w = 0, h = 0;
  return renderer_->readPixels(w, h);
}

std::vector<std::uint32_t> Display::presentedPixels() {
  int w = 0, h = 0;
  return renderer_->readPixels(w, h);
}

namespace {

bool savePng(const std::vector<std::uint32_t>& px, int w, int h,
             const std::filesystem::path& file) {
  if (px.empty() || w <= 0 || h <= 0) return false;
  std::error_code ec;
  // An error here is not reported by itself: the save below then fails and returns false.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  // The surface borrows px's memory instead of copying it, so px has to outlive it; rows are
  // packed at 4 bytes a pixel.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(px.data()), w, h,
                                                      32, w * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return false;
  const bool ok = IMG_SavePNG(s, file.string().c_str()) == 0;
  SDL_FreeSurface(s);
  return ok;
}

}  // namespace

bool Display::screenshot(const std::filesystem::path& file) {
  renderFrame();
  int w = 0, h = 0;
  auto px = renderer_->readPixels(w, h);
  const bool ok = savePng(px, w, h, file);
  if (!ok) runtime_.console().print("WARNING : cannot save screenshot " + file.string());
  return ok;
}

bool Display::save(DisplayObject& object, const std::filesystem::path& file) {
  int w = 0, h = 0;
  // Uses the stage's own scale and offset but does not go through renderFrame(), so the record of
  // the last drawn frame is left alone.
  auto px = renderer_->drawAlone(
      object, Affine::translate(offsetX_, offsetY_) * Affine::scale(scale_, scale_), w, h);
  const bool ok = savePng(px, w, h, file);
  if (!ok) runtime_.console().print("WARNING : cannot save " + file.string());
  return ok;
}

void Display::keepUntilEndOfPass(std::shared_ptr<DisplayObject> obj) {
  // Holding a reference lets an object be removed from inside its own callback; the end-of-pass
  // hook drops it.
  graveyard_.push_back(std::move(obj));
}

std::pair<double, double> Display::measureText(const Text& text) {
  // Empty text has no width but still takes the height of a line, or the font size if the font
  // cannot be loaded.
  if (text.text().empty()) {
    std::string path = text.font().empty() ? std::string(kSystemFont)
                                           : pathFor(text.font(), BaseDir::Resource).string();
    TTF_Font* f = renderer_->font(path, static_cast<int>(std::lround(text.fontSize())));
    return {0, f ? static_cast<double>(TTF_FontHeight(f)) : text.fontSize()};
  }
  // Rendered at scale 1, so the surface's pixel size is the size in content units.
  SDL_Surface* s = renderer_->renderText(text, 1.0);
  if (!s) return {0, text.fontSize()};
  std::pair<double, double> out{s->w, s->h};
  SDL_FreeSurface(s);
  return out;
}

// ---- factories ----

Display& current() {
  return Runtime::current().service<Display>();
}

namespace {

template <class T>
std::shared_ptr<T> place(Parent parent, std::shared_ptr<T> obj) {
  // A parent without a group means the stage.
  Group* g = parent.group ? parent.group : &current().stage();
  g->insert(obj);
  return obj;
}

}  // namespace

std::shared_ptr<Group> newGroup(Parent parent) {
  return place(parent, std::make_shared<Group>());
}

std::shared_ptr<Container> newContainer(Parent parent, double w, double h) {
  return place(parent, std::make_shared<Container>(w, h));
}

std::shared_ptr<Rect> newRect(Parent parent, double x, double y, double w, double h) {
  auto r = std::make_shared<Rect>(w, h);
  r->setPosition(x, y);
  return place(parent, r);
}

std::shared_ptr<Rect> newRoundedRect(Parent parent, double x, double y, double w, double h,
                                     double radius) {
  auto r = std::make_shared<Rect>(w, h, radius);
  r->setPosition(x, y);
  return place(parent, r);
}

std::shared_ptr<Circle> newCircle(Parent parent, double x, double y, double radius) {
  auto c = std::make_shared<Circle>(radius);
  c->setPosition(x, y);
  return place(parent, c);
}

std::shared_ptr<Line> newLine(Parent parent, double x1, double y1, double x2, double y2) {
  // The line keeps its end relative to its start: (10, 20) to (110, 70) is placed at (10, 20) with
  // a span of (100, 50).
  auto l = std::make_shared<Line>(x2 - x1, y2 - y1);
  l->setPosition(x1, y1);
  return place(parent, l);
}

std::shared_ptr<Text> newText(const TextOptions& o) {
  auto t = std::make_shared<Text>(o.text, o.font, o.fontSize, o.align, o.width);
  t->setPosition(o.x, o.y);
  t->setFillColor(o.color);
  return place(o.parent, t);
}

std::shared_ptr<Image> newImage(Parent parent, const std::string& file, BaseDir dir) {
  auto tex = current().loadTexture(file, dir);
  // A failed load has already printed its warning; nothing is inserted, and the caller must check
  // for null.
  if (!tex) return nullptr;
  Image::Frame f{0, 0, static_cast<double>(tex->width()), static_cast<double>(tex->height())};
  return place(parent, std::make_shared<Image>(tex, f, tex->width(), tex->height()));
}

std::shared_ptr<Image> newImageRect(Parent parent, const std::string& file, double w, double h,
                                    BaseDir dir) {
  auto tex = current().loadTexture(file, dir);
  if (!tex) return nullptr;
  // The frame covers the whole texture, while w and h set only the size it is shown at.
  Image::Frame f{0, 0, static_cast<double>(tex->width()), static_cast<double>(tex->height())};
  return place(parent, std::make_shared<Image>(tex, f, w, h));
}

std::shared_ptr<Image> newImageRect(Parent parent, const std::shared_ptr<ImageSheet>& sheet,
                                    std::size_t frame, double w, double h) {
  if (!sheet || !sheet->texture()) return nullptr;
  const SheetFrame* sf = sheet->frame(frame);
  if (!sf) {
    print("WARNING : image sheet has no frame " + std::to_string(frame));
    return nullptr;
  }
  Image::Frame f{sf->x,       sf->y,       sf->width,       sf->height,
                 sf->sourceX, sf->sourceY, sf->sourceWidth, sf->sourceHeight};
  return place(parent, std::make_shared<Image>(sheet->texture(), f, w, h));
}

std::shared_ptr<Image> newImage(Parent parent, const std::shared_ptr<ImageSheet>& sheet,
                                std::size_t frame) {
  if (!sheet) return nullptr;
  // A missing frame gives a size of 0 here, and newImageRect() then warns and returns null.
  return newImageRect(parent, sheet, frame, sheet->frameWidth(frame), sheet->frameHeight(frame));
}

std::shared_ptr<ImageSheet> newImageSheet(const std::string& file, std::vector<SheetFrame> frames,
                                          BaseDir dir) {
  auto tex = current().loadTexture(file, dir);
  if (!tex) return nullptr;
  for (auto& f : frames) {
    // Frames reaching outside the image are cut to it, so a bad sheet cannot read past it.
    f.x = std::clamp(f.x, 0.0, static_cast<double>(tex->width()));
    f.y = std::clamp(f.y, 0.0, static_cast<double>(tex->height()));
    // x and y are clamped first so these limits cannot be negative. In an image 100 wide, a frame
    // at 90 with width 20 is cut to 10, and one at 120 becomes an empty frame at 100.
    f.width = std::clamp(f.width, 0.0, tex->width() - f.x);
    f.height = std::clamp(f.height, 0.0, tex->height() - f.y);
  }
  return std::make_shared<ImageSheet>(tex, std::move(frames));
}

std::shared_ptr<Mask> newMask(const std::string& file, BaseDir dir) {
  return current().loadMask(file, dir);
}

// Like the other shortcuts here, this throws when no runtime is live, because current() needs one.
Group& getStage() {
  return current().stage();
}
Group& getOverlay() {
  return current().overlay();
}
double contentWidth() {
  return current().contentWidth();
}
double contentHeight() {
  return current().contentHeight();
}

}  // namespace engine::display
