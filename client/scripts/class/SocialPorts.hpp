#pragma once

// What the friends screen, the private chat, the party screens and the party object need of
// their neighbours besides the profile store (ProfilePort), the dialog factory (DialogPort) and
// the analytics wrapper (AnalyticsPort),
// one small interface per neighbour. The app wires the App* versions (each finds its module in
// the run's registries at every use); tests start from the Null* versions, which skip the step
// each call stands for.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace engine::display {
class Group;
}  // namespace engine::display

namespace client {

// The other screens the social screens reach; each call does nothing when that screen is not up.
class SocialScreens {
 public:
  virtual ~SocialScreens() = default;
  virtual void tofrontForFriend() = 0;
  virtual void friendsCount() = 0;
  virtual void inviteFriends() = 0;
  virtual double adspaceBottom() = 0;  // where a panel's header starts
  virtual bool levelMapUp() = 0;
  // The level map answers no completion: `done` runs once the update was asked for.
  virtual void updateLevel(std::function<void()> done) = 0;
  virtual bool partyUp() = 0;
  virtual void sendPartyInvite(const nlohmann::json& params) = 0;
  // The sign-in popup with its message, opened on top of everything.
  virtual void openLogin(const std::string& msg, const std::string& callingFrom) = 0;
};

// The menu around the party object: the main menu, its bottom panels and the waiting room.
class PartyMenu {
 public:
  virtual ~PartyMenu() = default;
  virtual bool menuUp() = 0;
  virtual void partyCount() = 0;
  virtual bool lobbyUp() = 0;
  // Profile, friends, shop and private chat closed when open.
  virtual void closePanels() = 0;
  // The party screen opened in the menu's group, or its slots redrawn when it is open.
  virtual void openOrRedrawPartyScreen() = 0;
  // Only its slots redrawn, when it is open.
  virtual void redrawPartyScreen() = 0;
};

// The app's clock, as the party object uses it.
class PartyRuntime {
 public:
  virtual ~PartyRuntime() = default;
  virtual void after(double ms, std::function<void()> fn) = 0;
};

// No other screen is up.
class NullSocialScreens : public SocialScreens {
 public:
  void tofrontForFriend() override {}
  void friendsCount() override {}
  void inviteFriends() override {}
  double adspaceBottom() override { return 0; }
  bool levelMapUp() override { return false; }
  void updateLevel(std::function<void()>) override {}
  bool partyUp() override { return false; }
  void sendPartyInvite(const nlohmann::json&) override {}
  void openLogin(const std::string&, const std::string&) override {}
};

class NullPartyMenu : public PartyMenu {
 public:
  bool menuUp() override { return false; }
  void partyCount() override {}
  bool lobbyUp() override { return false; }
  void closePanels() override {}
  void openOrRedrawPartyScreen() override {}
  void redrawPartyScreen() override {}
};

// A clock that never fires.
class NullPartyRuntime : public PartyRuntime {
 public:
  void after(double, std::function<void()>) override {}
};

// ---- The app's wiring.

class AppSocialScreens : public SocialScreens {
 public:
  void tofrontForFriend() override;
  void friendsCount() override;
  void inviteFriends() override;
  double adspaceBottom() override;
  bool levelMapUp() override;
  void updateLevel(std::function<void()> done) override;
  bool partyUp() override;
  void sendPartyInvite(const nlohmann::json& params) override;
  void openLogin(const std::string& msg, const std::string& callingFrom) override;
};

class AppPartyMenu : public PartyMenu {
 public:
  bool menuUp() override;
  void partyCount() override;
  bool lobbyUp() override;
  void closePanels() override;
  void openOrRedrawPartyScreen() override;
  void redrawPartyScreen() override;
};

class AppPartyRuntime : public PartyRuntime {
 public:
  void after(double ms, std::function<void()> fn) override;
};

}  // namespace client
