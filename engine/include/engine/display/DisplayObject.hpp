#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Lifetime.hpp"
#include "engine/display/Types.hpp"
#include "engine/input/Events.hpp"

namespace engine::display {

class Group;
class Texture;
class Mask;
class Display;
namespace detail {
struct RenderCache;
}

enum class Kind { Group, Container, Rect, Circle, Line, Text, Image };

// How a shape is filled: a flat colour, an image (tinted by the colour) or diagonal stripes.
struct Paint {
  enum class Type { None, Solid, Image, Stripes };
  Type type = Type::Solid;
  Color color;
  std::string file;  // Image: the picture, looked up in `dir`
  BaseDir dir = BaseDir::Resource;
  std::vector<double> periods;  // Stripes: alternating on/off band widths, in content units
  double angle = 0;             // Stripes: degrees the bands are turned by
  double translation = 0;

  static Paint none() {
    Paint p;
    p.type = Type::None;
    return p;
  }
  static Paint solid(Color c) {
    Paint p;
    p.color = c;
    return p;
  }
  static Paint stripes(Color c, std::vector<double> periods, double angle, double translation = 0) {
    Paint p;
    p.type = Type::Stripes;
    p.color = c;
    p.periods = std::move(periods);
    p.angle = angle;
    p.translation = translation;
    return p;
  }
};

// Base of everything on the stage. Objects live in a tree of shared_ptr: a group owns its
// children. Keep objects beyond the current callback through weak_ptr or Ref<T>.
// Positions are of the object's anchor point (the centre by default) in its parent's space.
class DisplayObject : public Lifetime, public std::enable_shared_from_this<DisplayObject> {
 public:
  using ListenerId = std::uint64_t;

  explicit DisplayObject(Kind kind);
  ~DisplayObject() override;
  DisplayObject(const DisplayObject&) = delete;
  DisplayObject& operator=(const DisplayObject&) = delete;

  Kind kind() const { return kind_; }
  // "group", "container", "rect", "circle", "line", "text", "image".
  const char* typeName() const;

  double x() const { return x_; }
  double y() const { return y_; }
  void setX(double v);
  void setY(double v);
  void setPosition(double x, double y);
  void translate(double dx, double dy) { setPosition(x_ + dx, y_ + dy); }

  double anchorX() const { return anchorX_; }
  double anchorY() const { return anchorY_; }
  void setAnchorX(double v);
  void setAnchorY(double v);
  void setAnchor(double ax, double ay);

  // Size before scaling. Groups answer the size of their content and ignore setters.
  virtual double width() const { return 0; }
  virtual double height() const { return 0; }
  virtual void setWidth(double) {}
  virtual void setHeight(double) {}
  void setSize(double w, double h) {
    setWidth(w);
    setHeight(h);
  }
  // Size after this object's own scale.
  double contentWidth() const;
  double contentHeight() const;

  double xScale() const { return xScale_; }
  double yScale() const { return yScale_; }
  void setXScale(double v);
  void setYScale(double v);
  void setScale(double sx, double sy);
  void scale(double fx, double fy) { setScale(xScale_ * fx, yScale_ * fy); }

  double rotation() const { return rotation_; }  // degrees, clockwise on screen
  void setRotation(double v);
  void rotate(double d) { setRotation(rotation_ + d); }

  double alpha() const { return alpha_; }
  void setAlpha(double v);
  bool isVisible() const { return visible_; }
  void setVisible(bool v);
  // Invisible or fully transparent objects take touches only when this is set.
  bool isHitTestable() const { return hitTestable_; }
  void setHitTestable(bool v) { hitTestable_ = v; }

  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }
  const std::string& id() const { return id_; }
  void setId(std::string i) { id_ = std::move(i); }

  // Fill and stroke of shapes; the fill colour tints images and colours text.
  const Paint& fill() const { return fill_; }
  void setFill(Paint p);
  void setFillColor(double r, double g, double b, double a = 1);
  void setFillColor(Color c) { setFillColor(c.r, c.g, c.b, c.a); }
  Color fillColor() const { return fill_.color; }
  Color strokeColor() const { return stroke_.color; }
  void setStrokeColor(double r, double g, double b, double a = 1);
  // Stroke (and line) paint: a colour, or stripes in that colour.
  const Paint& stroke() const { return stroke_; }
  void setStroke(Paint p);
  double strokeWidth() const { return strokeWidth_; }
  void setStrokeWidth(double w);

