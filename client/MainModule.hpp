#pragma once

#include <engine/input/Events.hpp>
#include <engine/notify/Notifications.hpp>
#include <memory>

#include "Globals.hpp"

namespace engine {
class Runtime;
}

namespace client {

// The entry module `main`: splash "BG.png" at once; nothing else for 2000 ms; then push
// registration, the configuration object and its init, and a notification that launched the
// app. The back-key listener is live from the start.
//
// A launch through a notification carries the launch argument
//   notification={"type":"local"|"remote","alert":...,"custom":{"name":...}}
void runMainModule(engine::Runtime& runtime);

inline constexpr double kSplashMs = 2000;
inline constexpr double kNotificationLogDelayMs = 5500;
inline constexpr const char* kSplashImage = "BG.png";
inline constexpr const char* kLaunchNotificationArg = "notification=";

// The notification handler of `main`.
void onNotification(const engine::notify::NotificationEvent& event);

// The back-key listener of `main`: answers whether the event counts as handled.
bool onBackKey(const engine::input::KeyEvent& event);

}  // namespace client
