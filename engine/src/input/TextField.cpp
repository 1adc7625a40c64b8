/*
 * Keeps the editable string behind a text view and tracks one focused field per process through a
 * weak pointer, starting and stopping SDL text input as focus moves. Typed, erased or pasted text
 * changes the string first, then the view, then reaches the listener. Reading the focus goes
 * through focused(), which also drops it when the field's view is gone, so even hasFocus() can
 * change the shared state.
 */
#include "engine/input/TextField.hpp"

#include <SDL.h>

#include "engine/core/Runtime.hpp"

namespace engine::input {
namespace {

std::weak_ptr<TextField>& focusedField() {
  static std::weak_ptr<TextField> f;
  return f;
}

bool windowMode() {
  auto* rt = Runtime::currentOrNull();
  return rt && !rt->options().headless;
}

void keyboard(bool on) {
  if (!windowMode()) return;
  if (on) {
    SDL_StartTextInput();
  } else {
    SDL_StopTextInput();
  }
}

}  // namespace

std::shared_ptr<TextField> TextField::create(const std::shared_ptr<display::Text>& view) {
  std::shared_ptr<TextField> field(new TextField(view));
  if (view) {
    // Captured weakly, so the listener held by the view does not keep the field alive.
    std::weak_ptr<TextField> weak = field;
    view->addTapListener([weak](const TapEvent&) {
      auto f = weak.lock();
      if (!f) return false;
      if (!f->hasFocus()) f->focus();
      return true;
    });
    view->setHitTestable(true);
  }
  return field;
}

TextField::TextField(const std::shared_ptr<display::Text>& view) : view_(view) {
  if (view) text_ = view->text();
}

TextField::~TextField() {
  // A field that goes away while focused hands the keyboard back.
  if (focusedField().expired()) keyboard(false);
}

void TextField::setText(std::string text) {
  text_ = std::move(text);
  showText();
}

void TextField::showText() {
  if (auto v = view_.lock()) v->setText(text_);
}

std::shared_ptr<TextField> TextField::focused() {
  auto f = focusedField().lock();
  if (!f) return nullptr;
  auto v = f->view_.lock();
  if (!v || !v->exists()) {
    focusedField().reset();
    keyboard(false);
    return nullptr;
  }
  return f;
}

bool TextField::hasFocus() const {
  return focused().get() == this;
}

void TextField::focus() {
  auto before = focused();
  if (before.get() == this) return;
  // Recorded before the old field emits "ended", so a listener that asks for the focused field
  // already gets this one.
  focusedField() = weak_from_this();
  if (before) before->emit("ended");
  keyboard(true);
  emit("began");
}

void TextField::blur() {
  if (!hasFocus()) return;
  focusedField().reset();
  keyboard(false);
}

void TextField::type(const std::string& utf8) {
  if (utf8.empty()) return;
  text_ += utf8;
  showText();
  emit("editing");
}

void TextField::backspace() {
  if (text_.empty()) return;
  // Back over continuation bytes to the start of the last character.
  std::size_t n = text_.size() - 1;
  // Bytes of the form 10xxxxxx continue a character. For "a" followed by C3 A9, n starts at 2,
  // steps back to 1, and erase(1) leaves "a".
  while (n > 0 && (static_cast<unsigned char>(text_[n]) & 0xC0) == 0x80)
    --n;
  text_.erase(n);
  showText();
  emit("editing");
}

void TextField::paste(std::string text) {
  text_ = std::move(text);
  showText();
  emit("editing");
}

void TextField::submit() {
  emit("submitted");
}

void TextField::emit(const char* phase) {
  if (!listener_) return;
  // The listener may drop the last reference to this field.
  auto keep = shared_from_this();
  // Called through a copy, so a listener that replaces listener_ does not destroy the function
  // being run.
  Listener fn = listener_;
  fn(TextFieldEvent{phase, text_});
}

}  // namespace engine::input
