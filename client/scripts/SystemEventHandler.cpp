/*
 * Reacts to the app going to the background and coming back. onEventFunction() subscribes to the
 * engine's system events, which lead to suspended() and resumed(). Suspending reads the profile
 * store to choose the lives notifications and takes the network link down. Resuming cancels
 * notifications, then reloads the link and runs the one-shot resume callback through onResume().
 * Both directions need the profile store taken in the constructor.
 */
#include "scripts/SystemEventHandler.hpp"

#include <engine/core/Runtime.hpp>
#include <engine/notify/Notifications.hpp>
#include <engine/system/System.hpp>
#include <stdexcept>

#include "CustomConfig.hpp"
#include "libs/others/JsonFields.hpp"
#include "libs/others/LifeRecord.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/network/PomeloNetworker.hpp"

namespace client {
namespace {

const RegisterModule kModule(SystemEventHandler::kPath,
                             [] { return newClass<SystemEventHandler>(); });

constexpr double kSecondLifeGapSeconds = 7200;
constexpr double kFullLivesSeconds = 1800;
constexpr int kDefaultMaxLives = 5;

void schedule(double seconds, const char* text) {
  engine::notify::LocalNotificationOptions options;
  options.alert = text;
  options.badge = SystemEventHandler::kBadge;
  options.custom = nlohmann::json{{"name", SystemEventHandler::kNotificationName}};
  engine::Runtime::current().service<engine::notify::Notifications>().scheduleNotification(
      seconds, std::move(options));
}

}  // namespace

SystemEventHandler::SystemEventHandler(const Params& params)
    : BASE_CLASS("SystemEventHandler", params) {
  // Looked up once, so the profile manager must be registered before this handler is made;
  // otherwise profile() throws at each use.
  if (config) profileManager_ = findShared<ProfileManager>();
}

// The listener captures this, so it must be removed before the object goes. findService avoids
// creating the system service while a runtime is being torn down.
SystemEventHandler::~SystemEventHandler() {
  if (!listener_) return;
  if (auto* rt = engine::Runtime::currentOrNull()) {
    if (auto* system = rt->findService<engine::system::System>()) {
      system->removeEventListener(listener_);
    }
  }
}

void SystemEventHandler::onEventFunction() {
  // A nonzero id means installed; a second listener would handle each suspend and resume twice.
  if (listener_) return;
  auto& system = engine::Runtime::current().service<engine::system::System>();
  listener_ = system.addEventListener([this](const engine::system::SystemEvent& event) {
    if (event.type == engine::system::SystemEvent::Type::Suspend) {
      suspended();
    } else if (event.type == engine::system::SystemEvent::Type::Resume) {
      resumed();
    }
  });
}

ProfileManager& SystemEventHandler::profile() {
  // Taken at load; a store that failed to load surfaces here, through the error handler.
  if (!profileManager_) throw std::runtime_error("PROFILE_MANAGER is not loaded");
  return *profileManager_;
}

PomeloNetworker* SystemEventHandler::facade() {
  auto* networker = find<PomeloNetworker>();
  if (!networker) log(1, "no network facade");
  return networker;
}

// The lives count of the profile record's `life` text, when there is a readable one.
std::optional<double> SystemEventHandler::livesNow() {
  const nlohmann::json& details = profile().getprofiledata();
  if (!details.is_object() || !details.contains("life")) return std::nullopt;
  const auto life = fields::lifeRecord(details);
  if (!life || !life->contains("count")) {
    log(1, "lives record unreadable; no notification");
    return std::nullopt;
  }
  if (auto n = fields::number(*life, "count")) return n;
  log(1, "lives count unreadable; no notification");
  return std::nullopt;
}

void SystemEventHandler::suspended() {
  ProfileManager& store = profile();
  const bool outside = store.getFaceNGmailIsLive();
  int maxLives = store.getHeartsCount();
  if (maxLives <= 0) maxLives = kDefaultMaxLives;
  if (auto count = livesNow(); count && !outside) {
    // With a maximum of 5 and a first timer of 600, a count of 0 schedules at 600 and 7800
    // seconds; 4 uses the second timer, 5 uses 1800, and 1 to 3 schedule nothing. With a maximum
    // of 1, a count of 0 still takes this first branch.
    if (*count == 0) {
      const double t1 = store.getLifeTimerOne();
      schedule(t1, kOneLifeText);
      schedule(t1 + kSecondLifeGapSeconds, kLivesFullText);
    } else if (*count == maxLives - 1) {
      schedule(store.getLifeTimerTwo(), kLivesFullText);
    } else if (*count == maxLives) {
      schedule(kFullLivesSeconds, kLivesFullText);
    }
  }
  if (!outside && !store.AmITempUser()) {
    if (auto* net = facade()) {
      // Listeners are silenced before the link drops, so the disconnect reaches no screen's
      // handler.
      net->setEmptyCallbacks();
      net->disconnect();
      net->clean();
      net->reset();
    }
  }
}

void SystemEventHandler::resumed() {
  // Done before the profile is consulted, so it also happens for a temporary player, during an
  // outside activity, or when profile() throws.
  engine::Runtime::current().service<engine::notify::Notifications>().cancelAll();
  ProfileManager& store = profile();
  if (!store.getFaceNGmailIsLive() && !store.AmITempUser()) onResume();
}

void SystemEventHandler::onResume() {
  if (auto* net = facade()) net->reload();
  if (resumeCallback_) {
    // Moved out and cleared before the call, so it runs once, and a callback that sets a new one
    // keeps it for the next resume.
    auto callback = std::move(resumeCallback_);
    resumeCallback_ = nullptr;
    callback();
  }
}

void SystemEventHandler::onSuspend() {
  if (auto* net = facade()) net->setEmptyCallbacks();
}

}  // namespace client
