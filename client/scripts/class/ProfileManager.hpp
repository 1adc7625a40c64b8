#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "scripts/RegistryKey.hpp"

namespace engine {
class Runtime;
namespace storage {
class KeyValueStore;
}
}  // namespace engine

// Where the profile store keeps its record: a plain preference store for the record and a
// protected store for the per-user key. Both must write atomically.
class ProfileStorage {
 public:
  virtual ~ProfileStorage() = default;
  virtual std::optional<std::string> getEntry(const std::string& name) = 0;
  virtual bool setEntry(const std::string& name, const std::string& text) = 0;
  // A store that cannot remove leaves the entry behind; nothing names it any more.
  virtual bool removeEntry(const std::string& name) {
    (void)name;
    return false;
  }
  // Every entry whose name starts with `prefix`, in name order; nullopt when the store cannot
  // list its entries (each name is then looked up).
  virtual std::optional<std::vector<std::pair<std::string, std::string>>> entriesWithPrefix(
      const std::string& prefix) {
    (void)prefix;
    return std::nullopt;
  }
  virtual std::optional<std::string> getSecret(const std::string& name) = 0;
  virtual bool setSecret(const std::string& name, const std::string& value) = 0;
  virtual bool removeSecret(const std::string& name) = 0;
};

// ProfileStorage on the engine's preference store and protected store.
class EngineProfileStorage : public ProfileStorage {
 public:
  EngineProfileStorage(engine::storage::KeyValueStore& preferences,
                       engine::storage::KeyValueStore& protectedStore)
      : prefs_(preferences), protected_(protectedStore) {}
  // The runtime's own stores.
  static std::shared_ptr<EngineProfileStorage> forRuntime(engine::Runtime& runtime);

  std::optional<std::string> getEntry(const std::string& name) override;
  bool setEntry(const std::string& name, const std::string& text) override;
  bool removeEntry(const std::string& name) override;
  std::optional<std::vector<std::pair<std::string, std::string>>> entriesWithPrefix(
      const std::string& prefix) override;
  std::optional<std::string> getSecret(const std::string& name) override;
  bool setSecret(const std::string& name, const std::string& value) override;
  bool removeSecret(const std::string& name) override;

 private:
  engine::storage::KeyValueStore& prefs_;
  engine::storage::KeyValueStore& protected_;
};

// Pure functions on the saved record (nlohmann::json), kept apart so they can be tested alone.
namespace profile_record {
// Entry name of the record in the preference store.
inline constexpr const char* kEntryName = "new_ProfileData";
// Entry of the per-user key in the protected store.
inline constexpr const char* kSecretEntry = "profile.secretKey";
// The largest record text that is written; a larger one keeps the last good record stored.
inline constexpr std::size_t kMaxRecordBytes = 8 * 1024 * 1024;
// The chat table lives beside the record, one entry per conversation, so that saving a message
// writes its conversation only. The index entry lists the conversations' escaped names.
inline constexpr const char* kChatIndexEntry = "new_ProfileData.chats";
inline constexpr const char* kChatEntryPrefix = "new_ProfileData.chat.";
// A partner's id with every byte but letters, digits, '-' and '_' written as %XX.
std::string escapeChatKey(const std::string& partner);
// The id back from its escaped form; nullopt when the text is not one.
std::optional<std::string> unescapeChatKey(const std::string& escaped);
// Entry name of one conversation.
std::string chatEntryName(const std::string& partner);
// The friends store lives beside the record too: each element of its lists in an entry of its
// own, numbered in the order elements were stored, so a friend push writes what it changed
// only. The head entry holds the numbers in use ({"first", "next"}), the shape entry the store
// with its lists emptied (which lists there are, and any field that is not a list).
inline constexpr const char* kFriendsHeadEntry = "new_ProfileData.friends";
inline constexpr const char* kFriendsShapeEntry = "new_ProfileData.friends.shape";
inline constexpr const char* kFriendEntryPrefix = "new_ProfileData.friend.";
// Entry name of the stored element with number `seq`: {"list": name, "entry": element}.
std::string friendEntryName(long long seq);

// A fresh copy of the default record.
nlohmann::json defaults();
// Adds every default key the record lacks; a known key of the wrong type takes its default
// (or is removed when its default is absent). Present values, falsy ones included, and unknown
// keys are kept. Returns the names of the keys that were replaced because of their type.
std::vector<std::string> fillIn(nlohmann::json& record);
// Parses a stored entry; nullopt when it is not the text of a JSON object.
std::optional<nlohmann::json> parse(const std::string& text);
// The stored text of the record (the key is never part of it).
std::string serialise(const nlohmann::json& record);
// The same text without one of the record's keys (the record is left as it was).
std::string serialiseWithout(nlohmann::json& record, const std::string& key);
// Lua-style truth: anything but null (absent) and false.
bool isSet(const nlohmann::json& value);
}  // namespace profile_record

