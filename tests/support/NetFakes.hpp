#pragma once

// Recording stand-ins for what the network facade reaches: a scripted client binding, the
// profile store, dialogs, scenes, and screens registered under their registry keys.

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "scripts/DataHandlerPort.hpp"
#include "scripts/PlatformPort.hpp"
#include "scripts/SoundPort.hpp"
#include "scripts/SpinnerPort.hpp"
#include "scripts/UnlocksPort.hpp"
#include "scripts/network/NetworkPorts.hpp"
#include "scripts/network/pomelo_client_class.hpp"

namespace netfakes {

using nlohmann::json;

// One ordered log shared by every stand-in.
struct Recorder {
  std::vector<std::string> calls;
  void add(std::string line) { calls.push_back(std::move(line)); }
  std::vector<std::string> take() {
    auto out = std::move(calls);
    calls.clear();
    return out;
  }
  bool has(const std::string& line) const;
  std::size_t count(const std::string& line) const;
};

// The state of one scripted binding; it outlives the binding object.
struct BindingState {
  int index = 0;
  NetListenerMap raise;
  bool socketOpen = false;
  bool inLobby = false;
  bool cleaned = false;
  int connects = 0;
  struct Sent {
    std::string route;
    json msg;
    NetBinding::Reply cb;
  };
  std::vector<Sent> sent;

  // Raise a listener key as the real binding does.
  void fire(const std::string& key, const json& data = nullptr);
  // The server answers the entry request.
  void join(const json& reply = json::object());
  // The open link is lost.
  void lose();
  // Answer the last request on `route`; false when none is pending.
  bool answer(const std::string& route, const json& reply);
};

class FakeBinding : public NetBinding {
 public:
  FakeBinding(std::shared_ptr<BindingState> s, std::shared_ptr<Recorder> rec)
      : s_(std::move(s)), rec_(std::move(rec)) {}
  void connect() override;
  void destroy() override;
  void clean() override;
  bool isConnected() const override { return s_->socketOpen && s_->inLobby; }
  void request(const std::string& route, const json& msg, Reply cb) override;
  void notify(const std::string& route, const json& msg) override;
  void joinRandomRoom(json& options, Reply cb) override;
  void createRoom(const json& options, Reply cb) override;
  void joinRoom(const json& rid, const json& options, Reply cb) override;
  void leaveRoom() override;
  // The "app" preference group is the real binding's, on the runtime's preference store.
  void setUID(const json& v) override { pomelo_client_class::setUID(v); }
  json getUID() override { return pomelo_client_class::getUID(); }
  void setSID(const json& v) override { pomelo_client_class::setSID(v); }
  void setRID(const json& v) override { pomelo_client_class::setRID(v); }
  void setTime(const json& v) override { pomelo_client_class::setTime(v); }

 private:
  std::shared_ptr<BindingState> s_;
  std::shared_ptr<Recorder> rec_;
};

struct Bindings {
  std::shared_ptr<Recorder> rec;
  std::vector<std::shared_ptr<BindingState>> made = {};
  // Connecting opens the socket at once unless this is false.
  bool autoOpen = true;
  NetBindingFactory factory();
  BindingState& current() { return *made.back(); }
};

struct FakeProfile : client::NullProfilePort {
  std::shared_ptr<Recorder> rec;
  std::optional<std::string> uid = "G100";
  std::optional<std::string> name = "me";
  bool outside = false;
  json friendsStore = json::object();
  json msgTable = json::object();
  json chatCount = json::object();
  json profileData;
  int level = 1;
  int chatForMain = 0, partyChat = 0, friendCount = 0;

