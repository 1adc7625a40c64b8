/*
 * Implements the nodes of the display tree: a common base, groups that own their children through
 * shared pointers, and the concrete shapes. Setters store a value and then call changed(), which
 * stamps the node and its ancestors with a fresh revision number. Transforms are composed by
 * following the weak parent links upwards, while bounds are gathered by walking down through the
 * children. Removal also runs downwards: markRemoved() strips listeners and caches from a whole
 * subtree, and the Display service is handed references so that objects last until the end of its
 * pass. The counters are plain globals, so nodes must be created and changed on one thread.
 */
#include "engine/display/DisplayObject.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "display/render/RenderCache.hpp"
#include "engine/core/Runtime.hpp"
#include "engine/display/Display.hpp"

namespace engine::display {
namespace {

// One counter serves all objects, so a revision number is handed out once and two nodes share one
// only when the same change stamped both.
std::uint64_t gRevision = 1;
// Touch and tap listeners draw ids from this one counter, which lets removeListener() take an id
// without being told its kind.
std::uint64_t gListener = 1;

// Box of a w by h object around its own origin, with the anchor as a fraction of the size. For 100
// by 40, anchor (0.5, 0.5) gives -50, -20, 50, 20, and anchor (0, 0) gives 0, 0, 100, 40.
Bounds anchored(double w, double h, double ax, double ay) {
  return {-ax * w, -ay * h, (1 - ax) * w, (1 - ay) * h};
}

// Gives the Display service a reference, so an object removed in the middle of a pass is not
// destroyed under code still using it. Without a runtime or that service it does nothing, and the
// object dies with its last reference.
void keepAlive(const std::shared_ptr<DisplayObject>& obj) {
  if (auto* rt = Runtime::currentOrNull()) {
    if (auto* d = rt->findService<Display>()) d->keepUntilEndOfPass(obj);
  }
}

}  // namespace

DisplayObject::DisplayObject(Kind kind) : kind_(kind), revision_(gRevision++) {}

DisplayObject::~DisplayObject() = default;

const char* DisplayObject::typeName() const {
  switch (kind_) {
    case Kind::Group:
      return "group";
    case Kind::Container:
      return "container";
    case Kind::Rect:
      return "rect";
    case Kind::Circle:
      return "circle";
    case Kind::Line:
      return "line";
    case Kind::Text:
      return "text";
    case Kind::Image:
      return "image";
  }
  return "object";
}

// Takes one number and writes it to this node and every ancestor, so comparing a group's revision
// is enough to notice a change anywhere below it. With the counter at 7, changing a rect inside a
// group stamps both with 7 and leaves the counter at 8.
void DisplayObject::changed() {
  const std::uint64_t r = gRevision++;
  revision_ = r;
  for (auto p = parent_.lock(); p; p = p->parent_.lock())
    p->revision_ = r;
}

// The test is exact equality, so writing back the same value leaves the revisions alone. NaN never
// equals itself and therefore counts as a change each time.
#define PICTORIO_SETTER(fn, field)   \
  void DisplayObject::fn(double v) { \
    if ((field) == v) return;        \
    (field) = v;                     \
    changed();                       \
  }
PICTORIO_SETTER(setX, x_)
PICTORIO_SETTER(setY, y_)
PICTORIO_SETTER(setAnchorX, anchorX_)
PICTORIO_SETTER(setAnchorY, anchorY_)
PICTORIO_SETTER(setXScale, xScale_)
PICTORIO_SETTER(setYScale, yScale_)
PICTORIO_SETTER(setRotation, rotation_)
PICTORIO_SETTER(setMaskX, maskX_)
PICTORIO_SETTER(setMaskY, maskY_)
PICTORIO_SETTER(setMaskScaleX, maskScaleX_)
PICTORIO_SETTER(setMaskScaleY, maskScaleY_)
PICTORIO_SETTER(setMaskRotation, maskRotation_)
PICTORIO_SETTER(setStrokeWidth, strokeWidth_)
#undef PICTORIO_SETTER

void DisplayObject::setPosition(double x, double y) {
  // Both coordinates are tested and stored before changed(), so a move costs one walk up the
  // ancestors instead of two.
  if (x == x_ && y == y_) return;
  x_ = x;
  y_ = y;
  changed();
}

void DisplayObject::setAnchor(double ax, double ay) {
  if (ax == anchorX_ && ay == anchorY_) return;
  anchorX_ = ax;
  anchorY_ = ay;
  changed();
}

void DisplayObject::setScale(double sx, double sy) {
  if (sx == xScale_ && sy == yScale_) return;
  xScale_ = sx;
  yScale_ = sy;
  changed();
}

void DisplayObject::setAlpha(double v) {
  // The finite test must come first, because clamping NaN would return NaN. Infinity also becomes
  // 0 here, not 1, while 1.5 becomes 1.
  v = std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0);
  if (v == alpha_) return;
  alpha_ = v;
  changed();
}

