#pragma once

// What the promotional-popup decider needs of each neighbour besides the profile store, the
// analytics wrapper and the draws: one small interface each. The app wires the App* versions
// (DeciderPorts.cpp: every neighbour found at each use); tests start from the Null* versions.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace engine::display {
class DisplayObject;
class Group;
}  // namespace engine::display

namespace client {

// The other screens the sequence looks at or opens.
class DeciderScreens {
 public:
  virtual ~DeciderScreens() = default;
  // The main menu is up and no waiting room, word choice, score board or game is.
  virtual bool isOtherSceneExist() = 0;
  virtual bool levelMapUp() = 0;
  virtual void showRateUs() = 0;
  // The login popup with its message and the callback it runs when it is done.
  virtual void openLogin(const std::string& msg, std::function<void()> cb) = 0;
};

// No screens: the menu is never alone, so the sequence falls back to the (absent) level map.
class NullDeciderScreens : public DeciderScreens {
 public:
  bool isOtherSceneExist() override { return false; }
  bool levelMapUp() override { return false; }
  void showRateUs() override {}
  void openLogin(const std::string&, std::function<void()>) override {}
};

class AppDeciderScreens : public DeciderScreens {
 public:
  bool isOtherSceneExist() override;
  bool levelMapUp() override;
  void showRateUs() override;
  void openLogin(const std::string& msg, std::function<void()> cb) override;
};

}  // namespace client
