#pragma once

#include <array>
#include <concepts>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include <engine/display/DisplayObject.hpp>

#include "scripts/class/popupHostPorts.hpp"

namespace engine {
class Runtime;
}

namespace client {

// A function handed to a dialog: most take nothing, the start-party Yes takes the tick box.
class DialogFn {
 public:
  DialogFn() = default;
  DialogFn(std::nullptr_t) {}  // NOLINT
  template <class F>
  requires std::invocable<F&> DialogFn(F f)  // NOLINT: implicit by design
      : fn_(std::make_shared<std::function<void(bool)>>(
            [f = std::move(f)](bool) mutable { f(); })) {}
  template <class F>
  requires(!std::invocable<F&> && std::invocable<F&, bool>) DialogFn(F f)  // NOLINT
      : fn_(std::make_shared<std::function<void(bool)>>(std::move(f))) {}

  explicit operator bool() const { return static_cast<bool>(fn_); }
  void operator()(bool flag = false) const {
    if (fn_) (*fn_)(flag);
  }

 private:
  std::shared_ptr<std::function<void(bool)>> fn_;
};

// The options a caller passes to createPopUp: the record of flags, texts and numbers, plus the
// functions a record cannot carry.
struct popUpOptions {
  nlohmann::json record = nlohmann::json::object();
  DialogFn yesFun, noFun, okFun, callBack;

  popUpOptions() = default;
  popUpOptions(nlohmann::json r) : record(std::move(r)) {}  // NOLINT

  // Only the boolean true counts as set.
  bool flag(const char* key) const;
  std::optional<std::string> text(const char* key) const;
  std::optional<double> number(const char* key) const;
};

enum class PopupBuilder {
  None,
  createSkipLevelPopUp,
  createOutOfLifesPopUp,
  QuitPopUP,
  partyInvite,
  startPartyPopup,
  purchasePopup,
  okpopup,
  popup_setting,
  rateUs,
  loginPopUp,
  createPopUpSystem,
};

// The builder a request picks (None when no row matches) and its name.
PopupBuilder selectBuilder(std::string_view kind, const popUpOptions& options);
const char* builderName(PopupBuilder builder);

// The dialog factory: one dialog at a time, above every scene, over a dimmer that swallows
// every touch. State lives for the run (one object per runtime).
class popupuiClass {
 public:
  // One row per dialog: the order in which a request picks it is the first row whose kind
  // matches and whose condition holds (any of its flags; no flags: always).
  struct BuilderRow {
    const char* kind;
    std::array<const char*, 3> flags;
    PopupBuilder builder;
    const char* name;
    void (popupuiClass::*build)(const popUpOptions&);
  };
  static const std::array<BuilderRow, 11> kBuilderTable;

  static constexpr double kRefillAllCount = 5;  // the default maximum of lives

  explicit popupuiClass(engine::Runtime& runtime);
  ~popupuiClass();
  popupuiClass(const popupuiClass&) = delete;
  popupuiClass& operator=(const popupuiClass&) = delete;

  // The factory once any createPopUp has run, else null.
  static popupuiClass* getInstace();
  static void createPopUp(const std::string& kind, const popUpOptions& options = {});
  static void setHost(PopupHost host);
  static PopupHost& host();

  void destroy();
  void changeText(const std::string& text);
  // The block and unfriend confirmations, also before any createPopUp has run.
  static void friendConfirmFor(const nlohmann::json& player, bool block);
  void blockFriendPopUp(const nlohmann::json& player);
  void unFriendPopUp(const nlohmann::json& player);
  void blockedPlayersPopup(const std::shared_ptr<engine::display::Group>& group);

  // The dialog on screen (null when none) and its main text.
  std::shared_ptr<engine::display::Group> group() const { return popUpGrp.lock(); }
  std::shared_ptr<engine::display::Text> textObject() const;
  const std::string& texture_Name() const { return texture_Name_; }
  PopupBuilder lastBuilder() const { return lastBuilder_; }

 private:
  using GroupRef = engine::display::Ref<engine::display::Group>;
  struct DotCycle;

  void create(const std::string& kind, const popUpOptions& options);
  std::shared_ptr<engine::display::Group> newDialogGroup();
  // Closes the dialog a step belongs to, and only that one.
  void closeOwn(const GroupRef& own);
  bool isCurrent(const GroupRef& own) const;
  void showMessage(const nlohmann::json& options, DialogFn okFun);

  void createSkipLevelPopUp(const popUpOptions& o);
  void createOutOfLifesPopUp(const popUpOptions& o);
  void QuitPopUP(const popUpOptions& o);
  void partyInvite(const popUpOptions& o);
  void startPartyPopup(const popUpOptions& o);
  void purchasePopup(const popUpOptions& o);
  void okpopup(const popUpOptions& o);
  void popup_setting(const popUpOptions& o);
  void rateUs(const popUpOptions& o);
  void loginPopUp(const popUpOptions& o);
  void createPopUpSystem(const popUpOptions& o);
  void friendConfirm(const nlohmann::json& player, bool block);
  void refillWithCoins(const GroupRef& own, const std::string& id, int lives,
                       const std::string& msgg);
  void startDots(const std::shared_ptr<engine::display::Text>& text);

  engine::Runtime& runtime_;
  bool current_ = false;
  std::weak_ptr<engine::display::Group> popUpGrp;
  engine::display::Ref<engine::display::Text> textobj;
  std::shared_ptr<DotCycle> dots_;
  std::string texture_Name_;
  PopupBuilder lastBuilder_ = PopupBuilder::None;
  std::function<void()> _spinnerObj;
  engine::display::Ref<engine::display::Group> blockedPlayerGrp;
  PopupHost host_;
};

}  // namespace client