void DisplayObject::setVisible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  changed();
}

void DisplayObject::setFill(Paint p) {
  // Paints are not compared, so assigning an equal one still stamps a new revision.
  fill_ = std::move(p);
  changed();
}

void DisplayObject::setFillColor(double r, double g, double b, double a) {
  Color c{r, g, b, a};
  // An equal colour is skipped only when the fill is already solid; with type None the stored
  // colour may match although the fill still has to be switched on.
  if (fill_.type == Paint::Type::Solid && fill_.color == c) return;
  // Only None turns into Solid. Any other paint type is kept and just has its colour replaced.
  if (fill_.type == Paint::Type::None) fill_.type = Paint::Type::Solid;
  fill_.color = c;
  changed();
}

void DisplayObject::setStrokeColor(double r, double g, double b, double a) {
  Color c{r, g, b, a};
  if (stroke_.color == c) return;
  stroke_.color = c;
  changed();
}

void DisplayObject::setStroke(Paint p) {
  stroke_ = std::move(p);
  changed();
}

void DisplayObject::setMask(std::shared_ptr<Mask> mask) {
  mask_ = std::move(mask);
  changed();
}

// Covers this object's own scale only, not its rotation or its parents' scales. A width of 100
// with an x scale of -2 gives 200.
double DisplayObject::contentWidth() const {
  return width() * std::abs(xScale_);
}
double DisplayObject::contentHeight() const {
  return height() * std::abs(yScale_);
}

// The temporary reference ends on return, so the pointer is good only while something else owns
// the parent. It is null for a node with no parent.
Group* DisplayObject::parent() const {
  return parent_.lock().get();
}

// Dropping the listeners also releases whatever their closures hold, which may include references
// back to this object.
void DisplayObject::markRemoved() {
  removed_ = true;
  touch_.clear();
  tap_.clear();
  cache_.reset();
}

void DisplayObject::removeSelf() {
  if (removed_) return;
  // The parent's list may hold the last reference. Without this one, detach() could destroy the
  // object while the lines below still use it.
  auto self = shared_from_this();
  keepAlive(self);
  if (auto p = parent_.lock()) {
    p->detach(*this);
    // The parent is stamped directly, since changed() on this object could no longer reach it once
    // the link is cut.
    p->changed();
  }
  parent_.reset();
  markRemoved();
}

void DisplayObject::toFront() {
  auto p = parent_.lock();
  if (!p) return;
  // insert() takes the child out of its present place first, so this moves it and does not
  // duplicate it. A pinned sibling still ends up above it.
  p->insert(shared_from_this());
}

void DisplayObject::toBack() {
  auto p = parent_.lock();
  if (!p) return;
  p->insert(0, shared_from_this());
}

DisplayObject::ListenerId DisplayObject::addTouchListener(input::TouchListener fn) {
  ListenerId id = gListener++;
  // A removed object still returns a fresh id but drops the listener, so a later removeListener()
  // with that id returns false.
  if (!removed_) touch_.emplace_back(id, std::move(fn));
  return id;
}

DisplayObject::ListenerId DisplayObject::addTapListener(input::TapListener fn) {
  ListenerId id = gListener++;
  if (!removed_) tap_.emplace_back(id, std::move(fn));
  return id;
}