  // Luminance mask: white shows, black hides, outside the mask image hides. The mask is centred
  // on the object's origin and moved / scaled / turned in the object's own space.
  void setMask(std::shared_ptr<Mask> mask);
  const std::shared_ptr<Mask>& mask() const { return mask_; }
  double maskX() const { return maskX_; }
  double maskY() const { return maskY_; }
  double maskScaleX() const { return maskScaleX_; }
  double maskScaleY() const { return maskScaleY_; }
  double maskRotation() const { return maskRotation_; }
  void setMaskX(double v);
  void setMaskY(double v);
  void setMaskScaleX(double v);
  void setMaskScaleY(double v);
  void setMaskRotation(double v);

  // Tree.
  Group* parent() const;
  std::shared_ptr<Group> parentShared() const { return parent_.lock(); }
  // Detaches the object and marks it and its subtree removed; a second call does nothing.
  void removeSelf();
  bool exists() const { return !removed_; }
  bool alive() const override { return !removed_; }
  void toFront();
  void toBack();

  // Listeners answer true to swallow the event. The event's target is this object.
  ListenerId addTouchListener(input::TouchListener fn);
  ListenerId addTapListener(input::TapListener fn);
  bool removeListener(ListenerId id);
  void removeAllListeners();
  bool hasTouchListeners() const { return !touch_.empty(); }
  bool hasTapListeners() const { return !tap_.empty(); }
  // Dispatches to this object's own listeners; answers whether one of them handled it.
  bool dispatchTouch(input::TouchEvent event);
  bool dispatchTap(input::TapEvent event);

  // Transforms. local: this object's own space (before its anchor offset is applied).
  Affine localTransform() const;
  // Where this object's children are placed: its local space, or a container's box centre.
  virtual Affine childTransform() const { return localTransform(); }
  Affine contentTransform() const;  // local -> content coordinates
  Point localToContent(double x, double y) const { return contentTransform().apply(x, y); }
  Point contentToLocal(double x, double y) const {
    return contentTransform().inverse().apply(x, y);
  }
  // Box of this object (and its content) in content coordinates.
  Bounds contentBounds() const;
  // Box of the object's own geometry in its local space; empty for groups.
  virtual Bounds localBounds() const { return {}; }
  // Whether a point in local space lies on the object's own geometry.
  virtual bool hitLocal(double lx, double ly) const;

  // Grows whenever the object or anything below it changes (used to keep render caches).
  std::uint64_t revision() const { return revision_; }

  // Engine internals.
  detail::RenderCache* renderCache() const { return cache_.get(); }
  void setRenderCache(std::shared_ptr<detail::RenderCache> c) { cache_ = std::move(c); }

 protected:
  void changed();
  virtual void markRemoved();

 private:
  friend class Group;
  Kind kind_;
  double x_ = 0, y_ = 0;
  double anchorX_ = 0.5, anchorY_ = 0.5;
  double xScale_ = 1, yScale_ = 1, rotation_ = 0, alpha_ = 1;
  bool visible_ = true, hitTestable_ = false, removed_ = false;
  std::string name_, id_;
  Paint fill_;
  Paint stroke_;
  double strokeWidth_ = 0;
  std::shared_ptr<Mask> mask_;
  double maskX_ = 0, maskY_ = 0, maskScaleX_ = 1, maskScaleY_ = 1, maskRotation_ = 0;
  std::weak_ptr<Group> parent_;
  std::vector<std::pair<ListenerId, input::TouchListener>> touch_;
  std::vector<std::pair<ListenerId, input::TapListener>> tap_;
  std::uint64_t revision_ = 0;
  std::shared_ptr<detail::RenderCache> cache_;
};

// Z-order is insertion order: later children draw above earlier ones.
class Group : public DisplayObject {
 public:
  Group() : DisplayObject(Kind::Group) {}
  explicit Group(Kind k) : DisplayObject(k) {}

  // Appends (or moves) a child to the top. Re-parenting takes it out of its old group.
  void insert(const std::shared_ptr<DisplayObject>& child);
  // Inserts at a 0-based position (clamped).
  void insert(std::size_t index, const std::shared_ptr<DisplayObject>& child);
  std::size_t numChildren() const { return children_.size(); }
  const std::shared_ptr<DisplayObject>& child(std::size_t i) const { return children_.at(i); }
  const std::vector<std::shared_ptr<DisplayObject>>& children() const { return children_; }
  std::ptrdiff_t indexOf(const DisplayObject& child) const;
  // Removes every child (each as by removeSelf).
  void removeChildren();

  double width() const override;
  double height() const override;
  bool hitLocal(double, double) const override { return false; }

  // Keeps one child above every other child, whatever is inserted later (the stage's overlay).
  void pinOnTop(const std::shared_ptr<DisplayObject>& child);

  // Whether the renderer may draw the group from one picture of its children. A group that
  // moves every frame (a scroll view's content) is better drawn child by child.
  bool flattenable() const { return flattenable_; }
  void setFlattenable(bool on) { flattenable_ = on; }

