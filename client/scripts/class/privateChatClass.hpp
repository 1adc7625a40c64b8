#pragma once

#include <engine/display/DisplayObject.hpp>
#include <engine/input/TextField.hpp>
#include <engine/transition/Transition.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "scripts/Module.hpp"
#include "scripts/class/bottomPanel.hpp"
#include "scripts/class/chatBubbles.hpp"
#include "scripts/class/chatText.hpp"
#include "scripts/class/socialParts.hpp"
#include "scripts/network/NetworkPorts.hpp"

namespace client {

// The screen the chat was opened from, as the chat reaches it: the chat is built by it, so it
// reaches back only through this.
class ChatOpener {
 public:
  virtual ~ChatOpener() = default;
  // The chat's close button closes both.
  virtual void closeWithChat() = 0;
  // The chat slid back: the opener shows again with its unread counts.
  virtual void backFromChat() = 0;
};

// The one-to-one chat with a friend, slid in from the left over the friends screen, inside
// its root group.
class privateChatClass : public Module,
                         public PrivateChatScreen,
                         public ChatPanel,
                         public std::enable_shared_from_this<privateChatClass> {
 public:
  static constexpr double kSlideMs = 300;

  static std::shared_ptr<privateChatClass> getInstace();
  // Sets tofriendClass, builds the panel hidden in `group` and makes it the live one.
  static std::shared_ptr<privateChatClass> create(
      const std::shared_ptr<engine::display::Group>& group, const nlohmann::json& userdata,
      std::weak_ptr<ChatOpener> opener = {});
  ~privateChatClass() override;

  // PrivateChatScreen (the push dispatcher).
  nlohmann::json friendUid() override { return friendUid_; }
  void removeMainGrp() override;
  void createMessage(const nlohmann::json& message, bool live) override;
  // ChatPanel (the main menu).
  void destroy() override;
  void dropWithMenu() override { removeMainGrp(); }
  void transitionFromRightToLeft() override;

  void positionOfGroup();
  void show();
  void transitionFromLeftToRight();
  void loadMesages();
  void hideTextFeild();
  void showTextFeild() override;
  // Shows the field for true, hides it otherwise.
  void setTextFieldVisiblility(bool visible) override;
  void msgScrollViewPosition();
  void destroyChat();

  // ---- what tests look at
  std::shared_ptr<engine::display::Group> group() const { return _chatGroup.lock(); }
  std::shared_ptr<engine::input::TextField> field() const { return _textFiled; }
  bool fieldVisible() const;
  std::shared_ptr<engine::display::Text> placeholder() const { return placeholder_.lock(); }
  const chat_text::HeldText& held() const { return messageToSend; }
  chat_bubbles::ChatConversation* conversation() const { return conversation_.get(); }
  std::shared_ptr<engine::display::Group> sendButton() const { return send_.lock(); }
  std::shared_ptr<engine::display::Group> backButton() const { return back_.lock(); }
  std::shared_ptr<engine::display::Group> closeButton() const { return close_.lock(); }
  std::shared_ptr<engine::display::Group> inviteButton() const { return invite_.lock(); }
  std::shared_ptr<engine::display::Group> menuButton() const { return menuBtn_.lock(); }
  std::shared_ptr<engine::display::Group> menu() const { return _menuBaseGroup.lock(); }
  std::shared_ptr<engine::display::Group> blockButton() const { return block_.lock(); }
  std::shared_ptr<engine::display::Group> unfriendButton() const { return unfriend_.lock(); }
  // Sends what the field holds, as the submit key does.
  void submit();

 private:
  privateChatClass() = default;
  void build(engine::display::Group& parent);
  void buildHeader(engine::display::Group& g);
  void buildMessageBox(engine::display::Group& g);
  void onField(const engine::input::TextFieldEvent& e);
  void send();
  void invite();
  void openMenu();
  void closeMenu();
  void addFocusAreas();
  void removeFocusAreas();
  // Removes this panel's display; the singleton and tofriendClass only while they are this one.
  void teardown();

  std::string friendUid_;
  nlohmann::json userdata;
  std::weak_ptr<ChatOpener> opener_;
  engine::display::Ref<engine::display::Group> _chatGroup;
  engine::display::Ref<engine::display::Group> messageUiGroup;
  engine::display::Ref<engine::display::Text> placeholder_;
  std::shared_ptr<engine::input::TextField> _textFiled;
  std::unique_ptr<chat_bubbles::ChatConversation> conversation_;
  chat_text::HeldText messageToSend{" "};
  bool _btnPressed = false;
  engine::display::Ref<engine::display::Group> _menuBaseGroup;
  engine::display::Ref<engine::display::Group> send_, back_, close_, invite_, menuBtn_, block_,
      unfriend_;
  engine::display::Ref<engine::display::DisplayObject> inviteSent_;
  social_parts::FocusAreas focus_;
  chat_bubbles::ChatAvatar currentAvatar, currentAvatarOfMe;
  engine::transition::Handle show_transition;
  bool closing_ = false;
  double top_ = 0;
};

struct ChatLinkSide : PrivateChatModule {
  std::shared_ptr<PrivateChatScreen> getInstace() override {
    return privateChatClass::getInstace();
  }
};
struct ChatMenuSide : ChatPanelModule {
  std::shared_ptr<ChatPanel> getInstace() override { return privateChatClass::getInstace(); }
};

class privateChatClassModule : public ScreenModule, public ChatLinkSide, public ChatMenuSide {
 public:
  static constexpr const char* kPath = "scripts/class/privateChatClass";
  privateChatClassModule();
};

}  // namespace client