bool DisplayObject::removeListener(ListenerId id) {
  // At most one of the two lists holds the id, so a change in the combined size tells whether it
  // was found.
  auto n = touch_.size() + tap_.size();
  std::erase_if(touch_, [id](const auto& p) { return p.first == id; });
  std::erase_if(tap_, [id](const auto& p) { return p.first == id; });
  return touch_.size() + tap_.size() != n;
}

void DisplayObject::removeAllListeners() {
  touch_.clear();
  tap_.clear();
}

bool DisplayObject::dispatchTouch(input::TouchEvent event) {
  // Keeps the object alive while its listeners run, since one of them may remove it. The object
  // must already be owned by a shared_ptr.
  auto self = shared_from_this();
  event.target = self;
  auto listeners = touch_;  // a listener may add or remove listeners
  for (auto& [id, fn] : listeners) {
    // The copy outlives markRemoved(), so this check is what stops the remaining listeners once
    // one of them has removed the object. The first listener to return true also ends the loop.
    if (removed_) break;
    if (fn(event)) return true;
  }
  return false;
}

bool DisplayObject::dispatchTap(input::TapEvent event) {
  auto self = shared_from_this();
  event.target = self;
  auto listeners = tap_;
  for (auto& [id, fn] : listeners) {
    if (removed_) break;
    if (fn(event)) return true;
  }
  return false;
}

Affine DisplayObject::localTransform() const {
  // The rightmost factor applies first: scale, then rotate, then move. At (100, 50) with scale 2
  // and no rotation, local point (10, 0) lands on (120, 50).
  return Affine::translate(x_, y_) * Affine::rotateDegrees(rotation_) *
         Affine::scale(xScale_, yScale_);
}

Affine DisplayObject::contentTransform() const {
  Affine m = localTransform();
  // Each parent is multiplied in on the left, so it applies after everything nested inside it.
  for (auto p = parent_.lock(); p; p = p->parent_.lock())
    m = p->childTransform() * m;
  return m;
}

namespace {

// Here m maps o's local space to the space of the result. A plain group adds no box of its own, so
// a tree of empty groups leaves any false.
void collectBounds(const DisplayObject& o, const Affine& m, Bounds& out, bool& any) {
  if (o.kind() == Kind::Group || o.kind() == Kind::Container) {
    if (o.kind() == Kind::Container) {
      // A container counts as its declared box; children reaching beyond it do not enlarge the
      // result.
      growBounds(out, any, m, o.localBounds());
      return;
    }
    for (const auto& c : static_cast<const Group&>(o).children()) {
      collectBounds(*c, m * c->localTransform(), out, any);
    }
    return;
  }
  growBounds(out, any, m, o.localBounds());
}

}  // namespace

Bounds DisplayObject::contentBounds() const {
  Bounds out;
  bool any = false;
  collectBounds(*this, contentTransform(), out, any);
  return out;
}

bool DisplayObject::hitLocal(double lx, double ly) const {
  return localBounds().contains(lx, ly);
}

// ---- Group ----

void Group::detach(DisplayObject& child) {
  // Matches by address and changes only the list. Clearing or replacing the child's parent link
  // and stamping revisions is left to the caller.
  auto it = std::find_if(children_.begin(), children_.end(),
                         [&](const auto& c) { return c.get() == &child; });
  if (it != children_.end()) children_.erase(it);
}

void Group::insert(const std::shared_ptr<DisplayObject>& child) {
  // Any index past the end means append, because the other overload clamps it.
  insert(children_.size() + 1, child);
}

void Group::insert(std::size_t index, const std::shared_ptr<DisplayObject>& child) {
  // Refused silently: a null child, the group itself, a child that no longer exists, or a group
  // that has been removed.
  if (!child || child.get() == this || !child->exists() || removed_) return;
  // No cycles: the child must not be an ancestor of this group.
  for (auto p = parent_.lock(); p; p = p->parent_.lock()) {
    if (p.get() == child.get()) return;
  }
  // The argument may refer to an element of the very list that detach() erases from, so the child
  // is held by value from here on.
  auto keep = child;
  if (auto old = child->parent_.lock()) {
    old->detach(*child);
    if (old.get() != this) old->changed();
  }
  // The index counts after the child has left its old place. In [A, B, C], inserting A at 2 first
  // leaves [B, C] and then gives [B, C, A].
  index = std::min(index, children_.size());
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), keep);
  // The link must be set before changed(), whose walk then stamps this group and its ancestors
  // too.
  keep->parent_ = std::static_pointer_cast<Group>(shared_from_this());
  keep->changed();
  restorePinned();
}

