#pragma once

#include <engine/core/Timers.hpp>
#include <engine/display/DisplayObject.hpp>
#include <engine/input/TextField.hpp>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "scripts/Module.hpp"
#include "scripts/RegistryKey.hpp"
#include "scripts/class/spinnerClass.hpp"
#include "scripts/network/PhotonCallbackHelper.hpp"
#include "scripts/scenes/ScenePorts.hpp"

namespace client {

// How a typed user name fares against the on-screen rules.
struct UserNameVerdict {
  enum class Message { None, Length, Characters };
  bool acceptable = false;
  Message message = Message::None;  // what the line under the field says (None: hidden)
};

// The user-name rules: lengths count characters (not bytes), only a-z, A-Z, 0-9 and . - _.
namespace username_rules {
inline constexpr std::size_t kMin = 4;
inline constexpr std::size_t kMax = 16;
std::size_t characters(const std::string& utf8);
bool allAllowed(const std::string& text);
// The first `count` characters, never splitting one.
std::string cut(const std::string& utf8, std::size_t count);
UserNameVerdict judge(const std::string& name);
}  // namespace username_rules

// The account popup: the user-name step and the way to the main menu.
class loginClass : public Module,
                   public LoginClassScreen,
                   public std::enable_shared_from_this<loginClass> {
 public:
  static constexpr const char* kTaken =
      "Username already exists! Please\n         try a different name.";
  static constexpr const char* kCharacters =
      "                 Only  a-z,  0-9  and      \nspecial characters  .  -  _   are allowed ";
  static constexpr const char* kLength = " Username should be of length 4 to 16 characters ";
  // A check the server never answers gives the OK button back after this long.
  static constexpr double kUsernameReplyTimeoutMs = 15000;

  explicit loginClass(const LoginCreateOptions& options);
  ~loginClass() override;
  // Draws the popup for its host; run once, right after it was made.
  void build();

  void chooseUserName(const nlohmann::json& params) override;
  void chooseUserName(const nlohmann::json& params, std::function<void()> done);
  void _fetchDetailsandGotoMainMenu();
  void _gotoMainMenuScene();
  void removeLogin();
  void removeAll();

  // ---- link panel and link flows (loginClassLink.cpp)
  // options: {fb}; the function is not used.
  void loginPageFromEndGame(const nlohmann::json& options, std::function<void()> unused = nullptr);
  void pomeloCallBacks();
  void fbExecution();
  void googleExecution();
  void loginPopUp();
  void loginPage();

  // A provider that never answers, or a server reply that never comes, ends the flow in its
  // failure path after these.
  static constexpr double kProviderAnswerTimeoutMs = 120000;
  static constexpr double kServerReplyTimeoutMs = 20000;
  // The Facebook retry and the re-enable timer.
  static constexpr double kFacebookRetryMs = 5000;
  // Development setting: the fixed code the Facebook flow sends in the simulator.
  static constexpr const char* kSimulatorFacebookCodeSetting = "simulatorFacebookCode";

  // The panel's link buttons (of the panel built last), and whether they take a release.
  static std::shared_ptr<engine::display::Group> fbLinkButton();
  static std::shared_ptr<engine::display::Group> googleLinkButton();
  static bool fbLinkButtonEnabled();
  static bool googleLinkButtonEnabled();
  // The listener set of a pending sign-in, while this popup holds one.
  const NetListenerSet& pendingListeners() const { return pendingSet_; }
  // The buttons of the host kind "backGroundClass" (Google, Facebook) and of the first-run page
  // (Facebook, Google, guest).
  std::vector<std::shared_ptr<engine::display::Group>> popupButtons() const;
  std::vector<std::shared_ptr<engine::display::Group>> pageButtons() const;

  // ---- progress conflict (loginClassConflict.cpp)
  // conflict: {uid, sK, previousLevel, currentLevel}
  void loadPreviousLevel(const nlohmann::json& conflict);
  void loginPopOne(const std::string& uid, double previousLevel, const nlohmann::json& conflict);
  void removePopOne();
  void removeLoadPreviousLevel();

  // The copy of the device's progress and the account switch each give up after this long: the
  // conflict dialog comes back with a message and nothing is stored.
  static constexpr double kProgressCopyTimeoutMs = 15000;
  static constexpr double kAccountSwitchTimeoutMs = 15000;
  static constexpr const char* kCopyFailed =
      "Your progress could not be copied.\nPlease try again.";
  static constexpr const char* kSwitchFailed =
      "Could not switch to your account.\nPlease try again.";
  std::shared_ptr<engine::input::TextField> confirmField() const { return confirmField_; }
  // The failure line under the conflict dialog, or null when none is shown.
  std::shared_ptr<engine::display::Text> conflictMessage() const;

  std::shared_ptr<engine::display::Group> group() const { return _group.lock(); }
  std::shared_ptr<engine::input::TextField> userNameField() const { return field_; }
  std::shared_ptr<engine::display::Text> userNameMessage() const { return message_.lock(); }
  std::shared_ptr<engine::display::DisplayObject> okCover() const { return cover_.lock(); }
  std::shared_ptr<engine::display::DisplayObject> okButton() const { return okBtn_.lock(); }
  std::shared_ptr<engine::display::Group> userNamePanel() const { return panel_.lock(); }
  bool userNameAcceptable() const { return acceptable_; }
  const std::string& userName() const { return name_; }

  engine::display::Ref<engine::display::Group> _group;
  engine::display::Ref<engine::display::Group> _loginGroupForEndGame;
  engine::display::Ref<engine::display::Group> _userNameBtnGroup;
  engine::display::Ref<engine::display::Group> loadPreviousGrp;
  engine::display::Ref<engine::display::Group> _loginPopOneGrp;
  engine::display::Ref<engine::display::Group> _loginGroupForPopup;
  engine::display::Ref<engine::display::Group> _loginBtnGroup;
  engine::display::Ref<engine::display::DisplayObject> popUpBase;
  std::shared_ptr<spinnerClass> _spinnerObj;
  bool fbPressed = false, googlePressed = false;
  std::string extraBold;
  std::string msgToDisplay;
  std::string callingFrom;

 private:
  void onField(const engine::input::TextFieldEvent& e);
  void judgeAndShow(const std::string& text);
  void show(const UserNameVerdict& v);
  void movePanel(bool up);
  void pressOk();
  void removeSpinner();

  LoginCreateOptions options_;
  std::function<void()> cb_;
  std::shared_ptr<engine::input::TextField> field_;
  engine::display::Ref<engine::display::Text> message_;
  engine::display::Ref<engine::display::DisplayObject> cover_, okBtn_;
  engine::display::Ref<engine::display::Group> panel_;
  std::string name_, uid_;
  bool acceptable_ = false;
  std::uint64_t attempt_ = 0;
  std::optional<engine::TimerHandle> replyTimer_;
  std::function<void()> onChosen_;

  // ---- link panel and link flows: private state
 public:
  // Which entry ran the flow: the link panel, the "backGroundClass" host's panel or the first-run
  // page; each differs a little in events, buttons and what it touches.
  enum class LinkVariant { Panel, Popup, Page };
  struct LinkButton {
    std::weak_ptr<engine::display::Group> view;
    std::shared_ptr<bool> enabled = std::make_shared<bool>(true);
  };

 private:
  void runFacebook(LinkVariant variant);
  void runGoogle(LinkVariant variant);
  void askFacebook(std::uint64_t run);
  void facebookSignedIn(std::uint64_t run, nlohmann::json code);
  void facebookFailed(std::uint64_t run);
  void googleSignedIn(std::uint64_t run, nlohmann::json code);
  void googleFailed(std::uint64_t run);
  void handleReply(std::uint64_t run, bool facebook, const nlohmann::json& reply);
  void switchAccount(std::uint64_t run, const std::string& uid, const std::string& key,
                     const char* loginType, std::function<void()> next);
  void linkFailed(std::uint64_t run, const std::string& why);
  void guard(std::uint64_t run, double ms, std::function<void()> onTimeout);
  void stopLinkTimers();
  void setLinkButtons(bool enabled);
  void restoreListeners();
  void newFullSpinner();
  nlohmann::json completeCode(nlohmann::json code) const;
  LinkButton makeButton(engine::display::Group& parent, const char* up, const char* down, double x,
                        double y, std::function<void()> onRelease);

  LinkVariant linkVariant_ = LinkVariant::Panel;
  std::uint64_t linkRun_ = 0;  // the flow attempt whose answers count
  bool linkWaiting_ = false;   // a flow waits for its provider or the server
  bool fbRetry_ = true;        // one Facebook retry per panel (or page)
  NetListenerSet pendingSet_;
  std::optional<engine::TimerHandle> linkGuard_, reenableTimer_, retryTimer_, pageTimer_;
  std::vector<LinkButton> popupButtons_, pageButtons_;
  engine::display::Ref<engine::display::DisplayObject> popupFrame_;

  // ---- progress conflict: private state
  void pressLoadNew();
  void pressConfirmOk();
  // updateUID with the linked account; stores it and goes on once answered.
  void switchToLinked();
  // Puts the conflict dialog back (when gone) with a message; nothing is stored.
  void conflictFailed(const char* message);
  // The time-out of the pending copy or switch; an answer or a later attempt voids it.
  void armConflictTimer(double ms, const char* what, const char* message);
  void replaceSpinner();

  nlohmann::json conflict_;  // {uid, sK, previousLevel, currentLevel}; sK is never logged
  std::string conflictGuid_;
  std::string confirmText_;
  std::shared_ptr<engine::input::TextField> confirmField_;
  engine::display::Ref<engine::display::Text> conflictMessage_;
  std::uint64_t conflictRun_ = 0;  // answers and time-outs of an earlier attempt do nothing
};

// Module of LOGIN_CLASS: builds the popup and remembers the live one.
class loginClassModule : public ScreenModule, public LoginClassModule {
 public:
  static constexpr const char* kPath = "scripts/class/loginClass";
  static constexpr client::ScreenKey kKey{"LOGIN_CLASS"};
  loginClassModule();
  std::shared_ptr<LoginClassScreen> create(const LoginCreateOptions& options) override;
  // The live popup, or null once it was torn down.
  static std::shared_ptr<loginClass> getInstance();
};

}  // namespace client
