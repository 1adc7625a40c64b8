#pragma once

// A release of the Android back key, given to main's own listener.

#include <engine/input/Events.hpp>

#include "MainModule.hpp"

namespace back_key_test {

// Whether the listener counts the release as handled.
inline bool releaseBackKey() {
  engine::input::KeyEvent up;
  up.keyName = "back";
  up.phase = "up";
  return client::onBackKey(up);
}

}  // namespace back_key_test
