#pragma once

#include <array>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include <engine/display/Display.hpp>

#include "scripts/class/drawDispatch.hpp"
#include "scripts/class/drawSender.hpp"

namespace client {

class drawClass;

// Sends one own toolbar item: the notify first, then the same message marked mySelf is applied
// through the host's `draw` as {data}. The extend button uses it too.
class drawItemSender {
 public:
  enum class Kind { Tool, Action, Colour };
  drawItemSender(std::shared_ptr<drawSender> net, std::function<void(const nlohmann::json&)> local)
      : net_(std::move(net)), local_(std::move(local)) {}
  // value: the tool id (Tool), {ac, useFreeExtend?, c?} (Action) or {bh, c} (Colour). Answers
  // the message sent.
  nlohmann::json send(const nlohmann::json& value, Kind kind) const;

 private:
  std::shared_ptr<drawSender> net_;
  std::function<void(const nlohmann::json&)> local_;
};

// The drawer's tools, actions and swatches, the eraser popup, the size indicator, and the score
// button every player gets.
class drawToolbar : public std::enable_shared_from_this<drawToolbar> {
 public:
  struct Params {
    std::shared_ptr<engine::display::Group> group;         // `_group`: tools and swatches
    std::shared_ptr<engine::display::Group> subMainGroup;  // `_subMainGroup`: the rest
    std::shared_ptr<drawClass> canvas;
    std::shared_ptr<drawSender> sender;
    // The host's `draw`; without one the toolbar keeps a dispatch of its own on the canvas.
    std::function<void(const nlohmann::json& item)> draw;
    // The score button's popup (after its sound and analytics); nothing when not given.
    std::function<void()> openScoreBoard;
    bool isDrawer = true;
    std::optional<bool> isIOS;  // the app's config answers when not given
  };

  struct Tool {
    std::string key, id, up, down, event;
  };
  static const std::array<Tool, 10>& tools();

  static std::shared_ptr<drawToolbar> create(Params params);
  ~drawToolbar();

  // Item senders behind the controls.
  void sendTool(const std::string& id);
  void sendColour(const std::string& pack, int c);
  void sendAction(const std::string& id, bool useFreeExtend = false,
                  std::optional<int> c = std::nullopt);
  const drawItemSender& sender() const { return sender_; }

  void openEraserPopup();
  void removeEraserPopup();
  void showSizeIndicator();
  // Turn end: the eraser popup and the size indicator go; the buttons go with their groups.
  void destroy();

  // What the toolbar shows, for hosts and tests.
  std::shared_ptr<engine::display::DisplayObject> toolButton(const std::string& id) const;
  std::shared_ptr<engine::display::DisplayObject> toolSelected(const std::string& id) const;
  std::shared_ptr<engine::display::DisplayObject> swatch(int pack, int c) const;
  std::shared_ptr<engine::display::DisplayObject> clearButton() const { return clear_.lock(); }
  std::shared_ptr<engine::display::DisplayObject> undoButton() const { return undo_.lock(); }
  std::shared_ptr<engine::display::DisplayObject> scoreButton() const { return score_.lock(); }
  std::shared_ptr<engine::display::Group> eraserGroup() const { return _eraser_group.lock(); }
  std::shared_ptr<engine::display::Group> sizeChooserGroup() const {
    return _sizeChooserGroup.lock();
  }
  std::shared_ptr<engine::display::DisplayObject> swatchMarker() const { return marker_.lock(); }
  std::shared_ptr<engine::display::DisplayObject> eraserMarker() const {
    return eraserMarker_.lock();
  }
  std::vector<std::shared_ptr<engine::display::DisplayObject>> eraserSizeButtons() const;
  std::vector<std::shared_ptr<engine::display::DisplayObject>> locks() const;
  std::vector<std::shared_ptr<engine::display::DisplayObject>> sleeves() const;
  const std::vector<std::shared_ptr<engine::display::DisplayObject>>&
  _buttonsWhichComesAboveDrawScreen() const {
    return above_;
  }
  const drawDispatch* ownDispatch() const { return ownDispatch_.get(); }

 private:
  explicit drawToolbar(Params params);
  void build();
  void buildTools();
  void buildActions();
  void buildSwatches();
  void buildScoreButton();
  void pressTool(std::size_t index);
  void tapSwatch(int pack, int c, double x, double y);
  void chooseEraserSize(int c);
  std::shared_ptr<engine::display::DisplayObject> frame(const std::string& atlas,
                                                        const std::string& name,
                                                        engine::display::Group& parent, double x,
                                                        double y) const;
  std::pair<double, double> frameSize(const std::string& atlas, const std::string& name) const;
  void lockOver(engine::display::DisplayObject& button, engine::display::Group& parent);
  bool owned(const std::string& id) const;
  void sound(const char* key) const;
  void analytics(const std::string& event) const;
  std::shared_ptr<engine::display::DisplayObject> button(const std::string& atlas,
                                                         const std::string& up,
                                                         const std::string& down,
                                                         engine::display::Group& parent, double x,
                                                         double y, std::function<void()> onRelease);

  Params p_;
  std::shared_ptr<drawDispatch> ownDispatch_;
  drawItemSender sender_;
  double W_ = 1080, H_ = 1920, toolH_ = 155, row_ = 0;
  std::array<engine::display::Ref<engine::display::DisplayObject>, 10> toolUp_, toolDown_;
  std::array<std::array<engine::display::Ref<engine::display::DisplayObject>, 6>, 3> swatches_;
  engine::display::Ref<engine::display::DisplayObject> clear_, undo_, score_, marker_,
      eraserMarker_;
  std::vector<engine::display::Ref<engine::display::DisplayObject>> locks_, sleeves_, sizeButtons_;
  std::vector<std::shared_ptr<engine::display::DisplayObject>> above_;
  engine::display::Ref<engine::display::Group> _eraser_group, _sizeChooserGroup;
  std::vector<std::shared_ptr<engine::display::DisplayObject>> sleeveItems_;
};

}  // namespace client