// The player's profile store: one record in memory, written whole under "new_ProfileData", the
// chat table, written one conversation at a time, and the friends store, written one changed
// element at a time.
class ProfileManager {
 public:
  static constexpr client::ServiceKey kKey{"PROFILE_MANAGER"};
  using UserPropertySink = std::function<void(const std::string& name, const std::string& value)>;
  using LogSink = std::function<void(const std::string& line)>;
  using Clock = std::function<double()>;  // seconds since the epoch

  explicit ProfileManager(std::shared_ptr<ProfileStorage> storage);

  // Analytics user properties ("coins", "title_count", "avatar_count").
  void setUserPropertySink(UserPropertySink sink) { userProperty_ = std::move(sink); }
  void setLogSink(LogSink sink) { log_ = std::move(sink); }
  void setClock(Clock clock) { clock_ = std::move(clock); }

  void initialize();
  void save();

  // Saves requested while a batch is open are written once, when the outermost batch closes.
  class SaveBatch {
   public:
    explicit SaveBatch(ProfileManager& profile) : profile_(profile) { ++profile_.batchDepth_; }
    ~SaveBatch();
    SaveBatch(const SaveBatch&) = delete;
    SaveBatch& operator=(const SaveBatch&) = delete;

   private:
    ProfileManager& profile_;
  };
  bool initialized() const { return initialized_; }
  // The live record; the per-user key is never part of it.
  nlohmann::json& record() {
    friendsDirty_ = true;
    return record_;
  }

  // Identity and account
  std::optional<std::string> getUserID() const;
  void setUserID(std::optional<std::string> id);
  std::optional<std::string> getUserName() const;
  void setUserName(std::optional<std::string> name);
  std::optional<std::string> getsecretKey() const;
  void setsecretKey(std::optional<std::string> key);
  std::optional<std::string> getloginType() const;
  void setloginType(std::optional<std::string> type);
  std::string getNotificationToken() const;
  void setNotificationToken(const std::string& token);
  // nullopt stands for false (no picture URL).
  std::optional<std::string> getProfileURL() const;
  void setProfileURL(const std::string& url);
  bool getnewUserOrNot() const;
  void setnewUserOrNot(bool value);
  bool getLoginPopupForFirstTime() const;
  void setLoginPopupForFirstTime(bool value);

  // Server mirror
  nlohmann::json& getprofiledata();
  void setprofiledata(nlohmann::json details);
  nlohmann::json& getStats();
  void setstats(nlohmann::json stats);
  nlohmann::json& getRewards();
  void setRewards(nlohmann::json rewards);
  nlohmann::json& getfriends();
  void setfriends(nlohmann::json friends);
  int getIsBanned() const;
  void setisBanned(const nlohmann::json& value);

