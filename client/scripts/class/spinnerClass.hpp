#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include <engine/display/Display.hpp>

#include "scripts/Module.hpp"
#include "scripts/RegistryKey.hpp"
#include "scripts/class/spineCustomLib.hpp"

namespace client {

// One busy indicator: a backdrop that swallows every touch, with a looping skeleton on top.
class spinnerClass : public Module {
 public:
  spinnerClass();
  std::shared_ptr<engine::display::Group> getGroup() const { return group_; }
  // Stops and removes this spinner; it stays on the module's list.
  void removeSelf();

  std::shared_ptr<engine::display::Group> group_;
  std::shared_ptr<spineCustomLib> spine_;
};

// The module (screen key SPINNER_CLASS): makes spinners and keeps the list of those made since
// the last removal of all.
class spinnerModule : public ScreenModule {
 public:
  static constexpr const char* kPath = "scripts/class/spinnerClass";
  static constexpr client::ScreenKey kKey{"SPINNER_CLASS"};

  spinnerModule();

  // The module of the live run.
  static spinnerModule& get();

  // Options: x, y, scale (0.5), nomask, loadingSpinner; `group` receives the spinner.
  std::shared_ptr<spinnerClass> new_(
      const nlohmann::json& options = nlohmann::json::object(),
      const std::shared_ptr<engine::display::Group>& group = nullptr);
  // The last spinner made, or null ("false") when the list is empty.
  std::shared_ptr<spinnerClass> getInstace() const;
  void removeAllInstance();
  std::size_t count() const { return list_.size(); }

 private:
  std::vector<std::shared_ptr<spinnerClass>> list_;
};

}  // namespace client