void Group::pinOnTop(const std::shared_ptr<DisplayObject>& child) {
  // Set before insert(), whose last step reads it. Only one child is pinned at a time: a new one
  // replaces the old, and null clears the pin.
  pinned_ = child;
  insert(child);
}

void Group::restorePinned() {
  auto pin = pinned_.lock();
  if (!pin || children_.empty() || children_.back() == pin) return;
  auto it = std::find(children_.begin(), children_.end(), pin);
  // The pinned child may have moved to another group since; it is not pulled back.
  if (it == children_.end()) return;
  children_.erase(it);
  children_.push_back(pin);
}

std::ptrdiff_t Group::indexOf(const DisplayObject& child) const {
  for (std::size_t i = 0; i < children_.size(); ++i) {
    if (children_[i].get() == &child) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

void Group::removeChildren() {
  // Each removeSelf() erases from children_, which would invalidate a loop running over the list
  // itself.
  auto copy = children_;
  for (auto& c : copy)
    c->removeSelf();
}

void Group::markRemoved() {
  // The list is emptied before the children are told, so nothing they do can find them through
  // this group. A moved-from vector has no promised contents, hence the clear().
  auto kids = std::move(children_);
  children_.clear();
  DisplayObject::markRemoved();
  for (auto& c : kids) {
    keepAlive(c);
    c->parent_.reset();
    c->markRemoved();
  }
}

// Extent of the children in the group's own space, before its own scale and rotation, recomputed
// on each call. Two centred boxes 10 wide at x 0 and 50 span -5 to 55, so 60.
double Group::width() const {
  Bounds out;
  bool any = false;
  for (const auto& c : children_)
    collectBounds(*c, c->localTransform(), out, any);
  return any ? out.width() : 0;
}

double Group::height() const {
  Bounds out;
  bool any = false;
  for (const auto& c : children_)
    collectBounds(*c, c->localTransform(), out, any);
  return any ? out.height() : 0;
}

// ---- Container ----

void Container::setWidth(double w) {
  if (w == w_) return;
  w_ = w;
  changed();
}
void Container::setHeight(double h) {
  if (h == h_) return;
  h_ = h;
  changed();
}
Bounds Container::localBounds() const {
  return anchored(w_, h_, anchorX(), anchorY());
}
bool Container::hitLocal(double lx, double ly) const {
  return localBounds().contains(lx, ly);
}

// ---- Rect ----

void Rect::setWidth(double w) {
  if (w == w_) return;
  w_ = w;
  changed();
}
void Rect::setHeight(double h) {
  if (h == h_) return;
  h_ = h;
  changed();
}
void Rect::setCornerRadius(double r) {
  if (r == radius_) return;
  radius_ = r;
  changed();
}
Bounds Rect::localBounds() const {
  return anchored(w_, h_, anchorX(), anchorY());
}

// ---- Circle ----

void Circle::setRadius(double r) {
  if (r == r_) return;
  r_ = r;
  changed();
}
Bounds Circle::localBounds() const {
  return anchored(2 * r_, 2 * r_, anchorX(), anchorY());
}
bool Circle::hitLocal(double lx, double ly) const {
  Bounds b = localBounds();
  // The centre follows the anchor: radius 10 with anchor (0, 0) gives a box from 0 to 20 and a
  // centre at (10, 10).
  const double cx = (b.xMin + b.xMax) / 2, cy = (b.yMin + b.yMax) / 2;
  return (lx - cx) * (lx - cx) + (ly - cy) * (ly - cy) <= r_ * r_;
}

// ---- Line ----

Line::Line(double dx, double dy) : DisplayObject(Kind::Line) {
  // The first point is the local origin, so the object's position is where the line starts.
  // localBounds() relies on at least one point being present.
  points_.push_back({0, 0});
  points_.push_back({dx, dy});
  setStrokeWidth(1);
}

void Line::append(double px, double py) {
  // Takes a point in the parent's coordinates and subtracts only the position. For a line at (10,
  // 10), appending (30, 10) stores (20, 0).
  points_.push_back({px - x(), py - y()});
  changed();
}

Bounds Line::localBounds() const {
  Bounds b{points_[0].x, points_[0].y, points_[0].x, points_[0].y};
  for (const auto& p : points_) {
    b.xMin = std::min(b.xMin, p.x);
    b.yMin = std::min(b.yMin, p.y);
    b.xMax = std::max(b.xMax, p.x);
    b.yMax = std::max(b.yMax, p.y);
  }
  const double h = strokeWidth() / 2;
  return {b.xMin - h, b.yMin - h, b.xMax + h, b.yMax + h};
}

double Line::width() const {
  return localBounds().width();
}
double Line::height() const {
  return localBounds().height();
}

bool Line::hitLocal(double lx, double ly) const {
  // At least 1 unit to each side counts as a hit, so a hairline can still be touched.
  const double h = std::max(strokeWidth() / 2, 1.0);
  for (std::size_t i = 1; i < points_.size(); ++i) {
    const Point a = points_[i - 1], b = points_[i];
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    // Position of the nearest point along the segment, 0 at a and 1 at b; a segment of no length
    // is treated as a point. From (0, 0) to (10, 0), a touch at (13, 0) gives 1.3, clamped to 1,
    // so the distance is 3.
    double t = len2 > 0 ? ((lx - a.x) * dx + (ly - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double px = a.x + t * dx - lx, py = a.y + t * dy - ly;
    if (px * px + py * py <= h * h) return true;
  }
  return false;
}

// ---- Text ----

Text::Text(std::string text, std::string font, double fontSize, TextAlign align, double wrapWidth)
    : DisplayObject(Kind::Text),
      text_(std::move(text)),
      font_(std::move(font)),
      size_(fontSize),
      align_(align),
      wrap_(wrapWidth) {}

void Text::setText(std::string t) {
  if (t == text_) return;
  text_ = std::move(t);
  // Discards the cached size; without this, width() and height() would keep answering for the old
  // text.
  measured_ = false;
  changed();
}
void Text::setFont(std::string f) {
  if (f == font_) return;
  font_ = std::move(f);
  measured_ = false;
  changed();
}
void Text::setFontSize(double s) {
  if (s == size_) return;
  size_ = s;
  measured_ = false;
  changed();
}
void Text::setAlign(TextAlign a) {
  if (a == align_) return;
  align_ = a;
  measured_ = false;
  changed();
}
void Text::setWrapWidth(double w) {
  if (w == wrap_) return;
  wrap_ = w;
  measured_ = false;
  changed();
}

void Text::measure() const {
  if (measured_) return;
  // Set before the call, so a width() or height() query made during measuring returns 0 instead of
  // recursing.
  measured_ = true;
  mw_ = mh_ = 0;
  if (auto* rt = Runtime::currentOrNull()) {
    auto [w, h] = rt->service<Display>().measureText(*this);
    mw_ = w;
    mh_ = h;
  }
}

double Text::width() const {
  measure();
  return mw_;
}
double Text::height() const {
  measure();
  return mh_;
}
Bounds Text::localBounds() const {
  return anchored(width(), height(), anchorX(), anchorY());
}

// ---- Image ----

Image::Image(std::shared_ptr<Texture> texture, Frame frame, double w, double h)
    : DisplayObject(Kind::Image), texture_(std::move(texture)), frame_(frame), w_(w), h_(h) {}

void Image::setWidth(double w) {
  if (w == w_) return;
  w_ = w;
  changed();
}
void Image::setHeight(double h) {
  if (h == h_) return;
  h_ = h;
  changed();
}
Bounds Image::localBounds() const {
  // Uses the size given to the image, independent of its texture and frame.
  return anchored(w_, h_, anchorX(), anchorY());
}

}  // namespace engine::display