  // Fields of the server's profile record
  int getLevel() const;
  void setLevel(int level);
  std::optional<long long> getCoinsCount() const;
  // Accepts a number or numeric text; anything else is ignored.
  void setCoinsCount(const nlohmann::json& coins);
  std::optional<long long> getTrophyCount() const;
  void setTrophyCount(const nlohmann::json& trophies);
  int getTreasureOpenedCount() const;
  void increaseTreasureOpenedCount();
  // Owned ids: an array, or null when absent. Stored JSON texts are decoded on read.
  nlohmann::json getTitles() const;
  void setTitles(const nlohmann::json& ids);
  nlohmann::json getavatar() const;
  void setavatar(const nlohmann::json& ids);
  nlohmann::json getDrawTools() const;
  void setDrawTools(const nlohmann::json& ids);
  std::optional<std::string> getcurrentTitle() const;
  void setcurrentTitle(const std::string& id);
  std::optional<std::string> getcurrentavatar() const;
  void setcurrentavatar(const std::string& id);
  int getLifeCount() const;
  void setLifeCount(int count);

  // Chat history and badges. The table is every conversation by partner id; setting it writes
  // the conversations that changed. A conversation alone is read and written in time
  // independent of the rest of the history.
  nlohmann::json& getMsgTable();
  void setMsgTable(nlohmann::json table);
  // The stored messages with one partner (an empty list when none).
  nlohmann::json getConversation(const std::string& partner) const;
  void setConversation(const std::string& partner, nlohmann::json messages);
  nlohmann::json& getChatCount();
  void setChatCount(nlohmann::json counts);
  int getFriendCount() const;
  void setFriendCount(bool raise);
  int getChatCountForMain() const;
  void setChatCountForMain(bool raise);
  int getPartyChatCount() const;
  void setPartyChatCount(bool raise);
  nlohmann::json& getRecentFriendList();
  void setRecentFriendList(nlohmann::json list);

  // Client counters and settings
  bool getAudio() const;
  void setAudio(bool on);
  int getPicCount() const;
  void setPicCount(int count);
  double getCountDownAudioVolume() const;
  int getDay() const;
  void setDay(int dayOfMonth);
  int getSessionCountToday() const;
  bool getShareGameToday() const;
  void setShareGameToday();
  nlohmann::json getTasksToComplete() const;
  void setTasksToComplete(const nlohmann::json& value);
  nlohmann::json getTasksCompleted() const;
  void setTasksCompleted(const nlohmann::json& value);
  double getLifeTimerOne() const;
  void setLifeTimerOne(double seconds);
  double getLifeTimerTwo() const;
  void setLifeTimerTwo(double seconds);
  // The last lifeTimerRecord, or false when none.
  nlohmann::json getValOflifeTimer() const;
  void setValOflifeTimer(nlohmann::json record);

  // Ads and remote settings
  bool getRemoveAdd() const;
  void setRemoveAdd(const nlohmann::json& value);
  bool getAdPlayTimerOver() const;
  void setAdPlayTimerOver(bool over);
  nlohmann::json& getAndSetTimeRemaningToShowAds(const nlohmann::json& record = nullptr);
  double getAd_time() const;
  void setAd_time(double ms);
  double getAdds_Visibility() const;
  void setAdds_Visibility(double value);
  double getAddsShownGameCount() const;
  void setAddsShownGameCount(double count);
  nlohmann::json getAddsShownFrom() const;
  void setAddsShownFrom(const nlohmann::json& value);
  int getHeartsCount() const;
  void setHeartsCount(const nlohmann::json& value);
  bool getShowRateUs() const;
  void setShowRateUs(bool never);
  double getTimerForRemoteConfig() const;
  void setTimerForRemoteConfig(const nlohmann::json& seconds);
  nlohmann::json& getAllPopUpsFile();
  void setAllPopUpsFile(nlohmann::json file);

