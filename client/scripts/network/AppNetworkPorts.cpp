/*
 * Builds the bundle of ports through which the network facade reaches the rest of the app. Three
 * small adapters here cover scenes, screen modules and the reconnection loop; they keep no state
 * and pass their look-ups on to `client`, so an answer can change from one call to the next.
 * appNetworkPorts() creates these and the shared ports and returns them by value, together with
 * the platform flag and the store addresses.
 */
#include "scripts/network/AppNetworkPorts.hpp"

#include <engine/core/Console.hpp>
#include <engine/core/Platform.hpp>
#include <engine/core/Runtime.hpp>
#include <engine/display/Display.hpp>
#include <engine/scene/SceneManager.hpp>
#include <engine/system/System.hpp>

#include "CustomConfig.hpp"
#include "Globals.hpp"
#include "scripts/DataHandlerPort.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/PlatformPort.hpp"
#include "scripts/SceneModule.hpp"
#include "scripts/Settings.hpp"
#include "scripts/SoundPort.hpp"
#include "scripts/SpinnerPort.hpp"
#include "scripts/UnlocksPort.hpp"
#include "scripts/class/AppDataHandlerPort.hpp"
#include "scripts/class/AppUnlocksPort.hpp"
#include "scripts/class/popupuiClass.hpp"
#include "scripts/network/ReconnectionClass.hpp"

using nlohmann::json;

namespace {

class AppScenes : public NetScenes {
 public:
  std::string currentScene() override { return client::currentSceneKey(); }
  void gotoScene(const std::string& key) override { client::gotoScene(key); }
  void removeScene(const std::string& key) override { client::removeScene(key); }
  // Goes from registry key to configured path to scene and answers null as soon as one of them is
  // missing, so callers must test the result.
  DisplayGroupRef sceneView(const std::string& key) override {
    if (!client::config) return nullptr;
    auto path = client::config->ui.path(key);
    if (!path) return nullptr;
    auto* scene = engine::scene::current().getScene(*path);
    return scene ? scene->viewShared() : nullptr;
  }
  DisplayGroupRef newFreeGroup() override { return engine::display::newGroup(); }
};

class AppScreenRegistry : public NetScreenRegistry {
 public:
  std::shared_ptr<NetScreenModule> screenModule(const std::string& key) override {
    return client::netScreenModule(key.c_str());
  }
};

class AppReconnection : public NetReconnection {
 public:
  ReconnectionClass* loop() override { return client::find<ReconnectionClass>(); }
};

}  // namespace

// makeBinding is the one field not set here. It leaves as an empty function, which throws
// std::bad_function_call when invoked, so a factory has to be assigned before the first binding is
// made.
NetworkPorts appNetworkPorts() {
  NetworkPorts ports;
  ports.profile = std::make_shared<client::AppProfilePort>();
  ports.dialogs = std::make_shared<client::AppDialogPort>();
  ports.scenes = std::make_shared<AppScenes>();
  ports.spinner = std::make_shared<client::AppSpinnerPort>();
  ports.system = std::make_shared<client::AppPlatformPort>();
  ports.sound = std::make_shared<client::AppSoundPort>();
  ports.data = std::make_shared<client::AppDataHandlerPort>();
  ports.unlocks = std::make_shared<client::AppUnlocksPort>();
  ports.screenRegistry = std::make_shared<AppScreenRegistry>();
  ports.reconnection = std::make_shared<AppReconnection>();
  ports.build = std::make_shared<client::AppBuildPort>();
  ports.isIOS = engine::isIOS();
  ports.androidStoreUrl = client::settings::androidStoreUrl();
  ports.iosStoreUrl = client::settings::iosStoreUrl();
  return ports;
}
