#include "scripts/authentication/facebookManager.hpp"

#include <engine/core/Console.hpp>
#include <engine/core/Runtime.hpp>

#include "CustomConfig.hpp"

namespace client {
namespace {

using nlohmann::json;
using Kind = FacebookEvent::Kind;
using Phase = FacebookEvent::Phase;

const RegisterModule kModule(facebookManager::kPath, [] { return newClass<facebookManager>(); });

const std::vector<std::string> kPermissions = {"email", "user_friends"};

FacebookEvent errorEvent() {
  FacebookEvent e;
  e.isError = true;
  return e;
}

}  // namespace

facebookManager::facebookManager(const Params& params) : BASE_CLASS("facebookManager", params) {
  auto& rt = engine::Runtime::current();
  simulator_ = rt.options().environment == "simulator";
  // In the simulator no plug-in is loaded and every call fails at once.
  if (!simulator_) {
    rt.timers().performWithDelay(
        kLoadDelayMs, [this](const auto&) { loadPlugin(); }, 1, liveness_);
  }
}

// The plug-in's listeners and the timers hold the manager weakly; nothing to undo here (the
// plug-in may already be gone when the run ends).
facebookManager::~facebookManager() = default;

void facebookManager::run(const char* what, const std::function<void()>& fn) {
  if (fn) engine::Runtime::current().guard(what, fn);
}

void facebookManager::loadPlugin() {
  auto& plugin = engine::Runtime::current().service<engine::providers::Facebook>();
  if (!plugin.load()) {
    _facebook = nullptr;
    if (!warnedMissing_) engine::print("facebookManager: the Facebook plug-in is not available");
    warnedMissing_ = true;
    return;
  }
  _facebook = &plugin;
  // Operations do not wait for this event.
  _facebook->init(liveness_.bind([](const FacebookEvent& e) {
    if (e.isError) engine::print("facebookManager: the Facebook plug-in did not initialise");
  }));
}

void facebookManager::reInitialize() {
  if (simulator_) {
    _facebook = nullptr;
    return;
  }
  auto& timers = engine::Runtime::current().timers();
  timers.cancel(reload_);
  reload_ = timers.performWithDelay(
      kReloadDelayMs, [this](const auto&) { loadPlugin(); }, 1, liveness_);
}

std::optional<std::string> facebookManager::getAccessToken() const {
  if (!_facebook || !_facebook->isActive()) return std::nullopt;
  auto token = _facebook->getCurrentAccessToken();
  if (!token || token->empty()) return std::nullopt;
  return token;
}

bool facebookManager::isLogined() const {
  return getAccessToken().has_value();
}

void facebookManager::login(facebookCall call) {
  facebookCall c;
  c.login = true;
  c.callback = std::move(call.callback);
  c.errorback = std::move(call.errorback);
  facebookRequest(std::move(c));
}

void facebookManager::request(facebookCall call) {
  call.request = true;
  call.login = false;
  call.dialog = false;
  issueLoggedIn(std::move(call));
}

void facebookManager::showDialog(facebookCall call) {
  call.dialog = true;
  call.login = false;
  call.request = false;
  // A failed login here ends silently: no errorback is passed on.
  call.errorback = nullptr;
  issueLoggedIn(std::move(call));
}

void facebookManager::issueLoggedIn(facebookCall call) {
  if (isLogined()) {
    facebookRequest(std::move(call));
    return;
  }
  // The login is an operation of its own; its success issues the call.
  auto pending = std::make_shared<facebookCall>(std::move(call));
  facebookCall first;
  first.callback = [this, pending](const std::optional<FacebookEvent>&) {
    facebookRequest(std::move(*pending));
  };
  first.errorback = pending->errorback;
  login(std::move(first));
}

void facebookManager::facebookRequest(facebookCall call) {
  if (!_facebook) {
    // Before the plug-in has loaded, or without one: fail now, never queue.
    if (call.errorback) run("facebookManager errorback", [&] { call.errorback(std::nullopt); });
    return;
  }
  if (_currentProcess) {
    if (call.queue) {
      _queue.push_front(std::move(call));
    } else {
      _queue.push_back(std::move(call));
    }
    return;
  }
  const std::uint64_t id = createProcessId();
  _currentProcess = id;
  _requestCallbackList[id] = Callbacks{call.callback, call.errorback};
  pluginCall_ = 0;

  auto& timers = engine::Runtime::current().timers();
  timers.cancel(timeout_);
  const bool isLogin = call.login;
  timeout_ = timers.performWithDelay(
      isLogin ? kLoginTimeoutMs : kTimeoutMs, [this, id](const auto&) { onTimeout(id); }, 1,
      liveness_);

  engine::providers::Facebook::Listener listener =
      liveness_.bind([this, id](const FacebookEvent& e) { onEvent(id, pluginCall_, e); });
  _facebook->setFBConnectListener(listener);

  if (call.login) {
    pluginCall_ = _facebook->login(kPermissions, listener);
  } else if (call.request && call.args.is_array() && !call.args.empty()) {
    const json& a = call.args;
    const std::string path = a[0].is_string() ? a[0].get<std::string>() : std::string();
    const std::string method =
        a.size() > 1 && a[1].is_string() ? a[1].get<std::string>() : std::string("GET");
    const json params = a.size() > 2 && a[2].is_object() ? a[2] : json::object();
    pluginCall_ = _facebook->request(path, method, params);
  } else if (call.dialog) {
    pluginCall_ = _facebook->showDialog(call.action, call.options);
  }
  // Nothing issued: the time-out ends the operation.
}

void facebookManager::onEvent(std::uint64_t process, std::uint64_t pluginCall,
                              const FacebookEvent& event) {
  // An event of an operation that has already ended, or of another plug-in call than the one
  // in flight, completes nothing.
  if (!_currentProcess || *_currentProcess != process) return;
  if (event.call != 0 && pluginCall != 0 && event.call != pluginCall) return;

  FacebookEvent e = event;
  switch (e.kind) {
    case Kind::Login:
      if (e.phase == Phase::LoggedIn) {
        completeFacebookReqest(e);
      } else if (e.phase == Phase::LoginCancelled || e.phase == Phase::LoginFailed) {
        e.isError = true;
        completeFacebookReqest(e);
      }
      return;
    case Kind::Request:
      // A Graph error is left to the time-out.
      if (!e.isError) completeFacebookReqest(e);
      return;
    case Kind::Dialog:
      completeFacebookReqest(e);
      return;
    default:
      if (e.isError) {
        completeFacebookReqest(e);
      } else if (!e.didComplete) {
        e.isError = true;
        completeFacebookReqest(e);
      }
      return;
  }
}

void facebookManager::onTimeout(std::uint64_t process) {
  if (!_currentProcess || *_currentProcess != process) return;
  engine::print("facebookManager: a Facebook operation timed out");
  completeFacebookReqest(errorEvent());
  reInitialize();
}

void facebookManager::completeFacebookReqest(const FacebookEvent& event) {
  if (!_currentProcess) return;
  const std::uint64_t id = *_currentProcess;
  _currentProcess.reset();
  pluginCall_ = 0;
  engine::Runtime::current().timers().cancel(timeout_);
  timeout_ = {};

  FacebookCallback fn;
  if (auto it = _requestCallbackList.find(id); it != _requestCallbackList.end())
    fn = event.isError ? it->second.error : it->second.success;
  if (fn) run("facebookManager callback", [&] { fn(event); });

  // A callback that started an operation of its own goes first; the waiting ones keep their
  // places.
  issueNext();
}

void facebookManager::issueNext() {
  // A waiting call that fails at once (the plug-in went away) leaves the manager idle: go on.
  while (!_currentProcess && !_queue.empty()) {
    facebookCall next = std::move(_queue.front());
    _queue.pop_front();
    next.queue = 1;
    facebookRequest(std::move(next));
  }
}

}  // namespace client
