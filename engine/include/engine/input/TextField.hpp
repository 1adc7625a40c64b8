#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/display/DisplayObject.hpp"

namespace engine::input {

// What a text field tells its listener: "began" (it took the keyboard focus), "editing" (its
// text changed), "ended" (another field took the focus) or "submitted" (the return key).
struct TextFieldEvent {
  std::string phase;
  std::string text;  // the field's text after the event
};

// A native single-line text field: the text shows in a display text object; a tap on that
// object gives the field the keyboard focus. In window mode the focused field takes the
// keyboard's text input (backspace deletes one character, return submits); tests type into it
// directly. One field holds the focus at a time.
class TextField : public std::enable_shared_from_this<TextField> {
 public:
  using Listener = std::function<void(const TextFieldEvent&)>;

  static std::shared_ptr<TextField> create(const std::shared_ptr<display::Text>& view);
  ~TextField();
  TextField(const TextField&) = delete;
  TextField& operator=(const TextField&) = delete;

  const std::string& text() const { return text_; }
  // Sets the text without an event (the owner's own edit).
  void setText(std::string text);
  void setListener(Listener fn) { listener_ = std::move(fn); }
  std::shared_ptr<display::Text> view() const { return view_.lock(); }

  // Takes the keyboard focus ("began"); the field that had it gets "ended".
  void focus();
  // Drops the keyboard focus without an event.
  void blur();
  bool hasFocus() const;

  // Typing: appended text, one character deleted, a whole new text (paste), the return key.
  void type(const std::string& utf8);
  void backspace();
  void paste(std::string text);
  void submit();

  // The field that has the keyboard focus, or null (a field whose view was removed has none).
  static std::shared_ptr<TextField> focused();

 private:
  explicit TextField(const std::shared_ptr<display::Text>& view);
  void emit(const char* phase);
  void showText();
  std::weak_ptr<display::Text> view_;
  std::string text_;
  Listener listener_;
};

}  // namespace engine::input
