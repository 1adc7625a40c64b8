#pragma once

#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include <engine/display/Display.hpp>

#include "scripts/Module.hpp"
#include "scripts/class/drawBrushes.hpp"
#include "scripts/class/drawSender.hpp"

namespace client {

// The drawing surface of the game screen. On the drawer's device it turns touches into strokes,
// sends each sampled point and draws it at once; on every device it applies the draw items the
// game screen dispatches. Tool, size and id tables are the run's (draw::drawModuleState).
class drawClass : public Module, public std::enable_shared_from_this<drawClass> {
 public:
  static constexpr const char* kPath = "scripts/class/drawClass";
  using RGBA = std::array<double, 4>;

  struct Params {
    std::shared_ptr<engine::display::Group> group;  // the parent group
    double strokeWidth = 50;
    std::vector<double> canvasColor{1, 1, 1, 1};  // a missing alpha is 1
    std::vector<double> paintColor{0, 0, 0, 1};
    double x = 0;
    double y = 0;  // top edge
    bool isActive = false;
    std::shared_ptr<drawSender> sender;  // null: points are drawn but not sent
    // The platform test of the top edge rule; the app's config answers it when not given.
    std::optional<bool> isIOS;
  };

  static std::shared_ptr<drawClass> new_(Params params);
  // The live canvas (one at a time), or null.
  static std::shared_ptr<drawClass> instance();
  ~drawClass() override;

  // The clipping container and its fields.
  struct canvasFields {
    bool isActive = false;
    std::vector<std::shared_ptr<engine::display::Group>> strokes;
    std::vector<std::shared_ptr<engine::display::Group>> undone;
    std::optional<double> lastX, lastY;
  };

  void enableDraw() { canvas_.isActive = true; }
  void disableDraw() { canvas_.isActive = false; }
  bool isActive() const { return canvas_.isActive; }

  // One point; item.data holds x and y (absent for a fill tap).
  void drawBeganPhase(const nlohmann::json& item);
  void drawMovedPhase(const nlohmann::json& item);
  void drawEndedPhase(const nlohmann::json& item);

  void undo();
  void removeAllTheDrawing();
  void resetCanvas();
  void setBackGround(const RGBA& c);
  void setPaintColor(const RGBA& c);
  void setDefaultBrush();
  void setDefaultColor();

  std::optional<std::string> getcurrentBrush() const;
  double getSize() const { return _circleRadius; }
  bool getErazer() const { return _erazorON; }
  const draw::drawTypeIds& getAllTypeIDs() const;
  bool isselfDraw() const { return true; }
  static double getDistance(double x1, double y1, double x2, double y2);

  // Saves the visible picture as "entireGroup<n>.png" in the documents folder. Answers success.
  bool saveDrawing();
  void clearAll();

  // Brushes.
  void setBrush(const nlohmann::json& item);
  void setErazor(std::optional<int> c);
  void setSize(int index);
  void setMask(engine::display::DisplayObject& object, double radius);
  void setRextMask(engine::display::Group& segment, double x1, double y1, double x2, double y2);
  static double getangle(double ax, double ay, double bx, double by);
  bool isPen() const;
  bool isPencil() const;
  bool isBrush() const;
  bool isCrayon() const;
  bool isMarker() const;
  bool isSpray() const;
  bool isPaintRoller() const;
  bool isHighlighter() const;
  bool isFillColor() const;

  // Offered, no screen calls them.
  void prevSize();
  void nextSize();
  void goBack();
  static const std::array<const char*, 6>& stamps();

  // Read access for hosts and tests.
  const canvasFields& fields() const { return canvas_; }
  std::shared_ptr<engine::display::Container> container() const { return _canvas; }
  std::shared_ptr<engine::display::Rect> background() const { return _backGround; }
  RGBA paintColor() const { return {_paintR, _paintG, _paintB, _paintA}; }
  RGBA canvasColor() const { return canvasColor_; }
  double strokeWidth() const { return _strokeWidth; }
  bool strokeInProgress() const { return strokeInProgress_; }
  void setSender(std::shared_ptr<drawSender> sender) { sender_ = std::move(sender); }

  // Sane bounds of a coordinate from outside: the background's extent.
  double maxAbsX() const { return 1.5 * bgWidth_; }
  double maxAbsY() const { return 1.5 * bgHeight_; }

 private:
  drawClass() = default;
  bool onTouch(const engine::input::TouchEvent& event);
  void send(const nlohmann::json& message);
  std::optional<std::pair<double, double>> pointOf(const nlohmann::json& item) const;
  std::shared_ptr<engine::display::Group> lastStroke() const;
  engine::display::Color shapeColour() const;
  void dot(engine::display::Group& parent, double x, double y, bool fadeIn);
  void segment(engine::display::Group& stroke, double x1, double y1, double x2, double y2);
  void stampSegment(engine::display::Group& stroke, double x1, double y1, double x2, double y2);
  void stamp(engine::display::Group& parent, double x, double y);
  void fadeIn(engine::display::DisplayObject& object);
  const draw::brushTool* currentTool() const;

  std::weak_ptr<engine::display::Group> _mainGroup;
  std::shared_ptr<engine::display::Group> _group;
  std::shared_ptr<engine::display::Container> _canvas;
  canvasFields canvas_;
  std::shared_ptr<engine::display::Rect> _backGround;
  double _paintR = 0, _paintG = 0, _paintB = 0, _paintA = 1;
  RGBA canvasColor_{1, 1, 1, 1};
  double _strokeWidth = 0, _circleRadius = 0;
  double baseStrokeWidth_ = 50;
  std::optional<double> _prevX, _prevY;
  bool _erazorON = false;
  std::shared_ptr<engine::display::Group> _strokeGRoup;
  bool strokeInProgress_ = false;
  bool cleared_ = false;
  double bgWidth_ = 0, bgHeight_ = 0;
  std::shared_ptr<drawSender> sender_;
  std::shared_ptr<engine::display::Mask> circleMask_, rectMask_;

  // Rendering constants.
  static constexpr bool _addMask = true;
  static constexpr double _scaleRatiocir = 1;
  static constexpr double _scaleRatio = 0.5;
  static constexpr double _tranTime = 0;
};

}  // namespace client
