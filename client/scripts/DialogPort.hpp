#pragma once

// What other modules need of the dialog factory (one dialog at a time), as one interface. The
// app wires AppDialogPort (the popup factory); tests start from NullDialogPort. The screen
// module under kKey is the run's factory as this interface (the back key reaches it there).

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include <engine/core/Lifetime.hpp>

#include "scripts/RegistryKey.hpp"

namespace client {

struct popUpOptions;

class DialogPort {
 public:
  static constexpr ScreenKey kKey{"POPUPUI_CLASS"};
  virtual ~DialogPort() = default;
  // kind, the dialog's options, and the OK action (none when empty).
  virtual void createPopUp(const std::string& kind, const nlohmann::json& options,
                           std::function<void()> okFun) = 0;
  virtual bool getInstace() = 0;  // a dialog has been shown at least once
  virtual void destroy() = 0;
  virtual void changeText(const std::string& text) = 0;
  // The full request: the record with its Yes, No, OK and callback functions. These and the
  // calls below do nothing on a factory that lacks them.
  virtual void createPopUp(const std::string& /*kind*/, const popUpOptions& /*options*/) {}
  virtual bool dialogUp() { return false; }  // a dialog is on screen now
  // The dialog on screen now, so a caller can tell later whether the one it asked for is still
  // up (empty when none is, or the factory cannot tell).
  virtual std::weak_ptr<const engine::Lifetime> shownDialog() { return {}; }
  virtual void blockFriendPopUp(const nlohmann::json& /*record*/) {}
  virtual void unFriendPopUp(const nlohmann::json& /*record*/) {}
};

// No dialogs: nothing shows, and none was ever shown.
class NullDialogPort : public DialogPort {
 public:
  using DialogPort::createPopUp;
  void createPopUp(const std::string&, const nlohmann::json&, std::function<void()>) override {}
  bool getInstace() override { return false; }
  void destroy() override {}
  void changeText(const std::string&) override {}
};

// The run's popup factory.
class AppDialogPort : public DialogPort {
 public:
  void createPopUp(const std::string& kind, const nlohmann::json& options,
                   std::function<void()> okFun) override;
  void createPopUp(const std::string& kind, const popUpOptions& options) override;
  bool dialogUp() override;
  std::weak_ptr<const engine::Lifetime> shownDialog() override;
  void blockFriendPopUp(const nlohmann::json& record) override;
  void unFriendPopUp(const nlohmann::json& record) override;
  bool getInstace() override;
  void destroy() override;
  void changeText(const std::string& text) override;
};

}  // namespace client
