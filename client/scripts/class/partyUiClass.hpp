#pragma once

#include <engine/core/Timers.hpp>
#include <engine/display/DisplayObject.hpp>
#include <engine/input/TextField.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "scripts/Module.hpp"
#include "scripts/class/bottomPanel.hpp"
#include "scripts/class/chatBubbles.hpp"
#include "scripts/class/chatText.hpp"
#include "scripts/class/socialParts.hpp"
#include "scripts/network/NetworkPorts.hpp"

namespace client {

// The party screen: the player's own header, six slots for the other members (an add-more
// button in each empty one), leaving the party, and the party chat; one of the main menu's
// bottom panels. It reads the party object and changes it only through its operations.
class partyUiClass : public Module,
                     public PartyPanel,
                     public PartyUiScreen,
                     public std::enable_shared_from_this<partyUiClass> {
 public:
  static constexpr int kSlots = 6;
  static constexpr std::size_t kTitleBytes = 9;
  static constexpr std::size_t kSlotNameBytes = 9;
  // How often the field waits for a dialog opened over it to close.
  static constexpr double kDialogWatchMs = 100;
  static constexpr const char* kTitleSuffix = "'s  party";
  static constexpr const char* kInvitePrompt = "Invite and play with your Friends now!";
  static constexpr const char* kLeaveMsg = "Are you sure you want to leave the party?";
  static constexpr const char* kLeftNotice = " has left the party!";
  static constexpr const char* kChatLoginMsg = "YOU MUST BE LOGGED IN TO CHAT WITH OTHER PLAYERS";
  static constexpr const char* kAddLoginMsg = "YOU MUST BE LOGGED IN TO ADD FRIENDS";

  static std::shared_ptr<partyUiClass> getInstace();
  // Sets toMainmenu; null (and nothing built) while a screen is live.
  static std::shared_ptr<partyUiClass> create(const PanelGroup& group);
  ~partyUiClass() override;

  // PartyPanel (the main menu, the party object).
  void addFriendsBtn(const PanelGroup& group) override;
  void loadMesages() override;
  void positionOfGroup() override;
  void show() override;
  void transitionFromBottomtoTop() override;
  void destroy() override;
  void dropWithMenu() override;
  // PartyUiScreen (the push dispatcher).
  void createMessage(const nlohmann::json& message, bool live) override;

  void clearAll();
  void createTextfeild();
  void destroyChat();
  void msgScrollViewPosition();
  // The chats' 30-byte wrap.
  static std::optional<std::string> textWrap(const std::optional<std::string>& text,
                                             std::size_t width = chat_text::kWrapWidth) {
    return chat_text::textWrap(text, width);
  }
  void loginPerks();
  // The chat field around the add-friends popup (the popup shows it again when it closes).
  void hideTextField();
  void showTextField();

  // ---- what tests look at
  std::shared_ptr<engine::display::Group> group() const { return _group.lock(); }
  std::shared_ptr<engine::display::Group> slotGroup() const { return local_grp.lock(); }
  std::shared_ptr<engine::input::TextField> field() const { return textbox; }
  bool fieldVisible() const;
  const chat_text::HeldText& held() const { return messageToSend; }
  chat_bubbles::ChatConversation* conversation() const { return conversation_.get(); }
  std::shared_ptr<engine::display::Text> title() const { return title_.lock(); }
  std::shared_ptr<engine::display::Text> hint() const { return hint_.lock(); }
  std::shared_ptr<engine::display::Group> messageBox() const { return messageBox_.lock(); }
  std::shared_ptr<engine::display::Group> sendButton() const { return send_.lock(); }
  std::shared_ptr<engine::display::Group> exitButton() const { return exit_.lock(); }
  std::shared_ptr<engine::display::Group> closeButton() const { return close_.lock(); }
  std::shared_ptr<engine::display::Group> inviteButton() const { return fbInviteBtn.lock(); }
  std::shared_ptr<engine::display::Text> inviteText() const { return inviteText_.lock(); }
  std::shared_ptr<engine::display::Group> guestPanel() const { return perks_.lock(); }
  // Each slot position in order: the member's uid, or nothing for an add-more button.
  const std::vector<std::optional<std::string>>& slots() const { return slots_; }
  std::shared_ptr<engine::display::Group> slotButton(std::size_t i) const;
  bool closing() const { return closing_; }
  // Sends what the field holds, as the submit key does.
  void submit();

 private:
  partyUiClass() = default;
  void build(const PanelGroup& parent);
  void buildHeader(engine::display::Group& g);
  void buildMessageBox(engine::display::Group& g);
  void drawMember(engine::display::Group& cell, const nlohmann::json& member);
  void drawAddMore(engine::display::Group& cell, const PanelGroup& popupGroup);
  void addMore(const PanelGroup& popupGroup);
  void confirmExit();
  void onField(const engine::input::TextFieldEvent& e);
  void send();
  // While the field has the keyboard focus, touches above and below it drop the focus.
  void addFocusAreas();
  void removeFocusAreas();
  // Shows the field again once the dialog that is up now has closed.
  void showFieldAfterDialog();
  bool loggedIn() const;
  std::string ownUid() const;
  std::weak_ptr<const engine::Lifetime> owner() const;

  engine::display::Ref<engine::display::Group> _group;
  engine::display::Ref<engine::display::Group> party_group;
  engine::display::Ref<engine::display::Group> local_grp;
  engine::display::Ref<engine::display::Group> messageBox_;
  engine::display::Ref<engine::display::Group> perks_;
  engine::display::Ref<engine::display::Text> title_, hint_, inviteText_;
  engine::display::Ref<engine::display::Group> send_, exit_, close_, fbInviteBtn;
  std::vector<engine::display::Ref<engine::display::Group>> slotButtons_;
  std::vector<std::optional<std::string>> slots_;
  std::shared_ptr<engine::input::TextField> textbox;
  chat_text::HeldText messageToSend{""};
  std::unique_ptr<chat_bubbles::ChatConversation> conversation_;
  engine::TimerHandle dialogWatch_;
  social_parts::FocusAreas focus_;
  double top_ = 0;
  bool closing_ = false;
};

// The link's and the menu's views of the module both name their getter getInstace.
struct PartyUiLinkSide : PartyUiModule {
  std::shared_ptr<PartyUiScreen> getInstace() override { return partyUiClass::getInstace(); }
};
struct PartyUiMenuSide : BottomPanelModule<PartyPanel> {
  std::shared_ptr<PartyPanel> getInstace() override { return partyUiClass::getInstace(); }
  std::shared_ptr<PartyPanel> create(const PanelGroup& group) override {
    return partyUiClass::create(group);
  }
};

class partyUiClassModule : public ScreenModule, public PartyUiLinkSide, public PartyUiMenuSide {
 public:
  static constexpr const char* kPath = "scripts/class/partyUiClass";
  partyUiClassModule();
};

}  // namespace client
