/*
 * Keeps local notifications in one history list and fires the due ones from a hook on the
 * runtime's Network stage. Scheduling appends an entry; cancelling and firing only set flags on
 * it, so the list doubles as a record of what happened. Push registration takes a separate path:
 * its answer is built from the settings and reaches the listener later through a timer.
 */
#include "engine/notify/Notifications.hpp"

#include "engine/core/Runtime.hpp"

namespace engine::notify {

std::string NotificationEvent::typeName() const {
  switch (type) {
    case Type::RemoteRegistration:
      return "remoteRegistration";
    case Type::Remote:
      return "remote";
    case Type::Local:
      return "local";
  }
  return "unknown";
}

Notifications::Notifications(Runtime& runtime) : runtime_(runtime) {
  hook_ = runtime_.addHook(Runtime::Stage::Network, [this] { poll(); });
}

Notifications::~Notifications() {
  // The hook calls poll() through this, so it must not outlive the object.
  runtime_.removeHook(hook_);
}

Notifications::Id Notifications::scheduleNotification(double secondsFromNow,
                                                      LocalNotificationOptions options) {
  LocalNotification n;
  n.id = nextId_++;
  n.options = std::move(options);
  // Readers of custom can count on an object: null, an array or a number is replaced by an empty
  // one.
  if (!n.options.custom.is_object()) n.options.custom = nlohmann::json::object();
  n.delaySeconds = secondsFromNow;
  // The due time is absolute. Scheduled at epoch 1000 with 5 seconds, it is 1005, and the first
  // poll at or after 1005 fires it; zero or a negative delay fires on the next poll.
  n.dueEpochSeconds = runtime_.epochSeconds() + secondsFromNow;
  history_.push_back(std::move(n));
  return history_.back().id;
}

bool Notifications::cancelNotification(Id id) {
  for (auto& n : history_) {
    // An unknown id, a fired notification and one already cancelled all give false.
    if (n.id == id && !n.fired && !n.cancelled) {
      n.cancelled = true;
      return true;
    }
  }
  return false;
}

void Notifications::cancelAll() {
  ++cancelAllCount_;
  for (auto& n : history_) {
    if (!n.fired) n.cancelled = true;
  }
}

std::vector<LocalNotification> Notifications::pending() const {
  std::vector<LocalNotification> out;
  for (const auto& n : history_) {
    if (!n.fired && !n.cancelled) out.push_back(n);
  }
  return out;
}

void Notifications::poll() {
  const double now = runtime_.epochSeconds();
  for (auto& n : history_) {
    if (n.fired || n.cancelled || n.dueEpochSeconds > now) continue;
    n.fired = true;
    // The phone shows it outside the app; the desktop only says so.
    if (!runtime_.options().headless) {
      runtime_.console().print("Local notification: " + n.options.alert);
    }
  }
}

void Notifications::registerForPush(const nlohmann::json& notificationTypes) {
  ++registrations_;
  const auto& s = runtime_.options().settings;
  // Only a boolean true silences the answer; the attempt has already been counted by then.
  if (auto never = s.find("pushNever"); never != s.end() && never->is_boolean() && *never) return;
  NotificationEvent event;
  event.type = NotificationEvent::Type::RemoteRegistration;
  // pushError wins over pushToken, and with neither set the listener still gets an error event.
  if (auto err = s.find("pushError"); err != s.end() && err->is_string()) {
    event.isError = true;
    event.errorMessage = err->get<std::string>();
  } else if (auto tok = s.find("pushToken"); tok != s.end() && tok->is_string()) {
    event.token = tok->get<std::string>();
  } else {
    event.isError = true;
    event.errorMessage = "push service unavailable";
  }
  double delay = 0;
  if (auto d = s.find("pushDelayMs"); d != s.end() && d->is_number()) delay = d->get<double>();
  runtime_.timers().performWithDelay(delay, [this, event](const TimerEvent&) { deliver(event); });
}

void Notifications::deliver(const NotificationEvent& event) {
  if (!listener_) return;
  // The copy keeps the running callable alive if the listener installs another one during the
  // call.
  auto listener = listener_;
  runtime_.guard("notification", [&] { listener(event); });
}

}  // namespace engine::notify
