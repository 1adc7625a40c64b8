#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Runtime;
}

namespace engine::notify {

struct LocalNotificationOptions {
  std::string alert;
  std::optional<int> badge;
  nlohmann::json custom = nlohmann::json::object();  // handed back with the notification
};

struct LocalNotification {
  std::uint64_t id = 0;
  LocalNotificationOptions options;
  double delaySeconds = 0;
  double dueEpochSeconds = 0;  // the runtime's epoch clock (virtual in tests)
  bool fired = false;
  bool cancelled = false;
};

// What the notification listener receives: a push registration result, or a notification
// (remote or local) that reached the app.
struct NotificationEvent {
  enum class Type { RemoteRegistration, Remote, Local };
  Type type = Type::Local;
  std::string token;  // RemoteRegistration: the device token when it succeeded
  bool isError = false;
  std::string errorMessage;
  std::string alert;
  std::optional<int> badge;
  nlohmann::json custom = nlohmann::json::object();
  std::string typeName() const;  // "remoteRegistration", "remote", "local"
};

// Local notifications and push registration, as a stand-in for the phone's services. Local
// notifications are recorded; when one falls due it is marked fired (and, in window mode,
// written as a console line). Push registration answers from the settings:
//   "pushToken": the token to answer with; "pushError": answer with this error instead;
//   "pushDelayMs": answer that much later (default 0: on the next pass); "pushNever": true.
// With neither a token nor an error set, registration fails with "push service unavailable".
class Notifications {
 public:
  using Id = std::uint64_t;
  using Listener = std::function<void(const NotificationEvent&)>;

  explicit Notifications(Runtime& runtime);
  ~Notifications();
  Notifications(const Notifications&) = delete;
  Notifications& operator=(const Notifications&) = delete;

  Id scheduleNotification(double secondsFromNow, LocalNotificationOptions options);
  bool cancelNotification(Id id);
  void cancelAll();
  // Still waiting to fall due, in the order they were scheduled.
  std::vector<LocalNotification> pending() const;
  // Every notification ever scheduled in this run, cancelled and fired ones included.
  const std::vector<LocalNotification>& history() const { return history_; }
  int cancelAllCount() const { return cancelAllCount_; }

  // One listener receives every notification event (registration results included).
  void setListener(Listener listener) { listener_ = std::move(listener); }
  void registerForPush(const nlohmann::json& notificationTypes = nlohmann::json::array());
  int registrationCount() const { return registrations_; }

  // Test driver: hands an event to the listener as if the platform delivered it (a tapped
  // notification, a push arriving while the app runs).
  void deliver(const NotificationEvent& event);

 private:
  void poll();

  Runtime& runtime_;
  std::uint64_t hook_ = 0;
  Id nextId_ = 1;
  std::vector<LocalNotification> history_;
  Listener listener_;
  int cancelAllCount_ = 0;
  int registrations_ = 0;
};

}  // namespace engine::notify
