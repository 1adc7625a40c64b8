#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace engine {
class Runtime;
}

namespace engine::system {

// The platform's system events. Minimising the window suspends, restoring it resumes.
struct SystemEvent {
  enum class Type { Start, Suspend, Resume, Exit, Open };
  Type type = Type::Start;
  std::string name() const;  // "applicationStart", "applicationSuspend", ...
};

struct NativeAlert {
  std::string title;
  std::string message;
  std::vector<std::string> buttons;
};

// Platform identity, URLs, idle timer, status bar, badge, exit, launch arguments, native
// alerts and the app's suspend/resume. What the game asks of it is recorded for tests.
class System {
 public:
  using ListenerId = std::uint64_t;
  using Listener = std::function<void(const SystemEvent&)>;
  // Receives the index (1-based) of the button pressed.
  using AlertCallback = std::function<void(int button)>;
  using AlertPresenter = std::function<void(const NativeAlert&, AlertCallback)>;

  explicit System(Runtime& runtime);
  ~System();
  System(const System&) = delete;
  System& operator=(const System&) = delete;

  // "android" or "ios" (a setting), "device" or "simulator".
  const std::string& platform() const;
  const std::string& environment() const;
  bool isSimulator() const { return environment() == "simulator"; }
  // The device's platform name: "Android" or "iPhone OS".
  std::string platformName() const;

  // Recorded; in window mode also handed to the desktop's opener.
  bool openURL(const std::string& url);
  const std::vector<std::string>& openedUrls() const { return openedUrls_; }

  void setIdleTimer(bool enabled);
  bool idleTimer() const { return idleTimer_; }
  void setStatusBar(const std::string& mode);  // "hidden", "default", ...
  const std::string& statusBar() const { return statusBar_; }
  void setBadge(int number);
  int badge() const { return badge_; }

  // Ends the app after the current pass.
  void exitApp();
  bool exitRequested() const { return exitRequested_; }

  const std::vector<std::string>& launchArgs() const;

  // Suspend/resume and the other system events, delivered on the loop under the error guard.
  ListenerId addEventListener(Listener listener);
  void removeEventListener(ListenerId id);
  // The window being minimised or restored, and the test driver, raise these. A second
  // suspend while suspended (or resume while running) is ignored.
  void raiseSuspend();
  void raiseResume();
  void raise(SystemEvent::Type type);
  bool suspended() const { return suspended_; }

  // A native alert with up to a few buttons. Shown by the installed presenter (the display
  // layer) or, with none, recorded and written as a console line; nothing waits for it.
  void showAlert(const std::string& title, const std::string& message,
                 std::vector<std::string> buttons, AlertCallback onButton = {});
  void setAlertPresenter(AlertPresenter presenter) { presenter_ = std::move(presenter); }
  const std::vector<NativeAlert>& alerts() const { return alerts_; }
  // Tests: presses a button (1-based) of the oldest alert that is still open.
  bool pressAlertButton(int button);

 private:
  void attachToWindow();

  Runtime& runtime_;
  std::uint64_t attachHook_ = 0;
  std::uint64_t windowListener_ = 0;
  std::vector<std::string> openedUrls_;
  bool idleTimer_ = true;
  std::string statusBar_ = "default";
  int badge_ = 0;
  bool exitRequested_ = false;
  bool suspended_ = false;
  ListenerId nextListener_ = 1;
  std::map<ListenerId, Listener> listeners_;
  AlertPresenter presenter_;
  std::vector<NativeAlert> alerts_;
  std::vector<AlertCallback> openAlerts_;  // oldest first
};

}  // namespace engine::system
