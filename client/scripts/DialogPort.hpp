#pragma once

// What other modules need of the dialog factory (one dialog at a time), as one interface. The
// app wires AppDialogPort (the popup factory); tests start from NullDialogPort.

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace client {

class DialogPort {
 public:
  virtual ~DialogPort() = default;
  // kind, the dialog's options, and the OK action (none when empty).
  virtual void createPopUp(const std::string& kind, const nlohmann::json& options,
                           std::function<void()> okFun) = 0;
  virtual bool getInstace() = 0;  // a dialog has been shown at least once
  virtual void destroy() = 0;
  virtual void changeText(const std::string& text) = 0;
};

// No dialogs: nothing shows, and none was ever shown.
class NullDialogPort : public DialogPort {
 public:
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
  bool getInstace() override;
  void destroy() override;
  void changeText(const std::string& text) override;
};

}  // namespace client
