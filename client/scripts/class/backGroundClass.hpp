#pragma once

#include <array>
#include <engine/core/Timers.hpp>
#include <engine/display/ScrollView.hpp>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "scripts/Module.hpp"
#include "scripts/class/menuParts.hpp"
#include "scripts/network/NetworkPorts.hpp"
#include "scripts/scenes/ScenePorts.hpp"

namespace client {

class progress_bar;

// The level map behind the main menu: a scroll view of ten path tiles with 50 level slots, the
// player's marker, friends' markers, completed marks and 20 chests, the task panel of the
// current level and the level-up walk. One live map per run.
class backGroundClass : public Module,
                        public LevelMapScreen,
                        public BackGroundScreen,
                        public std::enable_shared_from_this<backGroundClass> {
 public:
  static constexpr const char* kPath = "scripts/class/backGroundClass";
  static constexpr const char* kKey = "BACKGROUND_CLASS";
  static constexpr double kRedrawDelayMs = 1000;
  static constexpr double kRequestDelayMs = 500;
  static constexpr double kWalkDelayMs = 2500;
  static constexpr double kLevelUpDelayMs = 1500;
  static constexpr double kCallbackDelayMs = 700;
  static constexpr double kWalkMs = 2000;
  static constexpr double kChestOpenMs = 2500;
  static constexpr double kNameTagMs = 100;

  // params: fromLoadingScene, fromEndGame.
  static std::shared_ptr<backGroundClass> create(
      const std::shared_ptr<engine::display::Group>& group, const nlohmann::json& params);
  static std::shared_ptr<backGroundClass> getInstace();

  backGroundClass();

  void moveToCurrentLevel();
  void currentLevelSlot(std::optional<int> level = std::nullopt);
  void completedLevel(engine::display::Group& group);
  void nonOpenedTreasure();
  void openedTreaure();
  void removeGroup() override;
  void skipBtn_setEnabled(bool enabled) override;

  // Level progress.
  void moveFrame(int shownLevel, const nlohmann::json& reply);
  void updateLevel() override { updateLevel(nullptr); }
  void updateLevel(std::function<void()> cb);
  void showTransition(int from, int to, std::function<void()> then);

  // The return button follows the scroll position (levels more than 3 away show it).
  static std::optional<bool> returnButtonHidden(int currentLevel, double scrollY);
  // Friends on the map: level -> friend records in list order; bad levels are left off.
  static std::map<int, std::vector<nlohmann::json>> friendsByLevel(const nlohmann::json& friends);
  // Done, target and percent of the task panel, first match of the table; nothing when the
  // reply cannot fill the panel.
  struct Progress {
    double done, target, percent;
  };
  static std::optional<Progress> progressFor(int shownLevel, const nlohmann::json& reply,
                                             double storedCompleted, double storedTarget);
  // The chest a walk to `to` opens: its number, or nothing when none is due.
  static std::optional<int> chestDue(int to, int openedCount);

  // Fields other screens and tests read.
  std::shared_ptr<engine::display::Group> _group;
  std::shared_ptr<engine::display::Group> _levelGroup, profileGroup, levelNumberGroup,
      levelBaseGRoup, progressBarGroup;
  std::shared_ptr<engine::display::ScrollView> scrollView;
  std::shared_ptr<menu::ImageButton> returnButton, skipBtn;
  std::array<std::shared_ptr<engine::display::DisplayObject>, 20> treasureDetailsFrame{};
  std::shared_ptr<progress_bar> _levelProgressBar;
  std::shared_ptr<engine::display::Text> _levelProgressBarText;
  double _levelProgressBarX = 0, _levelProgressBarY = 0;
  std::optional<int> _currentlvl;
  bool _fromLoadingScene = false, _fromEndGame = false;
  double scrolY = 0;
  std::string extraBold;
  int createdLevel = 1;
  int drawnLevel = 1;  // the level the layer was last drawn for (at most 50)
  engine::TimerHandle _timerID1, _timerID2, _timerID3;

 private:
  void build(const std::shared_ptr<engine::display::Group>& parent, const nlohmann::json& params);
  // Building the map, in order.
  double readSettings(const nlohmann::json& params);  // answers the return button's top
  void buildScrollView();
  void drawPathTiles();
  void drawOpenSlots();
  void buildReturnButton(double returnTop);
  // Drawing the current level's layer, in order.
  void requestLevelFrame(int level);
  void resetLevelLayer();
  void drawCurrentSlot(int level);
  void onScroll(const engine::display::ScrollEvent& e);
  void drawTaskPanel(int level);
  void drawPlayerMarker(int level);
  void drawFriends(int level);
  void drawPicture(engine::display::Group& parent, const nlohmann::json& who, double x, double y,
                   double w, double h, const std::string& fileName, const std::string& id);
  engine::TimerHandle later(double ms, std::function<void(backGroundClass&)> fn);
  void cancel(engine::TimerHandle& slot);
  void walkTo(double x, double y);
  void walkToLevel(int from, int to, std::function<void(backGroundClass&)> then);
  void requestLevel(std::function<void()> cb);
  void onLevelReply(const nlohmann::json& reply, std::function<void()> cb);
  void afterWalk(int previous, int server, std::function<void()> cb);
  void finishUpdate(std::function<void()> cb);
  double slotX(int level) const;
  double slotY(int level) const;
  bool live() const;

  std::vector<std::shared_ptr<engine::display::DisplayObject>> tiles_, slots_;
  std::shared_ptr<engine::display::Group> completedGroup_, chestGroup_, openChestGroup_;
  std::vector<engine::TimerHandle> nameTagTimers_;
  double topFraction_ = 0.5;
  bool removed_ = false;
};

// The two faces of the screen module: the scene builds and tears the map down, the rest of the
// game finds the live map by its type. Each face answers its own getInstace().
struct backGroundScenePort : LevelMapModule {
  std::shared_ptr<LevelMapScreen> create(const SceneGroup& group,
                                         const nlohmann::json& options) override;
  std::shared_ptr<LevelMapScreen> getInstace() override;
};
struct backGroundNetPort : BackGroundModule {
  std::shared_ptr<BackGroundScreen> getInstace() override;
};

// The screen module BACKGROUND_CLASS.
class backGroundModule : public ScreenModule, public backGroundScenePort, public backGroundNetPort {
 public:
  backGroundModule();
};

}  // namespace client
