/*
 * Callers hold a ProfilePort and need not know whether a store exists. The three classes form a
 * chain: the interface, a version with fixed answers, and one that derives from it and reuses
 * those answers whenever its lookup gives null. Control passes from an AppProfilePort method
 * through store() to the ProfileManager, or else to the base class. JSON and optional results are
 * returned by value, so a change to one reaches the store only through the matching setter.
 */
#pragma once

// What other modules need of the player's profile store, as one interface. The app wires
// AppProfilePort (the run's ProfileManager, found at each use); tests start from NullProfilePort,
// which answers as the app does while there is no store.

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// Declared outside namespace client, since inside it the name would mean a different type,
// client::ProfileManager. A forward declaration is enough because the header uses only pointers to
// it.
class ProfileManager;

namespace client {

// A method added here as pure virtual needs a body in NullProfilePort too, or neither that class
// nor a test port built on it can be created.
class ProfilePort {
 public:
  virtual ~ProfilePort() = default;
  virtual std::optional<std::string> getUserID() = 0;
  virtual std::optional<std::string> getUserName() = 0;
  // Takes JSON rather than a string, so a uid field of a message can be passed without a type
  // check; a value that is not a string must be accepted.
  virtual std::string getUserNameToView(const nlohmann::json& uid) = 0;
  virtual bool getFaceNGmailIsLive() = 0;
  virtual void setFaceNGmailIsLive(bool live) = 0;
  virtual nlohmann::json getprofiledata() = 0;  // null before the first fetch
  virtual int getLevel() = 0;
  virtual void setCoinsCount(const nlohmann::json& coins) = 0;
  // JSON because the answer is not of one fixed type: NullProfilePort gives false. Test the type
  // before calculating with it.
  virtual nlohmann::json getValOflifeTimer() = 0;
  virtual void setLifeCount(int count) = 0;
  virtual nlohmann::json getfriends() = 0;
  virtual void setfriends(const nlohmann::json& store) = 0;
  virtual nlohmann::json getMsgTable() = 0;
  virtual void setMsgTable(const nlohmann::json& table) = 0;
  // One conversation of the chat table, read and saved without the rest of the history.
  virtual nlohmann::json getConversation(const std::string& partner) = 0;
  // The list given is the conversation's full content, not just the messages to add.
  virtual void setConversation(const std::string& partner, const nlohmann::json& messages) = 0;
  virtual nlohmann::json getChatCount() = 0;
  virtual void setChatCount(const nlohmann::json& counts) = 0;
  virtual void setChatCountForMain(bool raise) = 0;
  virtual void setPartyChatCount(bool raise) = 0;
  virtual void setFriendCount(bool raise) = 0;
  virtual bool getAudio() = 0;
  virtual void setAudio(bool on) = 0;
  virtual double getCountDownAudioVolume() = 0;
  virtual void setShowRateUs(bool never) = 0;
  // What the friends, chat and party screens read.
  virtual nlohmann::json getRecentFriendList() = 0;  // uids, the latest chat partner first
  virtual bool getRemoveAdd() = 0;
  virtual std::optional<std::string> getProfileURL() = 0;
  virtual std::optional<std::string> getcurrentavatar() = 0;
  // What the result screens read and keep.
  virtual std::optional<long long> getTrophyCount() = 0;
  // Read as an optional integer though setCoinsCount takes JSON. Empty means the count is unknown,
  // which is not the same as zero, so test it before doing arithmetic.
  virtual std::optional<long long> getCoinsCount() = 0;
  virtual double getAddsShownGameCount() = 0;
  virtual void setAddsShownGameCount(double count) = 0;
  virtual double getAdds_Visibility() = 0;
  // What the promotional popups read and keep.
  virtual nlohmann::json getAllPopUpsFile() = 0;  // null before the first fetch
  virtual bool getnewUserOrNot() = 0;
  virtual bool isLoggedinUser() = 0;
  virtual double getPopUpShownTimer() = 0;  // seconds, 0 before the first record
  // Takes no time from the caller; choosing what to record is left to the implementation.
  virtual void setPopUpShownTimer() = 0;
  virtual bool getShareGameToday() = 0;
  virtual int getSessionCountToday() = 0;
};

// No store: nothing is kept, and each read answers its safe default.
class NullProfilePort : public ProfilePort {
 public:
  std::optional<std::string> getUserID() override { return std::nullopt; }
  std::optional<std::string> getUserName() override { return std::nullopt; }
  // Unlike getUserName, which is empty here, this gives text that can be shown as it is.
  std::string getUserNameToView(const nlohmann::json&) override { return "Guest"; }
  bool getFaceNGmailIsLive() override { return false; }
  void setFaceNGmailIsLive(bool) override {}
  nlohmann::json getprofiledata() override { return nullptr; }
  // Levels start from 1 for a caller without a store, so 0 does not have to be handled on its
  // account.
  int getLevel() override { return 1; }
  void setCoinsCount(const nlohmann::json&) override {}
  nlohmann::json getValOflifeTimer() override { return false; }
  void setLifeCount(int) override {}
  // An empty object rather than null lets callers iterate or look up a key without a special case.
  // The chat tables do the same, and the list reads give an empty array.
  nlohmann::json getfriends() override { return nlohmann::json::object(); }
  void setfriends(const nlohmann::json&) override {}
  nlohmann::json getMsgTable() override { return nlohmann::json::object(); }
  void setMsgTable(const nlohmann::json&) override {}
  nlohmann::json getConversation(const std::string&) override { return nlohmann::json::array(); }
  void setConversation(const std::string&, const nlohmann::json&) override {}
  nlohmann::json getChatCount() override { return nlohmann::json::object(); }
  void setChatCount(const nlohmann::json&) override {}
  void setChatCountForMain(bool) override {}
  void setPartyChatCount(bool) override {}
  void setFriendCount(bool) override {}
  // Sound counts as on without a store. setAudio(false) is dropped, so a later read still gives
  // true.
  bool getAudio() override { return true; }
  void setAudio(bool) override {}
  double getCountDownAudioVolume() override { return 1; }
  void setShowRateUs(bool) override {}
  nlohmann::json getRecentFriendList() override { return nlohmann::json::array(); }
  bool getRemoveAdd() override { return false; }
  std::optional<std::string> getProfileURL() override { return std::nullopt; }
  std::optional<std::string> getcurrentavatar() override { return std::nullopt; }
  std::optional<long long> getTrophyCount() override { return std::nullopt; }
  std::optional<long long> getCoinsCount() override { return std::nullopt; }
  double getAddsShownGameCount() override { return 0; }
  void setAddsShownGameCount(double) override {}
  double getAdds_Visibility() override { return 1; }
  nlohmann::json getAllPopUpsFile() override { return nullptr; }
  bool getnewUserOrNot() override { return false; }
  bool isLoggedinUser() override { return false; }
  double getPopUpShownTimer() override { return 0; }
  void setPopUpShownTimer() override {}
  // With no store, nothing counts as done today: no share here and zero sessions below.
  bool getShareGameToday() override { return false; }
  int getSessionCountToday() override { return 0; }
};

// The run's ProfileManager (or the one store answers), found at each use; without one it
// answers as NullProfilePort.
class AppProfilePort : public NullProfilePort {
 public:
  using Store = std::function<ProfileManager*()>;
  // Being explicit, it keeps a lambda or a Store from turning into a port unnoticed. The empty
  // default selects the registry lookup.
  explicit AppProfilePort(Store store = {});

