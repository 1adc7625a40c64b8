#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include <engine/core/Liveness.hpp>
#include <engine/display/Display.hpp>

#include "scripts/Module.hpp"
#include "scripts/RegistryKey.hpp"
#include "scripts/class/resultsHost.hpp"

namespace client {

struct ScorePopupParams {
  std::shared_ptr<engine::display::Group> group;
  // The game's gamePlayer list and reported list; shared with the game and the report popup.
  std::shared_ptr<nlohmann::json> playerslist;
  std::shared_ptr<nlohmann::json> reportedList;
  nlohmann::json scores = nlohmann::json::array();
};

// The in-game score popup: the game's players with their scores, with block, friend request,
// report, leave and close.
class scoreboardClass : public Module {
 public:
  static constexpr const char* kAtlas = "scoreboard";
  static constexpr double kRowHeight = 190;
  static constexpr std::size_t kNameBytes = 9;

  struct Row {
    std::string uid;
    engine::display::Ref<engine::display::Group> group, block, friendRequest;
    engine::display::Ref<engine::display::DisplayObject> blocksent, friendrequestsent;
    engine::display::Ref<engine::display::Text> name, score;
  };

  explicit scoreboardClass(const ScorePopupParams& params);
  void CreatePlayerList();
  void destroy();

  bool open() const { return _group.exists(); }
  std::shared_ptr<engine::display::Group> group() const { return _group.lock(); }
  const std::vector<Row>& rows() const { return rows_; }

 private:
  void block(std::size_t slot);
  void friendRequest(std::size_t slot);
  void report();
  void leave();

  engine::display::Ref<engine::display::Group> _group, _playerListGroup;
  engine::display::Ref<engine::display::DisplayObject> _scoreboard_popup_base;
  std::shared_ptr<nlohmann::json> _playerslist, _reportedList;
  std::vector<Row> rows_;
  std::function<void()> _spinnerObj;
  engine::Liveness life_;  // last: callbacks made by the popup end before its members
};

// Module of SCORE_BOARD_CLASS: keeps the live popup.
class scoreboardModule : public ScreenModule {
 public:
  static constexpr ScreenKey kKey{"SCORE_BOARD_CLASS"};
  static constexpr const char* kPath = "scripts/class/scoreboardClass";
  scoreboardModule();
  static scoreboardModule& get();

  // Builds the popup (scores written into the records) and makes it live; an earlier popup is
  // closed first.
  std::shared_ptr<scoreboardClass> create(const ScorePopupParams& params);
  std::shared_ptr<scoreboardClass> getInstace() const { return live_; }
  void destroyLive();
  void clear(const scoreboardClass* popup) {
    if (live_.get() == popup) live_.reset();
  }

 private:
  std::shared_ptr<scoreboardClass> live_;
};

// The game screen's score button: the popup over `group` with the running game's lists.
void openScorePopup(ResultsGame& game, const std::shared_ptr<engine::display::Group>& group);

}  // namespace client
