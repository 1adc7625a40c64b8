#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// What the private, party and post-game chats share about their text: the 30-byte wrapping,
// the held text of the one-line message field, and the bubble height. Lengths count bytes.
namespace client::chat_text {

inline constexpr std::size_t kWrapWidth = 30;
// A text without a blank keeps at most this many bytes once cut into lines.
inline constexpr std::size_t kUnbrokenKeep = 200;
// While the held text is longer than this, every edit of the field is undone.
inline constexpr std::size_t kHeldLimit = 199;
inline constexpr const char* kPlaceholder = "Type message here..";

// Blank, tab, line feed, vertical tab, form feed, carriage return.
bool isWhite(char c);
std::string trim(std::string_view text);

// Wraps at `width` bytes: a text without a blank is cut into pieces (at character
// boundaries), any other by words, never cutting a word. Nothing when the text is missing.
std::optional<std::string> textWrap(const std::optional<std::string>& text,
                                    std::size_t width = kWrapWidth, std::string_view indent = "",
                                    std::string_view indent1 = "");

// The bubble's height for the measured height of its wrapped text.
double bubbleHeight(double measured);

// The held text of a message field (`messageToSend`) and its placeholder.
class HeldText {
 public:
  // `afterSend`: what the held text becomes after a send (one blank, or empty).
  explicit HeldText(std::string afterSend) : afterSend_(std::move(afterSend)) {}

  // An edit left the field holding `fieldText`. Answers the text to put back into the field
  // when the edit is undone (the held text was over the limit).
  std::optional<std::string> edit(const std::string& fieldText);
  // The trimmed held text to send; nothing when no byte is left.
  std::optional<std::string> toSend() const;
  // A send went out.
  void sent();
  // One of the player's own messages was drawn.
  void clear() { held_ = std::string(); }

  const std::optional<std::string>& held() const { return held_; }
  bool placeholderVisible() const { return placeholder_; }

 private:
  std::string afterSend_;
  std::optional<std::string> held_;
  bool placeholder_ = true;
};

}  // namespace client::chat_text
