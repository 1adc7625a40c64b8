#pragma once

#include <array>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include <engine/core/Liveness.hpp>
#include <engine/display/Display.hpp>
#include <engine/input/TextField.hpp>

#include "scripts/Module.hpp"
#include "scripts/RegistryKey.hpp"
#include "scripts/class/resultsHost.hpp"

namespace client {

struct ReportParams {
  std::shared_ptr<engine::display::Group> group;
  std::shared_ptr<nlohmann::json> playerslist;
  std::shared_ptr<nlohmann::json> reportedList;
  // Runs after a report is sent while the popup is still open (the score popup closes).
  std::function<void()> onReported;
};

// The report popup: pick another player of the game, tick a reason, add details, submit.
class reportplayerClass : public Module {
 public:
  static constexpr const char* kAtlas = "reportplayer";
  static constexpr std::size_t kSlots = 5;

  struct Tile {
    std::string uid;
    bool reported = false;
    engine::display::Ref<engine::display::Group> group;
    engine::display::Ref<engine::display::DisplayObject> selected;
    engine::display::Ref<engine::display::Text> name;
  };

  explicit reportplayerClass(const ReportParams& params);
  void playersList();
  void show() {}
  void hide() { destroy(); }
  void destroy();

  bool open() const { return _group.exists(); }
  std::shared_ptr<engine::display::Group> group() const { return _group.lock(); }
  const nlohmann::json& playersDetails() const { return playersDetails_; }
  const std::vector<Tile>& tiles() const { return tiles_; }
  const std::optional<std::string>& selectedUid() const { return selectedUid_; }
  bool submitUsable() const;
  std::shared_ptr<engine::input::TextField> detailsBox() const { return detailsBox_; }

  // Touches the screens make.
  void pick(std::size_t tile);
  void toggle(int reason);
  void submit();

 private:
  void updateSubmit();

  engine::display::Ref<engine::display::Group> _group, submit_, cancel_;
  engine::display::Ref<engine::display::DisplayObject> submitCover_, placeholder_;
  std::array<engine::display::Ref<engine::display::DisplayObject>, 2> ticks_;
  nlohmann::json playersDetails_ = nlohmann::json::array();
  std::shared_ptr<nlohmann::json> reportedList_;
  std::vector<Tile> tiles_;
  std::optional<std::string> selectedUid_;
  bool flags_[2] = {false, false};
  std::optional<std::string> details_;
  std::shared_ptr<engine::input::TextField> detailsBox_;
  std::function<void()> _spinnerObj;
  std::function<void()> onReported_;
  engine::Liveness life_;  // last: callbacks made by the popup end before its members
};

// Module of REPORT_PLAYER_CLASS: keeps the live popup.
class reportplayerModule : public ScreenModule {
 public:
  static constexpr ScreenKey kKey{"REPORT_PLAYER_CLASS"};
  static constexpr const char* kPath = "scripts/class/reportplayerClass";
  reportplayerModule();
  static reportplayerModule& get();

  // The live popup unchanged, or a new one made live.
  std::shared_ptr<reportplayerClass> create(const ReportParams& params);
  std::shared_ptr<reportplayerClass> getInstance() const { return live_; }
  void destroyLive();
  void clear(const reportplayerClass* popup) {
    if (live_.get() == popup) live_.reset();
  }

 private:
  std::shared_ptr<reportplayerClass> live_;
};

}  // namespace client