  std::optional<std::string> getUserID() override { return uid; }
  std::optional<std::string> getUserName() override { return name; }
  bool getFaceNGmailIsLive() override { return outside; }
  json getfriends() override { return friendsStore; }
  void setfriends(const json& s) override;
  json getMsgTable() override { return msgTable; }
  void setMsgTable(const json& t) override;
  json getConversation(const std::string& partner) override;
  void setConversation(const std::string& partner, const json& messages) override;
  json getChatCount() override { return chatCount; }
  void setChatCount(const json& c) override;
  void setChatCountForMain(bool raise) override;
  void setPartyChatCount(bool raise) override;
  void setFriendCount(bool raise) override;
  std::string getUserNameToView(const json& uid) override;
  json getprofiledata() override { return profileData; }
  int getLevel() override { return level; }
  double getCountDownAudioVolume() override { return 1; }
};

struct FakeDialogs : client::DialogPort {
  using client::DialogPort::createPopUp;
  std::shared_ptr<Recorder> rec;
  bool everShown = false;
  bool up = false;
  std::string text;
  std::vector<std::string> texts;  // every text the dialog showed, in order
  std::function<void()> okFun;
  void createPopUp(const std::string& kind, const json& options, std::function<void()> ok) override;
  bool getInstace() override { return everShown; }
  void destroy() override;
  void changeText(const std::string& t) override;
};

struct FakeSpinner : client::NullSpinnerPort {
  std::shared_ptr<Recorder> rec;
  bool shown = false;
  bool getInstace() override { return shown; }
  void removeAllInstance() override;
};

struct FakeScenes : NetScenes {
  std::shared_ptr<Recorder> rec;
  std::string current = "MAINMENU_SCENE";
  bool gameSceneExists = true;
  std::string currentScene() override { return current; }
  void gotoScene(const std::string& key) override;
  void removeScene(const std::string& key) override;
  DisplayGroupRef sceneView(const std::string& key) override;
  DisplayGroupRef newFreeGroup() override;
};

struct FakeSystem : client::NullPlatformPort {
  std::shared_ptr<Recorder> rec;
  void openURL(const std::string& url) override;
  void exitApp() override;
};

struct FakeSound : client::NullSoundPort {
  std::shared_ptr<Recorder> rec;
  void playSound(const std::string& key, double volume) override;
};

struct FakeData : client::NullDataHandlerPort {
  std::shared_ptr<Recorder> rec;
  std::vector<Callback> pendingFetches;
  bool answerAtOnce = true;
  void fetchDetails(Callback done) override;
  void finishFetches();
};

struct FakeUnlocks : client::NullUnlocksPort {
  std::map<int, bool> friendLevels = {{1, false}, {17, true}, {19, true}};
  std::optional<bool> didIneedToFetchLevelDetails(int level) override;
};

// A stand-in screen: records every call as "KEY.method args" and is open while `open` holds.
struct ScreenBase {
  std::shared_ptr<Recorder> rec;
  std::string key;
  bool open = false;
  void log(const std::string& method, const json& args = nullptr) const;
};

struct Screens;  // defined below

// The reconnection loop a test holds (null until it is made).
struct HeldReconnection : NullNetReconnection {
  explicit HeldReconnection(std::unique_ptr<ReconnectionClass>& held) : held_(held) {}
  ReconnectionClass* loop() override { return held_.get(); }

 private:
  std::unique_ptr<ReconnectionClass>& held_;
};

// Everything wired together, with the screens registered under their keys.
struct World {
  std::shared_ptr<Recorder> rec = std::make_shared<Recorder>();
  Bindings bindings{rec, {}};
  std::shared_ptr<FakeProfile> profile;
  std::shared_ptr<FakeDialogs> dialogs;
  std::shared_ptr<FakeSpinner> spinner;
  std::shared_ptr<FakeScenes> scenes;
  std::shared_ptr<FakeSystem> system;
  std::shared_ptr<FakeSound> sound;
  std::shared_ptr<FakeData> data;
  std::shared_ptr<FakeUnlocks> unlocks;
  std::shared_ptr<Screens> screens;
  std::map<std::string, std::shared_ptr<NetScreenModule>> registry;

  World();
  NetworkPorts ports();
  // Every stand-in as a fresh world has it, each kept at its address (ports made before still
  // reach them); the bindings made so far are forgotten.
  void reset();
  // Opens or closes the stand-in screen registered under `key`.
  void setOpen(const std::string& key, bool open);
  bool isOpen(const std::string& key) const;
  // The stand-in game's draw list (absent: no list).
  void setDrawTable(std::optional<std::size_t> n);
  void setChatPartner(const json& uid);
  void setEndGameChat(bool canSend);

 private:
  void nameScreens();
};

}  // namespace netfakes
