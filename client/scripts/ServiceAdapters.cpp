// Modules of the registries whose classes are plain objects rather than modules: each is held
// as a module under its path.
#include <engine/core/Runtime.hpp>
#include <engine/storage/Preferences.hpp>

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

// The dialog factory as a screen module: its instance once a dialog has been shown, and
// createPopUp answering the dialog it made, so a caller can tell when that dialog is gone.
const RegisterModule kPopups("scripts/class/popupuiClass", [] {
  struct Factory : Module {};
  auto module = std::make_shared<ScreenModule>([]() -> std::shared_ptr<Module> {
    static const auto marker = std::make_shared<Factory>();
    return popupuiClass::getInstace() ? marker : nullptr;
  });
  module->expose("createPopUp", [](const Call& call) {
    popUpOptions options(call.args);
    const std::string kind =
        call.args.contains("kind") && call.args["kind"].is_string() ? call.args["kind"] : "popups";
    options.record.erase("kind");
    for (const auto& [name, fn] : call.functions) {
      if (name == "yesFun") options.yesFun = fn;
      if (name == "noFun") options.noFun = fn;
      if (name == "okFun") options.okFun = fn;
      if (name == "callBack") options.callBack = fn;
    }
    popupuiClass::createPopUp(kind, options);
    Reply reply;
    if (auto* factory = popupuiClass::getInstace()) reply.made = factory->group();
    return reply;
  });
  module->expose("destroy", [](const Call&) {
    if (auto* factory = popupuiClass::getInstace()) factory->destroy();
    return Reply{};
  });
  module->expose("changeText", [](const Call& call) {
    auto* factory = popupuiClass::getInstace();
    if (factory && call.args.contains("text") && call.args["text"].is_string()) {
      factory->changeText(call.args["text"]);
    }
    return Reply{};
  });
  return module;
});

}  // namespace
}  // namespace client
