/*
 * Passes dialog requests to the popup factory, using its static calls to create dialogs and its
 * current instance for the rest. Calls that need an instance do nothing, or report none, when
 * there isn't one.
 */
#include "scripts/DialogPort.hpp"

#include "scripts/class/popupuiClass.hpp"

namespace client {

void AppDialogPort::createPopUp(const std::string& kind, const nlohmann::json& options,
                                std::function<void()> okFun) {
  popUpOptions o(options);
  // An empty function is not wrapped, so okFun keeps whatever popUpOptions took from the options.
  if (okFun) o.okFun = DialogFn(std::move(okFun));
  popupuiClass::createPopUp(kind, o);
}

bool AppDialogPort::getInstace() {
  return popupuiClass::getInstace() != nullptr;
}

void AppDialogPort::destroy() {
  if (auto* p = popupuiClass::getInstace()) p->destroy();
}

void AppDialogPort::changeText(const std::string& text) {
  if (auto* p = popupuiClass::getInstace()) p->changeText(text);
}

void AppDialogPort::createPopUp(const std::string& kind, const popUpOptions& options) {
  popupuiClass::createPopUp(kind, options);
}

bool AppDialogPort::dialogUp() {
  // Stricter than getInstace: an instance whose group is gone yields an expired pointer, hence
  // false.
  return !shownDialog().expired();
}

std::weak_ptr<const engine::Lifetime> AppDialogPort::shownDialog() {
  auto* p = popupuiClass::getInstace();
  return p ? p->group() : nullptr;
}

void AppDialogPort::blockFriendPopUp(const nlohmann::json& record) {
  popupuiClass::friendConfirmFor(record, true);
}

void AppDialogPort::unFriendPopUp(const nlohmann::json& record) {
  popupuiClass::friendConfirmFor(record, false);
}

}  // namespace client
