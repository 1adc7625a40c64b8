/*
 * Declares the live screen of one game and the module that holds it. Turn calls build the word,
 * the help buttons and the guess field, while getters hand state to other screens. Display objects
 * are held almost entirely through weak pointers, so a getter that locks one can return null and
 * the caller has to check. The drawing canvas, toolbar, text field and JSON state are owned here,
 * and network replies and button presses reach the game through weak references so they cannot
 * keep it alive.
 */
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include <engine/display/DisplayObject.hpp>
#include <engine/input/TextField.hpp>

#include "scripts/Module.hpp"
#include "scripts/class/drawDispatch.hpp"
#include "scripts/class/resultsHost.hpp"
#include "scripts/network/NetworkPorts.hpp"

namespace client {

class drawClass;
class drawToolbar;
class gameClass;

// The in-game screen of one game, from the game-start push to the end-of-game push.
class gameClass : public Module,
                  public GameScreen,
                  public ResultsGame,
                  public std::enable_shared_from_this<gameClass> {
 public:
  static constexpr double kGuessedDelayMs = 500;
  static constexpr const char* kTypeHere = "TYPE HERE";

  // Construction leaves every group pointer empty until the screen is built. The object must be
  // owned by a shared_ptr, because the methods that wire up buttons and the guess field call
  // shared_from_this, which throws otherwise.
  gameClass() = default;
  ~gameClass() override;
  // `new`: builds the screen in group (the game scene's view).
  void build(const DisplayGroupRef& group, const nlohmann::json& params);

  // ---- Turn flow
  void removeWordButtons() override;
  void createText() override;
  void playerWhoGoingtoDraw(const nlohmann::json& body) override;
  void playerWhoGoingtoGuess(const nlohmann::json& body) override;
  void createButtons(bool isDrawer, const nlohmann::json& body);
  void GameStateData_setcurrentGuesser(const nlohmann::json& uid) override;
  void GameStateData_setcurrentDrawer(const nlohmann::json& uid) override;
  // Gives a reference into the live state: a caller sees later turn changes through it and must
  // not keep it longer than the game itself.
  const nlohmann::json& getGameStateData() const { return _gameState; }
  void setScore(const nlohmann::json& score) override;
  // Returns a copy, so a caller's edits never reach the game, unlike userDetails and
  // reportedPlayers, which share one array.
  nlohmann::json getScore() override { return _scoreDetails; }
  nlohmann::json getPreviousRoundScore() override { return _previousScoreDetails; }
  // Yields a null JSON value, not an error, while the state has no such key.
  nlohmann::json drawer() override { return stateField("drawer"); }
  nlohmann::json guesser() override { return stateField("guesser"); }
  void timer(const nlohmann::json& body) override;
  // A std::string argument matches this overload exactly, even though it would also convert to
  // JSON for the one below.
  void draw(const std::string& packed) override;
  void draw(const nlohmann::json& item);
  void clearAfterEveryRound() override;
  void chooseWord(const nlohmann::json& body) override;
  void waitTillSelect(const nlohmann::json& body) override;
  void createInterScoreBoard(const nlohmann::json& params) override;
  void gussedAnimation(const nlohmann::json& body) override;
  void disableDraw() override;
  void GameOver() override;
  void clearAll();
  std::optional<std::size_t> drawTableSize() override { return dispatch_.size(); }

  // ---- Guessing, hints and extra time (gameGuess.cpp)
  void createKeyBoard(const nlohmann::json& body);
  void setKeyBoardVisibility(bool show) override;
  void focusKeyboard() {}
  void guessed(const nlohmann::json& record) override;
  void pressHint();
  void pressExtend();

  // ---- Restore (gameRestore.cpp)
  void reconnection(const nlohmann::json& reply) override;
  void reconnectionHintPos(const nlohmann::json& params);
  void reconnectDrawData(const nlohmann::json& list);

  // ---- What the other screens and tests read
  std::shared_ptr<nlohmann::json> userDetails() override { return _userDetails; }
  std::shared_ptr<nlohmann::json> reportedPlayers() override { return _reportedPlayers; }
  int maxGameTime() const { return maxGameTime_; }
  bool picSave() const { return _picSave; }
  // An empty optional and an optional holding an empty list are different states; test for a value
  // before reading.
  const std::optional<std::vector<nlohmann::json>>& drawTable() const {
    return dispatch_._drawTable();
  }
  std::shared_ptr<drawClass> canvas() const { return _drawClass; }
  std::shared_ptr<drawToolbar> toolbar() const { return toolbar_; }
  // Holding the returned pointer keeps the object in memory but does not keep it on the screen.
  std::shared_ptr<engine::display::Group> mainGroup() const { return _mainGroup.lock(); }
  std::shared_ptr<engine::display::Group> group() const { return _group.lock(); }
  std::shared_ptr<engine::display::Group> subMainGroup() const { return _subMainGroup.lock(); }
  std::shared_ptr<engine::display::Group> swapGroup() const { return _swapGroup.lock(); }
  std::shared_ptr<engine::display::Text> wordText() const { return word_to_guess.lock(); }
  std::shared_ptr<engine::display::Text> countDownText() const { return _countDown.lock(); }
  std::shared_ptr<engine::display::Text> statusText() const { return _text.lock(); }
  std::shared_ptr<engine::display::DisplayObject> timeBar() const {
    return timer_progressBar.lock();
  }
  std::shared_ptr<engine::display::DisplayObject> topBar() const { return topbar.lock(); }
  std::shared_ptr<engine::input::TextField> textField() const { return _textField; }
  std::shared_ptr<engine::display::Text> placeholder() const { return _initMsgText.lock(); }
  std::shared_ptr<engine::display::Group> hintButton() const { return hintBtn.lock(); }
  std::shared_ptr<engine::display::Group> extendButton() const { return extendBtn_.lock(); }
  std::shared_ptr<engine::display::DisplayObject> hintCover() const {
    return greyScale_Hint.lock();
  }
  std::shared_ptr<engine::display::DisplayObject> extendCover() const {
    return greyScale_ExtendBtn.lock();
  }
  std::shared_ptr<engine::display::Text> freeHintText() const { return noOfFreeHintText.lock(); }
  std::shared_ptr<engine::display::Group> drawerAbsentNotice() const { return skipRound.lock(); }
  std::shared_ptr<engine::display::Text> drawerAbsentSeconds() const { return skipTimer.lock(); }
  // Newest line first, and not limited to the lines that fit the visible rows.
  const std::vector<std::string>& feed() const { return _textToDisplay; }
  // Keeps one entry per row in order, with null where a row's display object is gone.
  std::vector<std::shared_ptr<engine::display::Text>> feedRows() const;
  int hintCount() const { return count; }
  int hintLimit() const { return limit; }
  // One cell for each byte of the word, each two characters wide until a hint fills it; empty
  // until a guesser's word is built.
  const std::vector<std::string>& pattern() const { return arr; }
  const std::string& drawerName() const { return drawerName_; }

 private:
  void buildWord(bool isDrawer, const std::string& word);
  void buildExtendButton(bool isDrawer);
  void buildHintButton(bool isDrawer);
  void buildDrawerAbsentNotice();
  void placeGuessBand();
  void showHintCover();
  void coverHelps();
  void removeTurnHelps();
  void removeGuessField();
  void removeFeed();
  void onField(const engine::input::TextFieldEvent& e);
  void showWordPanelWithoutBoard();
  // The group of what shows between turns, made under the game's group on first use; null
  // once the game's group is gone.
  std::shared_ptr<engine::display::Group> ensureSwapGroup();
  std::string joinedPattern() const;
  void openScorePopup();

  int maxGameTime_ = 60;
  // The display tree owns these groups. Strong pointers here would keep removed groups in memory
  // and make the null checks in the build methods pass for a dead screen.
  std::weak_ptr<engine::display::Group> _mainGroup;
  std::weak_ptr<engine::display::Group> _group;
  std::weak_ptr<engine::display::Group> _subMainGroup;
  std::weak_ptr<engine::display::Group> _swapGroup;
  std::shared_ptr<drawClass> _drawClass;
  std::shared_ptr<drawToolbar> toolbar_;
  drawDispatch dispatch_;
  // The contains test must come first, because operator[] on a const JSON object with a missing
  // key is undefined behaviour. With {"drawer": "u1"}, "drawer" gives "u1" and "guesser" gives
  // null.
  nlohmann::json stateField(const char* key) const {
    return _gameState.contains(key) ? _gameState[key] : nlohmann::json();
  }
  std::shared_ptr<nlohmann::json> _userDetails =
      std::make_shared<nlohmann::json>(nlohmann::json::array());
  nlohmann::json _scoreDetails = nlohmann::json::array();
  nlohmann::json _previousScoreDetails = nlohmann::json::array();
  std::shared_ptr<nlohmann::json> _reportedPlayers =
      std::make_shared<nlohmann::json>(nlohmann::json::array());
  nlohmann::json _gameState = nlohmann::json::object();
  bool _picSave = false;
  std::string drawerName_;
  std::string turnWord_;  // the running turn's word, to tell a restored turn from a new one
  // Strong references, holding the hint and extend buttons among others. While an entry stays in
  // this list, hintBtn or extendBtn_ can still lock even if the button has left the screen.
  std::vector<std::shared_ptr<engine::display::DisplayObject>> _buttonsWhichComesAboveDrawScreen;
  std::weak_ptr<engine::display::DisplayObject> topbar, timer_progressBar;
  std::weak_ptr<engine::display::Text> word_to_guess, _countDown, _text;
  std::weak_ptr<engine::display::Group> skipRound;
  std::weak_ptr<engine::display::Text> skipTimer;

  // Guess field and feed.
  std::weak_ptr<engine::display::DisplayObject> _rectangle, touchCatcher_, keyboardBtn_;
  // The only strong member among the guess field's parts; the text object it edits is held weakly
  // in _textFieldView.
  std::shared_ptr<engine::input::TextField> _textField;
  std::weak_ptr<engine::display::Text> _textFieldView, _initMsgText, _initMsgCursor;
  // Grows by one at the front for each record passed to guessed, until removeFeed empties it.
  std::vector<std::string> _textToDisplay;
  // Owns the blink function, which refers to itself only weakly; resetting this pointer ends the
  // loop at the next step.
  std::shared_ptr<std::function<void()>> cursorBlink_;
  // The rows are created together and removed together, so a live first entry stands for all of
  // them.
  std::vector<std::weak_ptr<engine::display::Text>> _textObjectArray;

  // Hints and extra time.
  int count = 0;
  // Hints the current word allows, set from its length when the guesser's pattern is built.
  int limit = 0;
  std::vector<std::string> arr;
  std::uint64_t turnSerial_ = 0;  // a hint reply of an earlier turn finds another serial
  std::weak_ptr<engine::display::Group> hintBtn, extendBtn_;
  std::weak_ptr<engine::display::Text> noOfFreeHintText, noOfFreeExtendText;
  // Each grey cover has a separate price label, and the two must be shown together with the label
  // last so that it lies on top.
  std::weak_ptr<engine::display::DisplayObject> greyScale_Hint, greyScale_Hint_coins,
      greyScale_ExtendBtn, greyScale_Extend_coins;
  // Free extensions counted when the button was built. The press uses this number, so it acts on
  // the free or priced button the player actually sees.
  int freeExtendAtBuild_ = 0;
};

// The module (screen key GAME_CLASS): one live game screen.
class gameModule : public ScreenModule, public GameModule {
 public:
  static constexpr const char* kPath = "scripts/class/gameClass";
  gameModule();
  static gameModule* get();
  static std::shared_ptr<gameClass> live();

  // Null while no game is live.
  std::shared_ptr<GameScreen> getInstance() override { return live_; }
  std::shared_ptr<GameScreen> new_(DisplayGroupRef group, const nlohmann::json& params) override;
  void forget(const gameClass* game);

 private:
  // Strong reference that keeps the current game alive between calls, since callbacks hold it only
  // weakly.
  std::shared_ptr<gameClass> live_;
};

}  // namespace client
