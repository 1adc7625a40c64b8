#pragma once

#include <memory>
#include <optional>
#include <string>

#include <engine/display/DisplayObject.hpp>

#include "scripts/SoundPort.hpp"
#include "scripts/class/fetchProfilePic.hpp"

// The chat drawing shared by the private, party and post-game chats: the conversation view,
// the message bubbles with their avatars, and the stacking that keeps the newest on top.
namespace client::chat_bubbles {

namespace ed = engine::display;

// Where the drawing gets its art and font. NullChatArt has none: every image is then skipped (a
// plain rectangle stands in where one is missing) and the system face is used.
class ChatArt {
 public:
  virtual ~ChatArt() = default;
  // A frame of an atlas as an image in `parent`; null when the atlas lacks it.
  virtual std::shared_ptr<ed::DisplayObject> image(ed::Group& parent, const std::string& atlas,
                                                   const std::string& frame) = 0;
  virtual std::string fontFile() = 0;  // empty: the system face
  virtual void fetchPicture(fetchProfilePic::Request request) = 0;
};

class NullChatArt : public ChatArt {
 public:
  std::shared_ptr<ed::DisplayObject> image(ed::Group&, const std::string&,
                                           const std::string&) override {
    return nullptr;
  }
  std::string fontFile() override { return {}; }
  void fetchPicture(fetchProfilePic::Request) override {}
};

// The art of the running game (texture manager, picture loader).
class AppChatArt : public ChatArt {
 public:
  std::shared_ptr<ed::DisplayObject> image(ed::Group& parent, const std::string& atlas,
                                           const std::string& frame) override;
  std::string fontFile() override;
  void fetchPicture(fetchProfilePic::Request request) override;
};

// The chats' and social panels' sounds in the running game: the key goes to the audio manager
// ("CLOSE_BTN" as its key "CLOSE") with no options, so the channel keeps its volume (the volume
// argument is not used).
class AppChatSoundPort : public SoundPort {
 public:
  void playSound(const std::string& key, double volume) override;
  void muteAll() override;
  void unMuteAll() override;
};

// The choices each chat makes. The avatar x of the player's own messages is worked out by the
// chat (screen width / 1.08, or the view's width / 1.12 after a game).
struct ChatVariant {
  bool notices = false;      // join and leave notices are drawn
  bool senderName = false;   // the sender's name stands over the bubble
  bool soundAlways = false;  // the others' messages sound even when not live
  double otherAvatarX = 0;
  double ownAvatarX = 0;
  double offsetX = 0;
  double offsetY = 0;
  std::string heldAfterSend;

  static ChatVariant privateChat();
  static ChatVariant partyChat();
  static ChatVariant postGameChat(double viewWidth);
};

// An avatar as a chat shows it: a sign-in picture by its link, or a frame of the avatar atlas.
struct ChatAvatar {
  std::optional<std::string> url;  // set: the owner's sign-in picture (empty: the default one)
  std::string frame = "d1";
  std::string owner;  // the owner's user id (names the picture file)
};

struct ChatLine {
  std::optional<std::string> msg;  // nothing: nothing is drawn
  bool own = false;
  bool notice = false;                // a join or leave notice (chats with notices only)
  std::optional<std::string> sender;  // shown over the bubble where the variant says
  ChatAvatar avatar;
};

inline constexpr double kFontSize = 55;
inline constexpr double kLineStep = 65;
inline constexpr double kCursorStart = 120;

inline constexpr ed::Color kOtherBubble{0.556, 0.941, 1, 1};
inline constexpr ed::Color kOwnBubble{1, 0.749, 0, 1};
inline constexpr ed::Color kOtherText{0.003, 0.388, 0.415, 1};
inline constexpr ed::Color kOwnText{0.501, 0.266, 0.039, 1};
inline constexpr ed::Color kGreyText{0.5, 0.5, 0.5, 1};

// The conversation view: a vertical scroll view with the group of drawn messages.
class ChatConversation {
 public:
  // Builds the view in `parent`, centred at (x, y), `width` x `height`, with margins above and
  // below the content.
  ChatConversation(std::shared_ptr<ChatArt> art, std::shared_ptr<SoundPort> sound,
                   ChatVariant variant, ed::Group& parent, double x, double y, double width,
                   double height, double topMargin = 40, double bottomMargin = 10);

  // Draws one message (nothing without a text); answers whether something was drawn.
  bool createMessage(const ChatLine& line, bool live);
  // Removes the message group and every drawn message; the next message starts a new group.
  void destroyChat();
  // Scrolls back to y 50 within 10 ms.
  void msgScrollViewPosition();

  // Height of the measured wrapped text in the chat's font (no width limit).
  double measure(const std::string& wrapped) const;

  double cursor() const { return cursor_; }
  double scrollHeight() const { return scroll_->contentHeight; }
  double scrollY() const { return scroll_->y; }
  std::shared_ptr<ed::Container> view() const { return view_.lock(); }
  std::shared_ptr<ed::Group> messageGroup() const { return group_.lock(); }
  const ChatVariant& variant() const { return variant_; }

 private:
  void drawBubble(ed::Group& message, const ChatLine& line, const std::string& wrapped, double w,
                  double h);
  std::shared_ptr<ed::Text> text(ed::Group& parent, const std::string& s, double size,
                                 ed::Color color);
  // Shared with the view's drag listener, which may outlive this object.
  struct Scroll {
    ed::Ref<ed::Group> content;
    double height = 0, top = 0, bottom = 0, contentHeight = 0, y = 0;
    void to(double wanted);
  };

  std::shared_ptr<ChatArt> art_;
  std::shared_ptr<SoundPort> sound_;
  ChatVariant variant_;
  ed::Ref<ed::Container> view_;
  ed::Ref<ed::Group> content_;
  ed::Ref<ed::Group> group_;
  std::shared_ptr<Scroll> scroll_;
  double width_, height_;
  double cursor_ = kCursorStart;
};

}  // namespace client::chat_bubbles
