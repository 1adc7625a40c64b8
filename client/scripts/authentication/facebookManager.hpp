#pragma once

#include <cstdint>
#include <deque>
#include <engine/core/Liveness.hpp>
#include <engine/core/Timers.hpp>
#include <engine/plugins/providers/Facebook.hpp>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "libs/others/ObjectBase.hpp"
#include "scripts/RegistryKey.hpp"

namespace client {

using FacebookEvent = engine::providers::FacebookEvent;
// Gets the plug-in's event; an errorback gets none when no plug-in is loaded.
using FacebookCallback = std::function<void(const std::optional<FacebookEvent>& event)>;

// The record that starts one operation of the Facebook plug-in.
struct facebookCall {
  bool login = false;
  bool request = false;
  bool dialog = false;
  // The Graph request's arguments in order: path, method, parameter record.
  nlohmann::json args;
  std::string action;
  nlohmann::json options = nlohmann::json::object();
  FacebookCallback callback;
  FacebookCallback errorback;
  // Set when the record was taken from the queue: its place there (1 = the oldest).
  std::optional<std::size_t> queue;
};

// The one object that talks to the Facebook plug-in: loads it 2000 ms after creation, runs one
// operation at a time with the rest queued, ends each operation after a time-out and hands out
// the current access token.
class facebookManager : public ObjectBase {
 public:
  static constexpr const char* kPath = "scripts/authentication/facebookManager";
  static constexpr client::ServiceKey kKey{"FACEBOOK_MANAGER"};
  static constexpr double kLoadDelayMs = 2000;
  static constexpr double kTimeoutMs = 5000;
  // The player may take a while on the plug-in's own login screen; a login that never answers
  // still ends, only later.
  static constexpr double kLoginTimeoutMs = 90000;
  static constexpr double kReloadDelayMs = 2000;

  explicit facebookManager(const Params& params);
  ~facebookManager() override;

  void request(facebookCall call);
  void login(facebookCall call);
  void showDialog(facebookCall call);
  bool isLogined() const;
  std::optional<std::string> getAccessToken() const;
  engine::providers::Facebook* getFacebookPlugin() const { return _facebook; }
  void facebookRequest(facebookCall call);
  void completeFacebookReqest(const FacebookEvent& event);
  std::uint64_t createProcessId() { return ++_processId; }
  void reInitialize();

  struct Callbacks {
    FacebookCallback success;
    FacebookCallback error;
  };

  engine::providers::Facebook* _facebook = nullptr;
  std::optional<std::uint64_t> _currentProcess;
  std::uint64_t _processId = 0;
  std::map<std::uint64_t, Callbacks> _requestCallbackList;
  std::deque<facebookCall> _queue;

  // The friends-list import, which no screen uses: logs in when needed, 10 ms later asks for
  // "me/friends", collects the friends' ids into `_temp` while following the answer's paging,
  // then hands them to getUsernames. `done` gets the ids collected, also after a failure.
  using FriendIds = std::function<void(const std::vector<std::string>& ids)>;
  static constexpr double kFriendsDelayMs = 10;
  static constexpr int kMaxFriendPages = 50;  // a paging chain that never ends stops here
  void getAndAddFacebookFriendsList(FriendIds done = {});
  // Asks for the page after `paging` (its `cursors.after`); false when there is none.
  bool getNextPage(const nlohmann::json& paging);
  // The data service the ids would go to does not exist in this app: a console line, then
  // `done` with the ids.
  void getUsernames();
  std::vector<std::string> _temp;

 private:
  // Runs the call once logged in, logging in first when there is no token.
  void issueLoggedIn(facebookCall call);
  void loadPlugin();
  // What the operation's listener makes of one event of the plug-in.
  void onEvent(std::uint64_t process, std::uint64_t pluginCall, const FacebookEvent& event);
  void onTimeout(std::uint64_t process);
  void issueNext();
  void run(const char* what, const std::function<void()>& fn);

  // Timers and plug-in listeners do nothing once the manager is gone.
  engine::Liveness liveness_;
  bool simulator_ = false;
  bool warnedMissing_ = false;
  engine::TimerHandle timeout_;
  engine::TimerHandle reload_;
  // The plug-in call of the operation in flight, once it has been issued.
  std::uint64_t pluginCall_ = 0;
  // The friends-list import in progress.
  void requestFriendsPage(const nlohmann::json& params);
  void onFriendsPage(const std::optional<FacebookEvent>& event);
  FriendIds friendsDone_;
  int friendPages_ = 0;
};

}  // namespace client
