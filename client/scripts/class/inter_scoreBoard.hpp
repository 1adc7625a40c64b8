#pragma once

#include <array>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include <engine/core/Liveness.hpp>
#include <engine/core/Timers.hpp>
#include <engine/display/Display.hpp>

#include "scripts/Module.hpp"
#include "scripts/class/resultsHost.hpp"
#include "scripts/network/NetworkPorts.hpp"

namespace client {

// The five phrase sets of the appreciations, chosen by the push's `exp`.
inline constexpr std::array<std::array<const char*, 6>, 5> appreciationPhrases = {{
    {"Good try mate", "That was close", "Good luck next time", "Oops!", "Hard luck",
     "Don't give up"},
    {"Greetings", "Good Day", "Howdy", "Nice to meet you", "Lets have fun", "How are you"},
    {"Wow", "That's Incredible", "The drawing was so good", "Exceptional art", "Nice drawing",
     "Great job"},
    {"Amazing guess", "That was very prompt", "Marvellous", "Good guess", "That's a great guess",
     "Cheers mate"},
    {"Yo! Thats awesome", "Congratulations pal", "Tremendous performance",
     "Hard fought victory mate", "I am happy for you", "Good game, well played"},
}};

// The set (1 to 5) an appreciation draws from; absent or out-of-range values take set 1.
int appreciationSet(const nlohmann::json& expVal);

struct BoardParams {
  nlohmann::json newScore = nlohmann::json::array();
  nlohmann::json previousScore = nlohmann::json::array();
  bool showReward = false;
  nlohmann::json guesser;
  nlohmann::json drawer;
  bool ShowSwapWord = false;
};

// The between-turn and final score board: reveals the previous standings, counts up to the new
// ones and re-ranks, carries the countdown and the appreciations.
class inter_scoreBoard : public Module, public InterScoreBoardScreen {
 public:
  static constexpr double kRowHeight = 250;
  static constexpr double kRevealStepMs = 50;
  static constexpr double kRevealFadeMs = 150;
  static constexpr double kPulseAtMs = 1000;
  static constexpr double kPulseMs = 200;
  static constexpr double kCountStepMs = 50;
  static constexpr int kCountSteps = 15;
  static constexpr double kSettleMs = 2000;
  static constexpr double kSlideMs = 250;
  static constexpr double kRetryMs = 250;
  static constexpr double kBubbleHoldMs = 3000;
  static constexpr double kBubbleFadeMs = 300;
  static constexpr std::size_t kMaxRows = 6;

  struct Row {
    std::string uid;
    std::string playerName;
    int rank = 0;
    double scoreVal = 0;
    bool appreciated = false;
    engine::display::Ref<engine::display::Group> group;
    engine::display::Ref<engine::display::Text> score, incrementalScoreVal, index;
    engine::display::Ref<engine::display::DisplayObject> playerFrame, rewardframe;
    engine::display::Ref<engine::display::Group> appreciaion, friendRequest;
    engine::display::Ref<engine::display::DisplayObject> friendRequestSent;
    // The bubble: its own group above every row, so it draws over the neighbours.
    engine::display::Ref<engine::display::Group> bubble;
    engine::display::Ref<engine::display::Rect> myRoundedRect;
    engine::display::Ref<engine::display::DisplayObject> arrow;
    engine::display::Ref<engine::display::Text> appreciationindex, appreciationname;
    engine::TimerHandle countTimer;
  };

  explicit inter_scoreBoard(BoardParams params);

  // Draws the board and starts its reveal.
  void create(const std::optional<std::string>& drawerName);
  void doSwapTransitionOfPlayer();
  void setCountDownText(const nlohmann::json& timer, const nlohmann::json& dispTime,
                        const nlohmann::json& drawerUid) override;
  void appreciationPopUP(const nlohmann::json& event) override;
  void removeSelf() override;

  bool open() const { return open_; }
  const std::vector<Row>& rows() const { return _AllGroup; }
  std::shared_ptr<engine::display::Group> group() const { return group_.lock(); }
  std::shared_ptr<engine::display::Text> countdownText() const { return _GameendsinText.lock(); }
  bool hasChooserLine() const { return chooserName.exists(); }
  bool bubbleOnShow(const std::string& sender) const { return _appreciationGroups.count(sender); }
  // The working list of the re-rank (the new standings with the tie move applied).
  static nlohmann::json rankedList(const nlohmann::json& newScore, const std::string& ownUid);

 private:
  void buildRow(const nlohmann::json& entry, std::size_t position, double top);
  void reveal();
  void countUp(Row& row, double from, double to);
  void settle(const nlohmann::json& working);
  void showBubble(Row& sender, const std::string& phrase, const std::string& name);
  Row* rowOf(const std::string& uid);
  engine::TimerHandle after(double ms, std::function<void(inter_scoreBoard&)> fn,
                            int iterations = 1);

  nlohmann::json _newScore, _previousScore;
  bool _NeedshowReward = false;
  std::string _guesser, _drawer;
  bool _ShowSwapWord = false;
  std::vector<Row> _AllGroup;
  std::map<std::string, engine::display::Ref<engine::display::Group>> _appreciationGroups;
  engine::display::Ref<engine::display::Group> group_;
  engine::display::Ref<engine::display::Text> _GameendsinText;
  engine::display::Ref<engine::display::DisplayObject> caption_;
  engine::display::Ref<engine::display::Group> chooserLine_;
  engine::display::Ref<engine::display::Text> chooserName, chooserWords, GameendsinTextChooser;
  std::vector<engine::TimerHandle> timers_;
  bool open_ = true;
  engine::Liveness life_;  // last: callbacks made by the board end before its members
};

// Module of INTER_SCORE_BOARD: keeps the one live board.
class inter_scoreBoardModule : public ScreenModule, public InterScoreBoardModule {
 public:
  static constexpr const char* kPath = "scripts/class/inter_scoreBoard";
  inter_scoreBoardModule();

  static inter_scoreBoardModule& get();
  // Records the analytics event, closes the report and score popups, and answers the open
  // board, or a new one made live (not drawn yet).
  std::shared_ptr<inter_scoreBoard> new_(const BoardParams& params);
  std::shared_ptr<InterScoreBoardScreen> getInstance() override { return live(); }
  std::shared_ptr<inter_scoreBoard> live() const { return live_; }
  void clear(const inter_scoreBoard* board) {
    if (live_.get() == board) live_.reset();
  }

 private:
  std::shared_ptr<inter_scoreBoard> live_;
};

// The game screen's createInterScoreBoard: when no board is open, opens one from the game's
// standings and state ({showReward, ShowSwapWord, drawerName}).
void openInterScoreBoard(ResultsGame& game, const nlohmann::json& options);

}  // namespace client