  // Each method of the interface is overridden below. One left out would still compile, since the
  // base class has a body for it, but would give the fixed answer even when a store exists.
  std::optional<std::string> getUserID() override;
  std::optional<std::string> getUserName() override;
  std::string getUserNameToView(const nlohmann::json& uid) override;
  bool getFaceNGmailIsLive() override;
  void setFaceNGmailIsLive(bool live) override;
  nlohmann::json getprofiledata() override;
  int getLevel() override;
  void setCoinsCount(const nlohmann::json& coins) override;
  nlohmann::json getValOflifeTimer() override;
  void setLifeCount(int count) override;
  nlohmann::json getfriends() override;
  void setfriends(const nlohmann::json& store) override;
  nlohmann::json getMsgTable() override;
  void setMsgTable(const nlohmann::json& table) override;
  nlohmann::json getConversation(const std::string& partner) override;
  void setConversation(const std::string& partner, const nlohmann::json& messages) override;
  nlohmann::json getChatCount() override;
  void setChatCount(const nlohmann::json& counts) override;
  void setChatCountForMain(bool raise) override;
  void setPartyChatCount(bool raise) override;
  void setFriendCount(bool raise) override;
  bool getAudio() override;
  void setAudio(bool on) override;
  double getCountDownAudioVolume() override;
  void setShowRateUs(bool never) override;
  nlohmann::json getRecentFriendList() override;
  bool getRemoveAdd() override;
  std::optional<std::string> getProfileURL() override;
  std::optional<std::string> getcurrentavatar() override;
  std::optional<long long> getTrophyCount() override;
  std::optional<long long> getCoinsCount() override;
  double getAddsShownGameCount() override;
  void setAddsShownGameCount(double count) override;
  double getAdds_Visibility() override;
  nlohmann::json getAllPopUpsFile() override;
  bool getnewUserOrNot() override;
  bool isLoggedinUser() override;
  double getPopUpShownTimer() override;
  void setPopUpShownTimer() override;
  bool getShareGameToday() override;
  int getSessionCountToday() override;

 private:
  // The pointer is borrowed for a single call and not owned or kept, so each method asks again.
  ProfileManager* store() const;
  // Set only by the constructor; being empty is what sends store() to the registry.
  Store store_;
};

}  // namespace client