 protected:
  void markRemoved() override;

 private:
  friend class DisplayObject;
  void detach(DisplayObject& child);
  void restorePinned();
  std::vector<std::shared_ptr<DisplayObject>> children_;
  std::weak_ptr<DisplayObject> pinned_;
  bool flattenable_ = true;
};

// A group that clips its children to width x height. Its anchor places the box; the children's
// origin is always the box's centre.
class Container : public Group {
 public:
  Container(double w, double h) : Group(Kind::Container), w_(w), h_(h) {}
  Affine childTransform() const override {
    return localTransform() * Affine::translate((0.5 - anchorX()) * w_, (0.5 - anchorY()) * h_);
  }
  double width() const override { return w_; }
  double height() const override { return h_; }
  void setWidth(double w) override;
  void setHeight(double h) override;
  Bounds localBounds() const override;
  bool hitLocal(double lx, double ly) const override;

 private:
  double w_, h_;
};

class Rect : public DisplayObject {
 public:
  Rect(double w, double h, double cornerRadius = 0)
      : DisplayObject(Kind::Rect), w_(w), h_(h), radius_(cornerRadius) {}
  double width() const override { return w_; }
  double height() const override { return h_; }
  void setWidth(double w) override;
  void setHeight(double h) override;
  double cornerRadius() const { return radius_; }
  void setCornerRadius(double r);
  Bounds localBounds() const override;

 private:
  double w_, h_, radius_;
};

class Circle : public DisplayObject {
 public:
  explicit Circle(double r) : DisplayObject(Kind::Circle), r_(r) {}
  double radius() const { return r_; }
  void setRadius(double r);
  double width() const override { return 2 * r_; }
  double height() const override { return 2 * r_; }
  void setWidth(double w) override { setRadius(w / 2); }
  void setHeight(double h) override { setRadius(h / 2); }
  Bounds localBounds() const override;
  bool hitLocal(double lx, double ly) const override;

 private:
  double r_;
};

// A polyline; points are relative to the first point, which is the object's position.
class Line : public DisplayObject {
 public:
  Line(double dx, double dy);
  void append(double x, double y);  // content of the same space as newLine's points
  const std::vector<Point>& points() const { return points_; }
  double width() const override;
  double height() const override;
  Bounds localBounds() const override;
  bool hitLocal(double lx, double ly) const override;

 private:
  std::vector<Point> points_;  // relative to the first point; points_[0] is (0, 0)
};

class Text : public DisplayObject {
 public:
  Text(std::string text, std::string font, double fontSize, TextAlign align, double wrapWidth);
  const std::string& text() const { return text_; }
  void setText(std::string t);
  const std::string& font() const { return font_; }  // empty: the system font
  void setFont(std::string f);
  double fontSize() const { return size_; }
  void setFontSize(double s);
  TextAlign align() const { return align_; }
  void setAlign(TextAlign a);
  double wrapWidth() const { return wrap_; }  // 0: one line per line break
  void setWrapWidth(double w);
  // Measured size of the laid-out text in content units.
  double width() const override;
  double height() const override;
  Bounds localBounds() const override;

 private:
  void measure() const;
  std::string text_, font_;
  double size_;
  TextAlign align_;
  double wrap_;
  mutable bool measured_ = false;
  mutable double mw_ = 0, mh_ = 0;
};

class Image : public DisplayObject {
 public:
  // src: the part of the texture to draw. trim: where that part sits inside the uncut frame.
  struct Frame {
    double x = 0, y = 0, width = 0, height = 0;  // in the texture's pixels
    double sourceX = 0, sourceY = 0;             // offset inside the uncut frame
    double sourceWidth = 0, sourceHeight = 0;    // uncut size (0: not trimmed)
  };
  Image(std::shared_ptr<Texture> texture, Frame frame, double w, double h);
  double width() const override { return w_; }
  double height() const override { return h_; }
  void setWidth(double w) override;
  void setHeight(double h) override;
  const std::shared_ptr<Texture>& texture() const { return texture_; }
  const Frame& frame() const { return frame_; }
  Bounds localBounds() const override;

 private:
  std::shared_ptr<Texture> texture_;
  Frame frame_;
  double w_, h_;
};

// Weak handle to a display object: answers exists() false once the object is removed or freed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(const std::shared_ptr<T>& p) : p_(p) {}  // NOLINT: implicit by design
  bool exists() const {
    auto s = p_.lock();
    return s && s->exists();
  }
  std::shared_ptr<T> lock() const {
    auto s = p_.lock();
    return s && s->exists() ? s : nullptr;
  }
  explicit operator bool() const { return exists(); }
  void reset() { p_.reset(); }

 private:
  std::weak_ptr<T> p_;
};

}  // namespace engine::display
