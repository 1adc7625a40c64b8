/*
 * Turns window minimise and restore events, and the request to quit, into application events for
 * registered listeners, and keeps the settings and alerts the game hands over. A window event
 * enters through the listener made in attachToWindow, passes the suspended_ flag, which pairs each
 * suspend with one resume, and ends in raise, which calls the listeners under the runtime's guard.
 * Alerts go straight to the presenter when one is set; otherwise their callbacks wait in
 * openAlerts_ until pressAlertButton answers them.
 */
#include "engine/system/System.hpp"

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/Runtime.hpp"
#include "engine/input/Input.hpp"

namespace engine::system {
namespace {

// Hands a URL to the desktop's opener without a shell; the grandchild is reaped by init, so
// the game never waits for the browser.
void spawnOpener(const std::string& url) {
  // The middle process exits right after its own fork, so the waitpid below returns almost at once
  // and leaves no zombie.
  pid_t child = fork();
  if (child < 0) return;
  if (child == 0) {
    if (fork() == 0) {
      char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr};
      execvp("xdg-open", argv);
    }
    // Reached by the middle process, and by the grandchild when execvp fails, since execvp returns
    // only on failure. _exit skips the exit handlers and stdio buffers inherited from the game.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
}

// Wants a colon somewhere and no ASCII control bytes; the scheme itself is not checked. "mailto:a"
// passes and "example" fails. Bytes from 0x80 up pass because c is unsigned; as negative chars
// they would compare below 0x20.
bool plausibleUrl(const std::string& url) {
  if (url.empty() || url.front() == '-') return false;  // never an option of the opener
  for (unsigned char c : url) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  return url.find(':') != std::string::npos;
}

}  // namespace

std::string SystemEvent::name() const {
  switch (type) {
    case Type::Start:
      return "applicationStart";
    case Type::Suspend:
      return "applicationSuspend";
    case Type::Resume:
      return "applicationResume";
    case Type::Exit:
      return "applicationExit";
    case Type::Open:
      return "applicationOpen";
  }
  return "unknown";
}

System::System(Runtime& runtime) : runtime_(runtime) {
  // Minimise/restore come from the input facility's window events. It is joined once it
  // exists, without making it (and its display) just for this.
  attachToWindow();
  // With no input facility yet, each Input stage tries again until attachToWindow succeeds and
  // removes this hook.
  if (!windowListener_) {
    attachHook_ = runtime_.addHook(Runtime::Stage::Input, [this] { attachToWindow(); });
  }
}

System::~System() {
  if (attachHook_) runtime_.removeHook(attachHook_);
  // Absent when the input facility went first; its listeners went with it.
  if (windowListener_) {
    if (auto* in = runtime_.findService<input::Input>()) in->removeWindowListener(windowListener_);
  }
}

void System::attachToWindow() {
  if (windowListener_) return;
  auto* in = runtime_.findService<input::Input>();
  if (!in) return;
  windowListener_ = in->addWindowListener([this](const input::WindowEvent& e) {
    if (e.type == input::WindowEvent::Type::Minimized) raiseSuspend();
    if (e.type == input::WindowEvent::Type::Restored) raiseResume();
  });
  if (attachHook_) {
    runtime_.removeHook(attachHook_);
    attachHook_ = 0;
  }
}

const std::string& System::platform() const {
  return runtime_.options().platform;
}

const std::string& System::environment() const {
  return runtime_.options().environment;
}

std::string System::platformName() const {
  return platform() == "ios" ? "iPhone OS" : "Android";
}

// Each request is recorded, refused ones too. True means that the URL passed the check, not that a
// browser opened: a headless run skips the opener, and spawnOpener reports nothing back.
bool System::openURL(const std::string& url) {
  openedUrls_.push_back(url);
  if (!plausibleUrl(url)) {
    runtime_.console().print("System: not opening a malformed URL");
    return false;
  }
  if (!runtime_.options().headless) spawnOpener(url);
  return true;
}

void System::setIdleTimer(bool enabled) {
  idleTimer_ = enabled;
}

void System::setStatusBar(const std::string& mode) {
  statusBar_ = mode;
}

void System::setBadge(int number) {
  badge_ = number;
}

// Listeners hear Exit before quit is called, and exitRequested_ is already set when they run.
void System::exitApp() {
  exitRequested_ = true;
  raise(SystemEvent::Type::Exit);
  runtime_.quit(0);
}

const std::vector<std::string>& System::launchArgs() const {
  return runtime_.options().launchArgs;
}

System::ListenerId System::addEventListener(Listener listener) {
  ListenerId id = nextListener_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void System::removeEventListener(ListenerId id) {
  listeners_.erase(id);
}

// The flag changes before the event goes out, so a listener that leads back here does not cause a
// second suspend.
void System::raiseSuspend() {
  if (suspended_) return;
  suspended_ = true;
  raise(SystemEvent::Type::Suspend);
}

void System::raiseResume() {
  if (!suspended_) return;
  suspended_ = false;
  raise(SystemEvent::Type::Resume);
}

void System::raise(SystemEvent::Type type) {
  SystemEvent event{type};
  // Copy: a listener may add or remove listeners.
  auto snapshot = listeners_;
  for (auto& entry : snapshot) {
    const auto& id = entry.first;
    const auto& fn = entry.second;
    // A listener removed by an earlier one during this event is skipped. One added meanwhile is
    // not in the snapshot and first hears the next event.
    if (!listeners_.count(id)) continue;
    runtime_.guard("system event", [&] { fn(event); });
  }
}

void System::showAlert(const std::string& title, const std::string& message,
                       std::vector<std::string> buttons, AlertCallback onButton) {
  NativeAlert alert{title, message, std::move(buttons)};
  alerts_.push_back(alert);
  if (presenter_) {
    // The copy keeps the running presenter alive even if presenter_ is replaced during the call.
    auto presenter = presenter_;
    runtime_.guard("alert", [&] { presenter(alert, std::move(onButton)); });
    return;
  }
  openAlerts_.push_back(std::move(onButton));
  runtime_.console().print("Alert: " + title + " / " + message);
}

bool System::pressAlertButton(int button) {
  if (openAlerts_.empty()) return false;
  // The oldest alert is answered first. Its callback leaves the queue before it runs, so it may
  // show another alert or press a button itself. An alert with an empty callback still counts as
  // answered.
  auto cb = std::move(openAlerts_.front());
  openAlerts_.erase(openAlerts_.begin());
  if (cb) runtime_.guard("alert", [&] { cb(button); });
  return true;
}

}  // namespace engine::system
