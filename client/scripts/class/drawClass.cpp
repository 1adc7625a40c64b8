/*
 * Draws strokes on a canvas from touches or JSON items and saves the picture as a PNG. onTouch
 * turns an accepted touch into a small message, sends it and hands the same data to
 * drawBeganPhase, drawMovedPhase or drawEndedPhase. They rely on that order: a move continues the
 * newest stroke from _prevX and _prevY. A stroke is one display group, so undo can hide it whole.
 * The current tool and the id tables live in drawModuleState and outlast the canvas, while
 * clearAll ends this canvas for good.
 */
#include "scripts/class/drawClass.hpp"

#include <cmath>
#include <engine/core/Runtime.hpp>
#include <engine/input/Input.hpp>
#include <engine/transition/Transition.hpp>
#include <filesystem>
#include <system_error>

#include "CustomConfig.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/class/ProfileManager.hpp"

namespace client {

namespace display = engine::display;
using nlohmann::json;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Fewer than three components give the fallback; three give an opaque colour, and components past
// the fourth are ignored.
drawClass::RGBA rgbaOf(const std::vector<double>& v, drawClass::RGBA fallback) {
  if (v.size() < 3) return fallback;
  return {v[0], v[1], v[2], v.size() > 3 ? v[3] : 1.0};
}

drawClass::RGBA rgbaOf(const display::Color& c) {
  return {c.r, c.g, c.b, c.a};
}

void log(const std::string& line) {
  engine::Runtime::current().console().print(line);
}

// A finite number of the item's data, or nothing.
std::optional<double> numberAt(const json& data, const char* key) {
  if (!data.is_object() || !data.contains(key) || !data[key].is_number()) return std::nullopt;
  const double v = data[key].get<double>();
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// Returns a reference into the item, or to a shared empty object when there is no usable data, so
// the item must outlive the result.
const json& dataOf(const json& item) {
  static const json empty = json::object();
  if (item.is_object() && item.contains("data") && item["data"].is_object()) return item["data"];
  return empty;
}

}  // namespace

std::shared_ptr<drawClass> drawClass::new_(Params p) {
  auto& d = display::current();
  auto& state = draw::drawModuleState::current();
  std::shared_ptr<drawClass> self(new drawClass());
  const double W = d.contentWidth();
  const double Hc = 0.63 * d.contentHeight();
  double top = p.y;
  // An explicit isIOS wins over the configuration, and a missing configuration counts as not iOS.
  // On iOS with a content height of 2000 or more, the given y is replaced by 350.
  const bool ios = p.isIOS ? *p.isIOS : (config && config->isIOS());
  if (ios && d.contentHeight() >= 2000) top = 350;

  self->_mainGroup = p.group;
  self->_group = display::newGroup(p.group);
  self->_canvas = display::newContainer(self->_group, W, Hc);
  self->_canvas->setAnchor(0, 0);
  self->_canvas->setPosition(p.x, top);
  self->canvas_.isActive = p.isActive;
  self->bgWidth_ = 3 * d.contentWidth();
  self->bgHeight_ = 3 * d.contentHeight();
  self->_backGround = display::newRect(self->_canvas, 0, 0, self->bgWidth_, self->bgHeight_);
  self->_backGround->setHitTestable(true);
  self->baseStrokeWidth_ = p.strokeWidth > 0 ? p.strokeWidth : 50;
  self->setBackGround(rgbaOf(p.canvasColor, {1, 1, 1, 1}));
  self->setPaintColor(rgbaOf(p.paintColor, {0, 0, 0, 1}));
  // The canvas owns the listener and this object owns the canvas, so a strong capture would form a
  // cycle that keeps both alive.
  std::weak_ptr<drawClass> weak = self;
  self->_canvas->addTouchListener([weak](const engine::input::TouchEvent& e) {
    auto me = weak.lock();
    return me ? me->onTouch(e) : false;
  });
  // The ids are looked up again for each new canvas. Width and radius are copied from the run's
  // state, so they carry over between canvases and are 0 in a fresh run.
  state.rebuild();
  self->_strokeWidth = state.width;
  self->_circleRadius = state.radius;
  self->sender_ = std::move(p.sender);
  self->circleMask_ = display::newMask(draw::kCircleMask);
  self->rectMask_ = display::newMask(draw::kRectMask);
  // The newest canvas replaces the earlier one here; the weak link leaves its lifetime to the
  // callers.
  state.live = self;
  return self;
}

std::shared_ptr<drawClass> drawClass::instance() {
  auto* rt = engine::Runtime::currentOrNull();
  if (!rt) return nullptr;
  auto* state = rt->findService<draw::drawModuleState>();
  if (!state) return nullptr;
  auto live = state->live.lock();
  // A cleared canvas counts as absent even while somebody still holds a pointer to it.
  return live && !live->cleared_ ? live : nullptr;
}

drawClass::~drawClass() = default;

const draw::drawTypeIds& drawClass::getAllTypeIDs() const {
  return draw::drawModuleState::current().ids;
}

std::optional<std::string> drawClass::getcurrentBrush() const {
  return draw::drawModuleState::current().currentTool;
}

double drawClass::getDistance(double x1, double y1, double x2, double y2) {
  return std::hypot(x2 - x1, y2 - y1);
}

void drawClass::send(const json& message) {
  // Without a sender the message is dropped and local drawing goes on.
  if (sender_) sender_->send(message);
}

// Returns true when the touch was used. A stroke can start only while the canvas is active, but
// once started it runs to its end even if isActive changes.
bool drawClass::onTouch(const engine::input::TouchEvent& e) {
  if (cleared_ || !_canvas) return false;
  auto& input = engine::Runtime::current().service<engine::input::Input>();
  // A fill colours the whole background at once, so its message needs no coordinates and the other
  // phases are swallowed without effect.
  if (isFillColor()) {
    if (e.phase == "began" && canvas_.isActive) {
      json msg = {{"b", true}};
      send(msg);
      drawBeganPhase(json{{"data", msg}});
    }
    return true;
  }
  // Points are measured from the background's centre, which makes them independent of where the
  // canvas sits. With the centre at (540, 900), a touch at (600, 850) becomes (60, -50).
  const auto centre = _backGround->localToContent(0, 0);
  const double x = e.x - centre.x, y = e.y - centre.y;
  if (!canvas_.lastX) {
    canvas_.lastX = x;
    canvas_.lastY = y;
  }
  const double d = getDistance(x, y, *canvas_.lastX, *canvas_.lastY);
  auto pointMessage = [&](const char* phase) {
    // Rounds down, also below zero: 12.7 becomes 12 and -12.5 becomes -13. The message is drawn
    // locally too, so the sent and the drawn point are the same.
    return json{{"x", static_cast<long long>(std::floor(x))},
                {"y", static_cast<long long>(std::floor(y))},
                {phase, true}};
  };
  if (e.phase == "began" && canvas_.isActive) {
    // A new stroke discards the undone ones for good; until now they were only hidden and still in
    // the display tree.
    for (auto& s : canvas_.undone)
      s->removeSelf();
    canvas_.undone.clear();
    // Ties this touch id to the canvas until the end phase releases it with a null focus.
    input.setFocus(_canvas, e.id);
    strokeInProgress_ = true;
    json msg = pointMessage("b");
    send(msg);
    canvas_.lastX = x;
    canvas_.lastY = y;
    drawBeganPhase(json{{"data", msg}});
    return true;
  }
  if (e.phase == "moved" && strokeInProgress_) {
    // The spacing: the base width times the crayon's minimum separation (a third).
    if (d >= baseStrokeWidth_ / 3) {
      json msg = pointMessage("m");
      send(msg);
      drawMovedPhase(json{{"data", msg}});
      // The last point advances only when a point is sent, so short moves add up. With a base
      // width of 50 the threshold is about 16.7: two moves of 10 in one direction give one
      // message, at distance 20.
      canvas_.lastX = x;
      canvas_.lastY = y;
    }
    return true;
  }
  // A cancelled touch closes the stroke like a normal end, so focus and the progress flag are not
  // left set.
  if ((e.phase == "ended" || e.phase == "cancelled") && strokeInProgress_) {
    input.setFocus(nullptr, e.id);
    strokeInProgress_ = false;
    json msg = pointMessage("e");
    send(msg);
    drawEndedPhase(json{{"data", msg}});
    canvas_.lastX.reset();
    canvas_.lastY.reset();
    return true;
  }
  return false;
}

// Needs both coordinates as finite numbers, otherwise the callers draw nothing. Points beyond the
// limits are pulled to the edge instead of being rejected.
std::optional<std::pair<double, double>> drawClass::pointOf(const json& item) const {
  const json& data = dataOf(item);
  auto x = numberAt(data, "x"), y = numberAt(data, "y");
  if (!x || !y) return std::nullopt;
  return std::make_pair(std::clamp(*x, -maxAbsX(), maxAbsX()),
                        std::clamp(*y, -maxAbsY(), maxAbsY()));
}

// The stroke that moves and ends add to. Null when the canvas is cleared or gone, no stroke is
// left, or the newest group was already removed.
std::shared_ptr<display::Group> drawClass::lastStroke() const {
  if (cleared_ || !_canvas || !_canvas->exists() || canvas_.strokes.empty()) return nullptr;
  auto s = canvas_.strokes.back();
  return s && s->exists() ? s : nullptr;
}

void drawClass::drawBeganPhase(const json& item) {
  if (cleared_ || !_canvas) return;
  if (isFillColor()) {
    setBackGround({_paintR, _paintG, _paintB, _paintA});
    return;
  }
  auto p = pointOf(item);
  if (!p) return;
  // The group joins the list before anything is drawn in it, so the following moves find it
  // through lastStroke().
  auto stroke = display::newGroup(_canvas);
  canvas_.strokes.push_back(stroke);
  dot(*stroke, p->first, p->second, false);
  _prevX = p->first;
  _prevY = p->second;
}

void drawClass::drawMovedPhase(const json& item) {
  auto p = pointOf(item);
  auto stroke = lastStroke();
  if (!p || !stroke) return;
  const double x = p->first, y = p->second;
  // Without a previous point the move has zero length and starts at its own position.
  const double px = _prevX.value_or(x), py = _prevY.value_or(y);
  const auto* t = currentTool();
  // An unknown tool draws as a disc, and the eraser takes the disc branch whatever the tool is.
  const auto rendering = t ? t->entry->rendering : draw::Rendering::Disc;
  if (rendering == draw::Rendering::Stamps && !_erazorON) {
    stampSegment(*stroke, px, py, x, y);
  } else if (rendering == draw::Rendering::Stripes && !_erazorON) {
    dot(*stroke, x, y, false);
    if (getDistance(px, py, x, y) > 0) {
      auto line = display::newLine(stroke, px, py, x, y);
      line->setStrokeWidth(_strokeWidth);
      line->setStroke(display::Paint::stripes(
          shapeColour(), {draw::kStripePeriods.begin(), draw::kStripePeriods.end()},
          draw::kStripeAngle, 0));
      fadeIn(*line);
    }
  } else {
    // A zero-length move draws only its dot.
    if (getDistance(px, py, x, y) > 0) segment(*stroke, px, py, x, y);
    dot(*stroke, x, y, true);
  }
  _prevX = x;
  _prevY = y;
}

// Adds only a closing dot, with no segment leading to it. The dot appears at once for stamps and
// stripes and fades in for discs and the eraser. The previous point is forgotten even if nothing
// could be drawn, so the next stroke does not connect to this one.
void drawClass::drawEndedPhase(const json& item) {
  auto p = pointOf(item);
  auto stroke = lastStroke();
  if (p && stroke) {
    const auto* t = currentTool();
    const auto rendering = t ? t->entry->rendering : draw::Rendering::Disc;
    const bool plain =
        rendering == draw::Rendering::Stamps || rendering == draw::Rendering::Stripes;
    dot(*stroke, p->first, p->second, !(plain && !_erazorON));
  }
  _prevX.reset();
  _prevY.reset();
}

display::Color drawClass::shapeColour() const {
  // Erasing paints over the picture in the eraser colour and removes nothing, so an eraser stroke
  // sits in the stroke list and can be undone like the others.
  if (_erazorON) return draw::kEraserColour;
  return {_paintR, _paintG, _paintB, _paintA};
}

void drawClass::fadeIn(display::DisplayObject& object) {
  // Starts invisible and animates to full alpha over _tranTime. The object must already be owned
  // by a shared_ptr, or shared_from_this() throws.
  object.setAlpha(0);
  engine::transition::Options o;
  o.time = _tranTime;
  engine::transition::to(object.shared_from_this(), {.alpha = 1.0}, o);
}

void drawClass::dot(display::Group& parent, double x, double y, bool fade) {
  auto c = display::newCircle(parent, x, y, _circleRadius);
  const auto* t = currentTool();
  // Picks the fill by tool: the crayon image tinted with the paint colour, stripes, or a plain
  // colour. Only the plain disc gets the circle mask.
  const auto rendering = t && !_erazorON ? t->entry->rendering : draw::Rendering::Disc;
  if (rendering == draw::Rendering::Stamps) {
    display::Paint paint;
    paint.type = display::Paint::Type::Image;
    paint.file = draw::kCrayonImage;
    paint.color = shapeColour();
    c->setFill(paint);
  } else if (rendering == draw::Rendering::Stripes) {
    c->setFill(display::Paint::stripes(shapeColour(),
                                       {draw::kStripePeriods.begin(), draw::kStripePeriods.end()},
                                       draw::kStripeAngle, 0));
  } else {
    c->setFillColor(shapeColour());
    setMask(*c, _circleRadius);
  }
  if (fade) fadeIn(*c);
}

void drawClass::segment(display::Group& stroke, double x1, double y1, double x2, double y2) {
  // The line gets a group of its own because the mask is set on the group while the fade runs on
  // the line inside it.
  auto seg = display::newGroup(stroke);
  auto line = display::newLine(seg, x1, y1, x2, y2);
  line->setStrokeWidth(_strokeWidth);
  const auto c = shapeColour();
  line->setStrokeColor(c.r, c.g, c.b, c.a);
  setRextMask(*seg, x1, y1, x2, y2);
  fadeIn(*line);
}

void drawClass::stamp(display::Group& parent, double x, double y) {
  auto img = display::newImageRect(parent, draw::kCrayonImage, _strokeWidth, _strokeWidth);
  // When no image comes back the stamp is skipped and the stroke goes on.
  if (!img) return;
  img->setPosition(x, y);
  img->setFillColor(shapeColour());
}

// Stamps the end point first, then fills the gap at even spacing. With width 60 and factor 1/3 the
// spacing is 20; a distance of 70 gives n = 3.5, so stamps land 20, 40 and 60 from the start
// besides the one at 70. At distance 25, n is 1.25 and the end stamp is enough.
void drawClass::stampSegment(display::Group& stroke, double x1, double y1, double x2, double y2) {
  auto seg = display::newGroup(stroke);
  const double d = getDistance(x1, y1, x2, y2);
  stamp(*seg, x2, y2);
  const auto* t = currentTool();
  const double factor = t ? t->entry->brushStrokeSeparationFactorMaximum : 1.0 / 3;
  const double s = _strokeWidth * factor;
  // A zero width or factor leaves here, before the division by s.
  if (s <= 0 || d <= s) return;
  const double n = d / s;
  if (n <= 1.3) return;
  for (int i = 1; i <= static_cast<int>(std::floor(n)); ++i)
    stamp(*seg, x1 + (x2 - x1) * i / n, y1 + (y2 - y1) * i / n);
}

void drawClass::setMask(display::DisplayObject& object, double radius) {
  if (!_addMask || !circleMask_) return;
  object.setMask(circleMask_);
  // Scales the 300-unit mask to the circle: a radius of 150 gives half of _scaleRatiocir. Both
  // axes share the factor, so the mask stays round.
  const double s = radius * _scaleRatiocir / draw::kSizeOfCircleMask;
  object.setMaskScaleX(s);
  object.setMaskScaleY(s);
}

void drawClass::setRextMask(display::Group& segment, double x1, double y1, double x2, double y2) {
  if (!_addMask || !rectMask_) return;
  segment.setMask(rectMask_);
  // The mask's width follows the stroke width and its height follows the segment's length, so a
  // segment 150 long gets a vertical scale of 150 / 600 = 0.25. The angle runs from the end point
  // back to the start, and the mask is placed at the end point.
  segment.setMaskScaleX(_strokeWidth * _scaleRatio / draw::kSizeOfRectMaskW);
  segment.setMaskScaleY(getDistance(x1, y1, x2, y2) / draw::kSizeOfRectMaskH);
  segment.setMaskRotation(getangle(x2, y2, x1, y1));
  segment.setMaskX(x2);
  segment.setMaskY(y2);
}

double drawClass::getangle(double ax, double ay, double bx, double by) {
  // atan2 keeps a zero-length segment at a defined angle; the result matches the arc tangent of
  // the slope turned by 180 degrees when the direction points left.
  const double dx = bx - ax, dy = by - ay;
  double t = std::atan2(dy, dx) * 180 / kPi;
  // For the direction (-1, -1) atan2 gives -135, which becomes 225, and the result is 315.
  // Pointing right gives 90, as does a zero-length segment; (0, -1) gives 0.
  if (dx < 0 && t < 0) t += 360;
  return t + 90;
}

// Hides the newest stroke and moves it to the undone list instead of deleting it. The next touch
// that begins a stroke deletes it. Does nothing when no stroke is left.
void drawClass::undo() {
  if (canvas_.strokes.empty()) return;
  auto s = canvas_.strokes.back();
  canvas_.strokes.pop_back();
  if (s) s->setVisible(false);
  canvas_.undone.push_back(s);
}

// Removes hidden undone strokes as well as visible ones. Forgetting the previous point keeps later
// drawing from connecting to a stroke that is gone.
void drawClass::removeAllTheDrawing() {
  for (auto it = canvas_.strokes.rbegin(); it != canvas_.strokes.rend(); ++it)
    if (*it) (*it)->removeSelf();
  for (auto it = canvas_.undone.rbegin(); it != canvas_.undone.rend(); ++it)
    if (*it) (*it)->removeSelf();
  canvas_.strokes.clear();
  canvas_.undone.clear();
  _prevX.reset();
  _prevY.reset();
}

void drawClass::resetCanvas() {
  removeAllTheDrawing();
  // Uses the fixed clear colour, not the canvas colour given at construction.
  setBackGround(rgbaOf(draw::kClearColour));
}

void drawClass::setBackGround(const RGBA& c) {
  canvasColor_ = c;
  // The alpha is kept in canvasColor_ only; the background fill receives just red, green and blue.
  if (_backGround) _backGround->setFillColor(c[0], c[1], c[2]);
}

// Affects shapes drawn from now on; those already on the canvas keep the colour they were created
// with.
void drawClass::setPaintColor(const RGBA& c) {
  _paintR = c[0];
  _paintG = c[1];
  _paintB = c[2];
  _paintA = c[3];
}

void drawClass::setDefaultBrush() {
  // The id comes from the tables that rebuild() filled, so this works only after new_ has got that
  // far.
  setBrush(json{{"bh", getAllTypeIDs().PENCIL_BRUSH_ID}});
}

void drawClass::setDefaultColor() {
  // Pack colours count from 1, so 6 is the last one of pack 1, a near-black.
  setBrush(json{{"bh", getAllTypeIDs().COLOR1_BRUSH_ID}, {"c", 6}});
}

// Wraps the canvas in a new group and writes that group to a numbered file. Returns false if the
// canvas is cleared, its parent group is gone or the write fails.
bool drawClass::saveDrawing() {
  auto main = _mainGroup.lock();
  if (cleared_ || !main || !_canvas) return false;
  auto g = display::newGroup(main);
  // Must come before the old _strokeGRoup is removed below: after an earlier save the canvas sits
  // in that group and would be removed along with it.
  g->insert(_canvas);
  g->toBack();
  auto* profile = find<ProfileManager>();
  // Without a profile the number is 0 each time, so a new save goes to the same file name as the
  // last.
  const int n = profile ? profile->getPicCount() : 0;
  auto& d = display::current();
  const auto file =
      d.pathFor("entireGroup" + std::to_string(n) + ".png", display::BaseDir::Documents);
  const bool saved = d.save(*g, file);
  if (_strokeGRoup) _strokeGRoup->removeSelf();
  _strokeGRoup = g;
  // The count stays put on failure, so the next attempt uses the same number again.
  if (!saved) {
    log("drawing: could not save " + file.filename().string() + "; the picture count stays");
    return false;
  }
  if (profile) profile->setPicCount(n + 1);
  // The profile shows the pictures 0 to 10 and never a later one: those stay, and of the later
  // ones only the newest is kept, so the folder stops growing.
  if (n >= 12) {
    std::error_code ec;
    std::filesystem::remove(
        d.pathFor("entireGroup" + std::to_string(n - 1) + ".png", display::BaseDir::Documents), ec);
  }
  return true;
}

// Ends the canvas; a second call does nothing. The run's size index returns to 0, but the current
// tool stays selected for the next canvas.
void drawClass::clearAll() {
  if (cleared_) return;
  auto& state = draw::drawModuleState::current();
  state.sizeIndex = 0;
  removeAllTheDrawing();
  // The canvas lives in _group until the first save and in _strokeGRoup afterwards, so both are
  // removed.
  if (_group) _group->removeSelf();
  if (_strokeGRoup) _strokeGRoup->removeSelf();
  if (_canvas) _canvas->removeSelf();
  _group.reset();
  _strokeGRoup.reset();
  canvas_.strokes.clear();
  _canvas.reset();
  strokeInProgress_ = false;
  // From here on touches and drawing items are ignored and instance() gives null, even if the
  // object itself is still held.
  cleared_ = true;
}

void drawClass::goBack() {
  if (auto main = _mainGroup.lock()) main->toBack();
  if (_group) _group->toBack();
  if (_canvas) _canvas->toBack();
  // Within the canvas the background has to lie behind the strokes, or it would cover them.
  if (_backGround) _backGround->toBack();
}

const std::array<const char*, 6>& drawClass::stamps() {
  static const std::array<const char*, 6> list = {
      "images/stamps/Stampflower.png",   "images/stamps/Stampsnowflake.png",
      "images/stamps/Stampsparkle1.png", "images/stamps/Stampsparkle2.png",
      "images/stamps/Stampstar3.png",    "images/stamps/Stampsun.png"};
  return list;
}

// The module: the live canvas as its instance.
const RegisterModule kDrawClass(drawClass::kPath, [] {
  // The inner lambda asks for the live canvas when it is called, not at registration, when no
  // canvas exists yet. It gives null while no game has one.
  return std::make_shared<ScreenModule>(
      []() -> std::shared_ptr<Module> { return drawClass::instance(); });
});

}  // namespace client
