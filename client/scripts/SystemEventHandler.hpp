#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "libs/others/ObjectBase.hpp"
#include "scripts/RegistryKey.hpp"

class ProfileManager;
class PomeloNetworker;

namespace client {

// Suspend and resume (service SYSTEM_EVENT_HANDLER): on suspend the lives notifications are
// scheduled and the link is dropped, on resume the notifications are cancelled and the link is
// reloaded, unless an outside activity (sign-in, ad, leaderboard, share sheet) is on screen or
// the player is still temporary.
class SystemEventHandler : public ObjectBase {
 public:
  static constexpr const char* kPath = "scripts/SystemEventHandler";
  static constexpr ServiceKey kKey{"SYSTEM_EVENT_HANDLER"};
  static constexpr const char* kOneLifeText = "You\u2019ve got 1 Life. Join a game now!";
  static constexpr const char* kLivesFullText =
      "You\u2019ve got all Lives refilled. Hurray! Lets draw!";
  static constexpr const char* kNotificationName = "localNot";
  static constexpr int kBadge = 2;

  explicit SystemEventHandler(const Params& params = Params::object());
  ~SystemEventHandler() override;

  // Installs the system-event listener the first time; later calls add nothing.
  void onEventFunction();
  bool listening() const { return listener_ != 0; }

  void onResume();
  void setResume(std::function<void()> callback) { resumeCallback_ = std::move(callback); }
  void canReload(std::optional<bool> flag = std::nullopt) { canReload_ = flag.value_or(true); }
  void onSuspend();

  // The two platform events.
  void suspended();
  void resumed();

 private:
  // The network facade is a later service: looked up at each use, null when absent.
  PomeloNetworker* facade();
  ProfileManager& profile();
  std::optional<double> livesNow();

  std::shared_ptr<ProfileManager> profileManager_;  // taken at load
  std::uint64_t listener_ = 0;
  std::function<void()> resumeCallback_;
  bool canReload_ = true;
};

}  // namespace client
