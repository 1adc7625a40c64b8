/*
 * Sets up the app at start: device settings, the back key, the error handler and then the loading
 * scene. Later, an unhandled error drops the connection, returns the app to the loading scene and
 * is reported to analytics. The destructor detaches what the constructor attached.
 */
#include "scripts/custom_main.hpp"

#include <engine/core/Runtime.hpp>
#include <engine/display/Display.hpp>
#include <engine/input/Input.hpp>
#include <engine/scene/SceneManager.hpp>
#include <engine/system/System.hpp>
#include <exception>

#include "CustomConfig.hpp"
#include "Globals.hpp"
#include "scripts/Firebase.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/SceneModule.hpp"
#include "scripts/network/PomeloNetworker.hpp"

namespace client {
namespace {

const RegisterModule kModule(CustomMain::kPath, [] { return std::make_shared<CustomMain>(); });

template <class... A>
void echo(const A&... values) {
  if (Logger* active = Logger::active()) active->echo(values...);
}

}  // namespace

CustomMain::CustomMain() {
  auto& rt = engine::Runtime::current();
  // Stays null without a config or a registered networker, so uses of network_ are guarded.
  if (config) network_ = find<PomeloNetworker>();
  run().APP_VERSION_CODE = kVersionCode;
  auto& system = rt.service<engine::system::System>();
  system.setIdleTimer(false);
  system.setStatusBar("hidden");
  engine::display::current().setDefaultTextureFilter("nearest");
  // Every back-key event counts as handled, so the platform never closes the app by itself.
  keyListener_ = rt.service<engine::input::Input>().addKeyListener(
      [](const engine::input::KeyEvent& e) { return e.keyName == "back"; });
  run().errorHandler = [this](const engine::ErrorEvent& e) { return handleError(e); };
  rt.setUnhandledErrorListener(run().errorHandler);
  // Comes last, so the error handler is already in place when the first scene starts.
  gotoScene("LOADING_SCENE");
}

CustomMain::~CustomMain() {
  // The runtime may already be gone at shutdown, and then there is nothing to detach from.
  // Otherwise both handlers must go, as they capture this object.
  auto* rt = engine::Runtime::currentOrNull();
  if (!rt) return;
  if (auto* input = rt->findService<engine::input::Input>()) input->removeKeyListener(keyListener_);
  rt->setUnhandledErrorListener(nullptr);
  run().errorHandler = nullptr;
}

bool CustomMain::handleError(const engine::ErrorEvent& event) {
  // An error raised while this runs is handled by this run.
  if (handling_) return true;
  handling_ = true;
  auto& rt = engine::Runtime::current();
  try {
    const std::string current = currentSceneKey();
    if (current == "LOADING_SCENE") returning_ = false;
    // An error in the loading scene itself is still reported, but does not restart that scene,
    // which could loop forever.
    if (current != "LOADING_SCENE" && !returning_) {
      // One way back per loop pass, however many errors the pass raises.
      returning_ = true;
      rt.defer([this] { returning_ = false; });
      if (network_) {
        network_->setEmptyCallbacks();
        network_->justDisconnect();
      }
      auto& scenes = engine::scene::current();
      const std::string name = scenes.getSceneName("current");
      if (!name.empty()) scenes.removeScene(name);
      // A loading scene kept hidden would only be shown again; it must start its work afresh.
      removeScene("LOADING_SCENE");
      gotoScene("LOADING_SCENE");
    }
    const std::string key = event.errorMessage + '\n' + event.stackTrace;
    const double now = rt.now();
    // Time counts from the last report, not the last occurrence, so a constantly repeating error
    // is reported again once per window. Only one key is remembered: errors A, B, A in quick
    // succession give three reports.
    if (key != lastReported_ || lastReportedAt_ + kRepeatWindowMs <= now) {
      lastReported_ = key;
      lastReportedAt_ = now;
      if (auto* analytics = find<Firebase>()) {
        analytics->buttonPress("unhandledError",
                               nlohmann::json{{"name", "unhandledError"},
                                              {"errorMessage", event.errorMessage},
                                              {"stackTrace", event.stackTrace}});
      }
    }
  } catch (const std::exception& e) {
    echo("errorHandler failed:", e.what());
  } catch (...) {
    // Nothing thrown above gets past these handlers, so handling_ is always reset below; left
    // true, it would make every later error be ignored.
    echo("errorHandler failed");
  }
  handling_ = false;
  return true;
}

}  // namespace client
