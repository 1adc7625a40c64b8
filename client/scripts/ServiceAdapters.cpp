// Modules of the registries whose classes are plain objects rather than modules: each is held
// as a module under its path.
#include <engine/core/Runtime.hpp>
#include <engine/storage/Preferences.hpp>

#include "scripts/DialogPort.hpp"
#include "scripts/Module.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/popupuiClass.hpp"

namespace client {
namespace {

const RegisterModule kProfileManager("scripts/class/ProfileManager", [] {
  auto& runtime = engine::Runtime::current();
  return hold(std::make_shared<ProfileManager>(EngineProfileStorage::forRuntime(runtime)));
});

// The preference store is the runtime's own; the library only points at it.
const RegisterModule kPreference("libs/custom_libs/preference", [] {
  auto& prefs = engine::Runtime::current().service<engine::storage::Preferences>();
  return hold(std::shared_ptr<engine::storage::Preferences>(std::shared_ptr<void>(), &prefs));
});

// The dialog factory as a screen module: its instance once a dialog has been shown, and the
// factory itself as the one dialog interface.
class PopupFactoryScreen : public ScreenModule, public AppDialogPort {
 public:
  PopupFactoryScreen()
      : ScreenModule([]() -> std::shared_ptr<Module> {
          static const auto marker = std::make_shared<Module>();
          return popupuiClass::getInstace() ? marker : nullptr;
        }) {}
};

const RegisterModule kPopups("scripts/class/popupuiClass",
                             [] { return std::make_shared<PopupFactoryScreen>(); });

}  // namespace
}  // namespace client