  // Kept for the older record's fields
  nlohmann::json getResetDone() const;
  void setResetDone(const nlohmann::json& value);
  void setLocation();
  nlohmann::json getLocation() const;
  bool isTesting() const;
  nlohmann::json getNotificationIsOnorOF() const;
  void setNotificationIsOnorOF(const nlohmann::json& value);
  nlohmann::json& getpartyMsgTable();
  void setpartyMsgTable(nlohmann::json table);
  nlohmann::json getHintCost() const;
  void setHintCost(const nlohmann::json& value);
  nlohmann::json getExtendCost() const;
  void setExtendCost(const nlohmann::json& value);
  nlohmann::json getCritiUpdate() const;
  void setCritiUpdate(const nlohmann::json& value);
  nlohmann::json getCurrentStoreVer() const;
  void setCurrentStoreVer(const nlohmann::json& value);
  // Row fields of the older level table copy (coinsToSkipTab), by level.
  nlohmann::json getCoinsToSkip(int level) const;
  nlohmann::json getText(int level) const;

  // Run-time values (never saved)
  bool getFaceNGmailIsLive() const { return faceNGmailIsLive_; }
  void setFaceNGmailIsLive(bool live) { faceNGmailIsLive_ = live; }
  bool getsupportRecon() const { return supportRecon_; }
  void setsupportRecon(bool support) { supportRecon_ = support; }
  double getPopUpShownTimer() const { return popUpShownTimer_; }
  void setPopUpShownTimer();

  // Account kind and display name
  bool isLoggedinUser();
  static bool isHeLoggedinUser(const std::optional<std::string>& uid);
  bool AmITempUser() const;
  std::string getUserNameToView(const std::optional<std::string>& uid) const;

 private:
  void logLine(const std::string& line) const;
  void userProperty(const std::string& name, const std::string& value) const;
  void setField(const char* key, nlohmann::json value, bool saveNow);
  nlohmann::json& details();
  const nlohmann::json* detail(const char* key) const;
  void setDetail(const char* key, nlohmann::json value);
  nlohmann::json ownedList(const char* key) const;
  void setOwnedList(const char* key, const nlohmann::json& ids, const char* property);
  std::optional<std::string> stringField(const char* key) const;
  double numberField(const char* key, double fallback) const;
  bool boolField(const char* key, bool fallback) const;
  nlohmann::json& tableField(const char* key);
  void keepAside(const std::string& text);
  void loadChats();
  void migrateChats(nlohmann::json& record);
  bool writeConversation(const std::string& partner);
  bool writeChatIndex();
  void forgetConversation(const std::string& partner);
  void loadFriends(nlohmann::json& record);
  void compactFriends();
  bool writeFriends(const nlohmann::json& store);
  bool writeFriendHead();
  void removeFriendEntry(long long seq);

  std::shared_ptr<ProfileStorage> storage_;
  UserPropertySink userProperty_;
  LogSink log_;
  Clock clock_;
  nlohmann::json record_;
  nlohmann::json chats_ = nlohmann::json::object();
  // Hash of the text each conversation entry holds, so an unchanged conversation is not written.
  std::map<std::string, std::size_t> chatStored_;
  std::set<std::string> chatIndexed_;  // what the stored index lists
  // The friends store as its entries hold it: each list's elements in order with their entry
  // numbers (-1: an element too large to store), and the stored shape and head.
  struct StoredFriend {
    long long seq;
    nlohmann::json value;
  };
  std::map<std::string, std::vector<StoredFriend>> friendLists_;
  nlohmann::json friendsShape_ = nlohmann::json::object();
  long long friendsNext_ = 0;  // the number the next stored element takes
  std::optional<std::pair<long long, long long>> friendHead_;  // what the head entry holds
  bool friendsOwnEntries_ = true;            // false: the record keeps the friends store this run
  bool friendsDirty_ = false;                // the store may differ from its entries
  std::optional<std::string> key_;           // the per-user key, never part of record_
  std::optional<std::string> keyUid_;        // the user id the key was issued for
  std::optional<std::string> storedSecret_;  // what the protected store holds
  bool keepAsideFailed_ = false;
  int batchDepth_ = 0;
  bool savePending_ = false;
  bool initialized_ = false;
  bool faceNGmailIsLive_ = false;
  bool supportRecon_ = false;
  double popUpShownTimer_ = 0;
};
