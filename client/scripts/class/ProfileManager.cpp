/*
 * Keeps one player's profile as a JSON record in memory and mirrors it to a key-value storage.
 * initialize() has to run first: it reads the stored record, repairs it against a table of known
 * keys, matches the per-user key to the user id, and then opens save() for writing. Getters read
 * the record with fallbacks for missing or mistyped values; setters change it and mostly save at
 * once, though some leave the change in memory until a later save. The per-user key is written to
 * a separate protected entry, friends can have entries of their own, and SaveBatch merges several
 * saves into one.
 */
#include "scripts/class/ProfileManager.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <engine/core/Console.hpp>
#include <engine/core/JsonText.hpp>

#include "CustomConfig.hpp"
#include "libs/others/JsonFields.hpp"
#include "libs/others/Secrets.hpp"
#include "scripts/Firebase.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/class/unlockCatalogue.hpp"

using nlohmann::json;

// ---------------------------------------------------------------------------------------------
// The record

namespace profile_record {
namespace {

// Any accepts whatever was stored, so the getters of those keys hand back raw JSON and leave the
// type check to the caller.
enum class Kind { String, Bool, Number, Object, Array, Any };

// A key marked hasDefault must also appear in buildDefaults(): fillIn() fetches it with at(),
// which throws when the key is missing. A stored key that is not in this table passes through
// fillIn() unchanged.
struct KnownKey {
  const char* key;
  Kind kind;
  bool hasDefault;  // false: absent until a setter writes it
};

// Every key of the record the system knows, with the type a stored value must have.
constexpr KnownKey kKnown[] = {
    {"userID", Kind::String, false},
    {"username", Kind::String, false},
    {"IsloggedInUser", Kind::Bool, true},
    {"loginType", Kind::String, false},
    {"notificationToken", Kind::String, true},
    {"profileURL", Kind::String, false},
    {"newUser", Kind::Bool, true},
    {"loginPopupForFirstTime", Kind::Bool, true},
    {"profile_details", Kind::Object, true},
    {"stats", Kind::Object, true},
    {"rewards", Kind::Object, true},
    {"friends", Kind::Object, true},
    {"isBanned", Kind::Number, false},
    // Older records held the chat table; it is moved to its own entries when read.
    {"msgTable", Kind::Object, false},
    {"chatCount", Kind::Object, true},
    {"friendCount", Kind::Number, true},
    {"chatCountForMenu", Kind::Number, true},
    {"privateChatCount", Kind::Number, true},
    {"recentFriendList", Kind::Array, true},
    {"audio", Kind::Bool, true},
    {"countDownAudioVolume", Kind::Number, true},
    {"picCount", Kind::Number, true},
    {"today", Kind::Number, true},
    {"sessionCountToday", Kind::Number, true},
    {"shareGameToday", Kind::Number, true},
    {"tasksToComplete", Kind::Number, false},
    {"tasksCompleted", Kind::Number, false},
    {"time1", Kind::Number, false},
    {"time2", Kind::Number, false},
    {"lobyLifeTimeVal", Kind::Any, false},
    {"removeAdds", Kind::Bool, true},
    {"AdPlayTimerOver", Kind::Bool, true},
    {"AdPlayTime", Kind::Object, true},
    {"ad_time", Kind::Number, true},
    {"adds_Visibility", Kind::Number, true},
    {"addsShownGameCount", Kind::Number, true},
    {"addsFrom", Kind::Any, false},
    {"hearts_value", Kind::Number, true},
    {"neverShowRateUs", Kind::Bool, true},
    {"timerForRemoteConfig", Kind::Number, true},
    {"allPopUpsFile", Kind::Object, true},
    {"acheivement", Kind::Object, true},
    {"partyMsgTable", Kind::Object, true},
    {"coinsToSkipTab", Kind::Array, true},
    {"Istesting", Kind::Bool, true},
    {"useAdmob", Kind::Bool, true},
    {"criticalUpdate", Kind::Any, true},
    {"updateVersion", Kind::Any, true},
    {"resetDone", Kind::Any, true},
    {"hint_cost", Kind::Any, true},
    {"extend_time_cost", Kind::Any, true},
    {"location", Kind::Any, false},
    {"notificationBool", Kind::Any, false},
};

// Whole numbers are stored as integers, so 3.0 is written as 3 while 2.5 stays a double. The
// 9.0e15 bound lies just below 2^53, up to which a double holds each integer exactly, and it also
// keeps infinity out of the cast.
json numberJson(double v) {
  if (std::floor(v) == v && std::fabs(v) < 9.0e15) return json(static_cast<long long>(v));
  return json(v);
}

// Brings a stored value to its key's type when it can be done without loss; false: wrong type.
bool conform(json& value, Kind kind) {
  switch (kind) {
    case Kind::Any:
      return true;
    case Kind::String:
      return value.is_string();
    // A numeric flag is accepted but not rewritten: a stored 1 stays 1 in the record, and
    // boolField() later reads any nonzero number as true.
    case Kind::Bool:
      // Older records may hold a flag as 0/1.
      return value.is_boolean() || value.is_number();
    case Kind::Number:
      if (value.is_number()) return true;
      // A number held as text is replaced in place by a real number when numberText() can read it;
      // other text counts as the wrong type.
      if (value.is_string()) {
        if (auto n = client::fields::numberText(value.get<std::string>())) {
          value = numberJson(*n);
          return true;
        }
      }
      return false;
    case Kind::Object:
      if (value.is_object()) return true;
      // An empty table may have been written as an empty list.
      if (value.is_array() && value.empty()) {
        value = json::object();
        return true;
      }
      return false;
    case Kind::Array:
      if (value.is_array()) return true;
      // The reverse of the Object case: an empty object can stand for an empty list without loss,
      // but one with members cannot.
      if (value.is_object() && value.empty()) {
        value = json::array();
        return true;
      }
      return false;
  }
  return false;
}

}  // namespace

namespace {

// Rows are pushed in catalogue order and getCoinsToSkip() and getText() later find them by
// position, level N at index N - 1. The catalogue therefore has to list its levels in ascending
// order from 1 without gaps.
json buildDefaults() {
  json tab = json::array();
  for (const levelTask& t : unlock_catalogue::kLevelTasks) {
    // This ends the loop at the first level above 50 rather than skipping that row, which is
    // another reason the catalogue has to be sorted by level.
    if (t.level > 50) break;
    tab.push_back({{"coinsToSkip", t.coinsToSkip},
                   {"text", std::string(t.text)},
                   {"title", t.title.empty() ? json(false) : json(std::string(t.title))},
                   {"treasure", t.treasure},
                   {"tsrOpenedCount", t.tsrOpenedCount},
                   {"isFriendReq", t.isFriendReq}});
  }
  return json{
      {"IsloggedInUser", false},
      {"notificationToken", ".."},
      {"newUser", false},
      {"loginPopupForFirstTime", false},
      {"profile_details", json::object()},
      {"stats", json::object()},
      {"rewards", json::object()},
      {"friends", json::object()},
      {"chatCount", json::object()},
      {"friendCount", 0},
      {"chatCountForMenu", 0},
      {"privateChatCount", 0},
      {"recentFriendList", json::array()},
      {"audio", true},
      {"countDownAudioVolume", 1},
      {"picCount", 0},
      {"today", 0},
      {"sessionCountToday", 0},
      {"shareGameToday", 0},
      {"removeAdds", false},
      {"AdPlayTimerOver", true},
      {"AdPlayTime", json::object()},
      {"ad_time", 15},
      {"adds_Visibility", 1},
      {"addsShownGameCount", 5},
      {"hearts_value", 5},
      {"neverShowRateUs", false},
      {"timerForRemoteConfig", 0},
      {"allPopUpsFile", json::object()},
      {"acheivement", json::object()},
      {"partyMsgTable", json::object()},
      {"coinsToSkipTab", std::move(tab)},
      {"Istesting", false},
      {"useAdmob", false},
      {"criticalUpdate", false},
      {"updateVersion", false},
      {"resetDone", 0},
      {"hint_cost", 100},
      {"extend_time_cost", 50},
  };
}

// Built once: every start and every fill-in reads it.
const json& defaultRecord() {
  static const json record = buildDefaults();
  return record;
}

}  // namespace

// Hands out a copy, so a caller can change its record without touching the shared defaults.
json defaults() {
  return defaultRecord();
}

// Repairs the record in place and returns the keys whose values had to go, so that initialize()
// can log them. A missing key gets its default silently, and a value that conform() can convert is
// not reported either.
std::vector<std::string> fillIn(json& record) {
  std::vector<std::string> replaced;
  const json& defs = defaultRecord();
  for (const KnownKey& k : kKnown) {
    auto it = record.find(k.key);
    if (it == record.end()) {
      if (k.hasDefault) record[k.key] = defs.at(k.key);
      continue;
    }
    if (conform(*it, k.kind)) continue;
    replaced.emplace_back(k.key);
    // A mistyped value with no default is removed instead, because for those keys absence is the
    // normal state until a setter writes them. A numeric "userID", for example, is erased and
    // getUserID() then gives nullopt.
    if (k.hasDefault) {
      *it = defs.at(k.key);
    } else {
      record.erase(it);
    }
  }
  return replaced;
}

// Text that is valid JSON but not an object, such as [] or 5, is refused like broken text;
// initialize() then keeps it aside and starts from the defaults.
std::optional<json> parse(const std::string& text) {
  auto value = engine::parseJson(text, "the stored profile record");
  if (!value || !value->is_object()) return std::nullopt;
  return value;
}

// Writes compact text. The replace handler swaps invalid UTF-8 for the replacement character; with
// the default handler dump() would throw on such a name or message and the save would be lost.
std::string serialise(const json& record) {
  return record.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string serialiseWithout(json& record, const std::string& key) {
  if (!record.is_object()) return serialise(record);
  // The member is taken out for the write and put back: nothing of the record is copied, and
  // the text comes from one write of the rest.
  auto& members = record.get_ref<json::object_t&>();
  // The destructor puts the member back after the text has been built, and also if the dump
  // throws. Extracting the map node moves no JSON value, so references to the member taken before
  // the write still hold after it. When the key is absent the node is empty and nothing is
  // inserted.
  struct PutBack {
    json::object_t& members;
    json::object_t::node_type node;
    ~PutBack() {
      if (node) members.insert(std::move(node));
    }
  } taken{members, members.extract(key)};
  return serialise(record);
}

// Only null and false count as unset. Zero and empty text are set, so a setter guarded by this
// still accepts a cost of 0.
bool isSet(const json& value) {
  return !value.is_null() && !(value.is_boolean() && !value.get<bool>());
}

}  // namespace profile_record

// ---------------------------------------------------------------------------------------------
// ProfileManager

namespace {

// Follows the same rule as numberJson() in the record part: a balance of 250.0 is stored as 250,
// and 2.5 stays fractional.
json asNumberJson(double v) {
  if (std::floor(v) == v && std::fabs(v) < 9.0e15) return json(static_cast<long long>(v));
  return json(v);
}

std::string numberText(double v) {
  if (std::floor(v) == v && std::fabs(v) < 9.0e15) {
    return std::to_string(static_cast<long long>(v));
  }
  return json(v).dump();
}

// Decodes a JSON text from the server under a guard; a value that is not text is returned as is.
json decodeText(const json& value) {
  // Callers can pass either form of a field: the text "[1,2]" and the array [1,2] both come out as
  // an array. Text that cannot be parsed becomes null, which the callers' type checks then turn
  // down.
  if (!value.is_string()) return value;
  return engine::parseJson(value.get_ref<const std::string&>(), "a JSON text in a server reply")
      .value_or(nullptr);
}

// A missing or empty id matches no letter, so a profile without an id is neither an account, a
// linked user nor a temporary one.
bool startsWith(const std::optional<std::string>& s, char c) {
  return s && !s->empty() && (*s)[0] == c;
}

// A guest ("G") or provider ("P") account id, as opposed to a temporary one.
bool isAccountId(const std::optional<std::string>& uid) {
  return startsWith(uid, 'G') || startsWith(uid, 'P');
}

}  // namespace

// The record starts from the defaults so that getters work before initialize(). Until then save()
// refuses to write, which keeps these defaults from replacing the stored profile.
ProfileManager::ProfileManager(std::shared_ptr<ProfileStorage> storage)
    : storage_(std::move(storage)), record_(profile_record::defaults()) {}

void ProfileManager::logLine(const std::string& line) const {
  std::string text = "From ProfileManager : " + line;
  if (log_) {
    log_(text);
  } else {
    engine::print(text);
  }
}

// An injected hook takes the value first. Otherwise it goes to the analytics wrapper, and only
// when the app config exists; with neither one the value is silently dropped.
void ProfileManager::userProperty(const std::string& name, const std::string& value) const {
  if (userProperty_) {
    userProperty_(name, value);
  } else if (client::config) {
    if (auto* analytics = client::find<client::Firebase>()) {
      analytics->setUserProperty(name, value);
    }
  }
}

// Copies an unreadable record to an entry of its own before initialize() overwrites the original.
// The name carries the UTC time, so a clock at 0 gives the suffix ".unreadable.19700101T000000Z".
void ProfileManager::keepAside(const std::string& text) {
  double now =
      clock_ ? clock_()
             : std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                   .count();
  std::time_t t = static_cast<std::time_t>(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
  std::string base = std::string(profile_record::kEntryName) + ".unreadable." + stamp;
  // A second failure within the same second must not replace the first copy, so taken names get
  // "-2", "-3" and so on until a free one is found.
  std::string name = base;
  for (int i = 2; storage_->getEntry(name); ++i)
    name = base + "-" + std::to_string(i);
  if (storage_->setEntry(name, text)) {
    logLine("the stored profile could not be read; it was kept as \"" + name +
            "\" and a new profile was started");
  } else {
    // Without a copy the unreadable entry must not be overwritten: saving stays off.
    keepAsideFailed_ = true;
    logLine(
        "the stored profile could not be read nor kept aside; it is left untouched and "
        "this run's profile will not be saved");
  }
}

// Works on a local record and swaps it in near the end. The order matters: the record is repaired
// first, then its user id is compared with the stored key, then chats and friends are taken in,
// and the closing save writes the repaired result back.
void ProfileManager::initialize() {
  std::optional<json> loaded;
  if (auto raw = storage_->getEntry(profile_record::kEntryName)) {
    loaded = profile_record::parse(*raw);
    // This has to come before the save at the end, which reuses the same entry name and would
    // destroy the unreadable text.
    if (!loaded) keepAside(*raw);
  }
  // Both a first start and an unreadable entry begin from the defaults. fillIn() still runs on
  // them, though it finds nothing to change there.
  json record = loaded ? std::move(*loaded) : profile_record::defaults();
  std::vector<std::string> replaced = profile_record::fillIn(record);
  if (!replaced.empty()) {
    std::string names;
    for (const auto& k : replaced)
      names += (names.empty() ? "" : ", ") + k;
    logLine("stored profile keys of the wrong type took their defaults: " + names);
  }

  // The key is stored with the user id it was issued for; a key of another id (a run that
  // stopped between the two setters) would only be rejected by the server, so it is dropped.
  std::optional<std::string> recordUid;
  // Read after fillIn(), which has already removed a user id that is not text.
  if (auto it = record.find("userID"); it != record.end() && it->is_string()) {
    recordUid = it->get<std::string>();
  }
  storedSecret_ = storage_->getSecret(profile_record::kSecretEntry);
  // Cleared first, so that a repeated initialize() cannot keep a key from the previous profile.
  key_.reset();
  keyUid_.reset();
  if (storedSecret_) {
    // The entry holds an object with "uid" and "sK". Parse failure gives null, which fails the
    // object check below and drops the key instead of stopping the start.
    json pair = engine::parseJson(*storedSecret_, "the stored key").value_or(nullptr);
    if (pair.is_object() && pair.contains("sK") && pair["sK"].is_string()) {
      std::optional<std::string> uid;
      if (pair.contains("uid") && pair["uid"].is_string()) uid = pair["uid"].get<std::string>();
      // The pair is the account's anchor: a lost or unreadable record gets its id back.
      if (!isAccountId(recordUid) && isAccountId(uid)) {
        // A temporary id is replaced as well as a missing one: with "t12" in the record and "G7"
        // in the pair, the profile becomes "G7" and the key is kept. With "P3" in the record
        // nothing is taken back, because that is already an account id, and the key of "G7" is
        // dropped below.
        record["userID"] = *uid;
        recordUid = uid;
        logLine("the profile had no user id; it was taken back from the protected store");
      }
      // The comparison comes after the id may have been restored, so a recovered account keeps its
      // key. A pair without a uid matches only a record without a user id. A dropped key leaves
      // key_ empty, and the save at the end then removes the protected entry too.
      if (uid == recordUid) {
        key_ = pair["sK"].get<std::string>();
        keyUid_ = uid;
      } else {
        logLine("the stored per-user key belongs to another user id; it was dropped");
      }
    } else {
      logLine("the stored per-user key could not be read; it was dropped");
    }
  }
  // An entry from before keys moved to the protected store still carries its key.
  if (auto it = record.find("secretKey"); it != record.end()) {
    // A key found in the record wins over the one read from the protected store, because it is
    // assigned later. It is bound to the record's user id and erased from the record, so that
    // save() writes it to the protected store only.
    if (it->is_string()) {
      key_ = it->get<std::string>();
      keyUid_ = recordUid;
    }
    record.erase(it);
  }
  if (key_) client::secrets::remember(*key_);
  // migrateChats() and loadFriends() take the local record, so they have to run before it is moved
  // into record_.
  loadChats();
  migrateChats(record);
  loadFriends(record);
  record_ = std::move(record);
  // Has to be set before the call below, as save() does nothing until it is true.
  initialized_ = true;
  save();
}

// Writes up to three things in a fixed order: the key, the friends entries, then the record. Each
// check before the key ends the call with nothing written; a later refusal of the record does not
// undo a key or friends entry already written.
void ProfileManager::save() {
  if (!initialized_) {
    logLine("save before initialize ignored");
    return;
  }
  // With no copy of the unreadable entry, the whole save is skipped for this run, the key and
  // friends included, and changes live in memory only.
  if (keepAsideFailed_) return;
  // Inside a SaveBatch the request is only noted. However many setters run there, the last batch
  // to end performs one save.
  if (batchDepth_ > 0) {
    savePending_ = true;
    return;
  }
  savePending_ = false;
  // The key goes first, so the entry never names a user whose key was not written.
  std::optional<std::string> secret;
  if (key_) {
    secret = json{{"uid", keyUid_ ? json(*keyUid_) : json()}, {"sK", *key_}}.dump(
        -1, ' ', false, json::error_handler_t::replace);
  }
  // Writes the protected store only when the pair's text has changed, which also covers going from
  // a key to none and back. Ordinary saves, such as a new coin count, therefore leave it alone.
  if (secret != storedSecret_) {
    bool ok = secret ? storage_->setSecret(profile_record::kSecretEntry, *secret)
                     : storage_->removeSecret(profile_record::kSecretEntry);
    // The remembered text changes only on success, so after a failure the comparison above still
    // differs and the next save tries again.
    if (ok) {
      storedSecret_ = secret;
    } else {
      logLine("the per-user key could not be written to the protected store");
    }
  }
  // A record the next start would refuse costs the account: the last good one stays instead.
  if (!engine::readableBack(record_)) {
    logLine("the profile was not saved: it is nested deeper than a start reads back");
    return;
  }
  // The friends store goes to its own entries; the record is written without it.
  if (friendsOwnEntries_ && friendsDirty_) friendsDirty_ = !writeFriends(tableField("friends"));
  // Friends are left out of the text only when they have entries of their own; otherwise the
  // record is their only store and has to carry them.
  std::string text = friendsOwnEntries_ ? profile_record::serialiseWithout(record_, "friends")
                                        : profile_record::serialise(record_);
  // The size is checked on the finished text, in bytes. A record of exactly kMaxRecordBytes is
  // still written; one byte more keeps the previous entry.
  if (text.size() > profile_record::kMaxRecordBytes) {
    logLine("the profile was not saved: its record passes " +
            std::to_string(profile_record::kMaxRecordBytes) + " bytes");
    return;
  }
  if (!storage_->setEntry(profile_record::kEntryName, text)) {
    logLine("the profile could not be saved");
  }
}

// Nested batches save once, at the outermost end: going from depth 2 to 1 does nothing, and going
// from 1 to 0 saves if a save was asked for meanwhile. A batch in which nothing asked for a save
// writes nothing.
ProfileManager::SaveBatch::~SaveBatch() {
  if (--profile_.batchDepth_ == 0 && profile_.savePending_) profile_.save();
}

// --- helpers

void ProfileManager::setField(const char* key, json value, bool saveNow) {
  // Null means absent: the key is erased rather than stored as null, so the getters return their
  // fallbacks again.
  if (value.is_null()) {
    record_.erase(key);
  } else {
    record_[key] = std::move(value);
  }
  // With saveNow false the change stays in memory and reaches storage with the next save that any
  // other setter triggers.
  if (saveNow) save();
}

// Text only: a number under the key is not converted and gives nullopt, the same as a missing key.
std::optional<std::string> ProfileManager::stringField(const char* key) const {
  auto it = record_.find(key);
  if (it == record_.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The fallback covers both a missing key and a value that fields::number() cannot read, so callers
// cannot tell the two apart.
double ProfileManager::numberField(const char* key, double fallback) const {
  auto it = record_.find(key);
  if (it == record_.end()) return fallback;
  return client::fields::number(*it).value_or(fallback);
}

bool ProfileManager::boolField(const char* key, bool fallback) const {
  auto it = record_.find(key);
  if (it == record_.end()) return fallback;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  return fallback;
}

// Returns a live reference into the record, creating an empty object when the key is missing or
// holds another type. Changes made through it are not saved by themselves; the caller has to call
// save() afterwards.
json& ProfileManager::tableField(const char* key) {
  json& v = record_[key];
  if (!v.is_object()) v = json::object();
  return v;
}

json& ProfileManager::details() {
  return tableField("profile_details");
}

// Gives a pointer into the record, or null when the field is missing or JSON null. It has to be
// used before the field is changed, as setDetail() assigns over the value it points to.
const json* ProfileManager::detail(const char* key) const {
  auto it = record_.find("profile_details");
  if (it == record_.end() || !it->is_object()) return nullptr;
  auto f = it->find(key);
  if (f == it->end() || f->is_null()) return nullptr;
  return &*f;
}

// Saves at once, and creates profile_details when it is missing, so a field can be set before the
// server's profile has arrived.
void ProfileManager::setDetail(const char* key, json value) {
  details()[key] = std::move(value);
  save();
}

// --- identity and account

std::optional<std::string> ProfileManager::getUserID() const {
  return stringField("userID");
}
// Has to be called before setsecretKey() when an account changes. If the run stops between the
// two, the stored pair still names the old id and the next initialize() drops that key.
void ProfileManager::setUserID(std::optional<std::string> id) {
  setField("userID", id ? json(*id) : json(), true);
}
std::optional<std::string> ProfileManager::getUserName() const {
  return stringField("username");
}
void ProfileManager::setUserName(std::optional<std::string> name) {
  setField("username", name ? json(*name) : json(), true);
}
std::optional<std::string> ProfileManager::getsecretKey() const {
  return key_;
}
void ProfileManager::setsecretKey(std::optional<std::string> key) {
  // A key belongs to the user id stored when it is given (callers store the id first).
  keyUid_ = key ? getUserID() : std::nullopt;
  // The old key is forgotten only when it differs from the new one, so setting the same key again
  // does not unregister it.
  if (key_ && key_ != key) client::secrets::forget(*key_);
  if (key) client::secrets::remember(*key);
  key_ = std::move(key);
  save();
}
std::optional<std::string> ProfileManager::getloginType() const {
  return stringField("loginType");
}
void ProfileManager::setloginType(std::optional<std::string> type) {
  setField("loginType", type ? json(*type) : json(), true);
}
std::string ProfileManager::getNotificationToken() const {
  return stringField("notificationToken").value_or("..");
}
void ProfileManager::setNotificationToken(const std::string& token) {
  setField("notificationToken", token, true);
}
std::optional<std::string> ProfileManager::getProfileURL() const {
  return stringField("profileURL");
}
void ProfileManager::setProfileURL(const std::string& url) {
  setField("profileURL", url, true);
}
bool ProfileManager::getnewUserOrNot() const {
  return boolField("newUser", false);
}
void ProfileManager::setnewUserOrNot(bool value) {
  setField("newUser", value, true);
}
bool ProfileManager::getLoginPopupForFirstTime() const {
  return boolField("loginPopupForFirstTime", false);
}
void ProfileManager::setLoginPopupForFirstTime(bool value) {
  setField("loginPopupForFirstTime", value, true);
}

// --- server mirror

json& ProfileManager::getprofiledata() {
  return details();
}
// Replaces the whole server profile, so fields absent from the new value are gone afterwards. A
// value that is not an object empties it.
void ProfileManager::setprofiledata(json value) {
  setField("profile_details", value.is_object() ? std::move(value) : json::object(), true);
}
json& ProfileManager::getStats() {
  return tableField("stats");
}
void ProfileManager::setstats(json value) {
  setField("stats", value.is_object() ? std::move(value) : json::object(), true);
}
json& ProfileManager::getRewards() {
  return tableField("rewards");
}
void ProfileManager::setRewards(json value) {
  setField("rewards", value.is_object() ? std::move(value) : json::object(), true);
}
// A non-const reference cannot report whether the caller changed anything, so each call marks
// friends as changed, even one that only reads. The next save that gets as far as the friends step
// then writes them again if they have their own entries.
json& ProfileManager::getfriends() {
  friendsDirty_ = true;  // callers may change it in place and save
  return tableField("friends");
}
void ProfileManager::setfriends(json value) {
  friendsDirty_ = true;
  setField("friends", value.is_object() ? std::move(value) : json::object(), true);
}
int ProfileManager::getIsBanned() const {
  return static_cast<int>(numberField("isBanned", 0));
}
// Changes memory only. A value that is not a number counts as 0.
void ProfileManager::setisBanned(const json& value) {
  setField("isBanned", asNumberJson(client::fields::number(value).value_or(0)), false);
}

// --- fields of the server's profile record

int ProfileManager::getLevel() const {
  const json* v = detail("level");
  if (!v) return 1;
  return static_cast<int>(client::fields::number(*v).value_or(1));
}
void ProfileManager::setLevel(int level) {
  setDetail("level", level);
}

// Rounds a fractional balance to the nearest whole number, halves away from zero, so 12.5 reads as
// 13. nullopt means that no usable balance is known, which differs from a balance of 0.
std::optional<long long> ProfileManager::getCoinsCount() const {
  const json* v = detail("coins");
  if (!v) return std::nullopt;
  if (auto n = client::fields::number(*v)) return static_cast<long long>(std::llround(*n));
  return std::nullopt;
}
// An unreadable balance leaves the old one in place rather than setting it to zero. An accepted
// one is stored unrounded, so the rounding happens only when it is read.
void ProfileManager::setCoinsCount(const json& coins) {
  auto n = client::fields::number(coins);
  if (!n) {
    logLine("a coin balance that is not a number was ignored");
    return;
  }
  setDetail("coins", asNumberJson(*n));
  userProperty("coins", numberText(*n));
}
std::optional<long long> ProfileManager::getTrophyCount() const {
  const json* v = detail("trophies");
  if (!v) return std::nullopt;
  if (auto n = client::fields::number(*v)) return static_cast<long long>(std::llround(*n));
  return std::nullopt;
}
// Stores the value as it came, without a check; one that is not a number makes getTrophyCount()
// return nullopt.
void ProfileManager::setTrophyCount(const json& trophies) {
  setDetail("trophies", trophies);
}

int ProfileManager::getTreasureOpenedCount() const {
  const json* v = detail("treasureOpened");
  return v ? static_cast<int>(client::fields::number(*v).value_or(0)) : 0;
}
void ProfileManager::increaseTreasureOpenedCount() {
  setDetail("treasureOpened", getTreasureOpenedCount() + 1);
}

// Null means that the list is missing or unreadable, and an empty array that the player owns
// nothing. Text from the server is decoded at each read, and the result is a copy, so changing it
// does not change the record.
json ProfileManager::ownedList(const char* key) const {
  const json* v = detail(key);
  if (!v) return nullptr;
  json list = decodeText(*v);
  return list.is_array() ? list : json();
}

// Accepts an array or its JSON text and stores the decoded array, so "[4,9]" is kept as [4,9] and
// reported as a count of 2. Anything else leaves the earlier list untouched. A null property, as
// for the drawing tools, skips the analytics call.
void ProfileManager::setOwnedList(const char* key, const json& ids, const char* property) {
  json list = decodeText(ids);
  if (!list.is_array()) {
    logLine(std::string("an owned list that is not a list was ignored (") + key + ")");
    return;
  }
  // Counted before the list is moved into the record, after which the local one can no longer be
  // relied on.
  std::size_t count = list.size();
  setDetail(key, std::move(list));
  if (property) userProperty(property, std::to_string(count));
}

json ProfileManager::getTitles() const {
  return ownedList("title");
}
void ProfileManager::setTitles(const json& ids) {
  setOwnedList("title", ids, "title_count");
}
json ProfileManager::getavatar() const {
  return ownedList("avatar");
}
void ProfileManager::setavatar(const json& ids) {
  setOwnedList("avatar", ids, "avatar_count");
}
json ProfileManager::getDrawTools() const {
  return ownedList("drawingTools");
}
void ProfileManager::setDrawTools(const json& ids) {
  setOwnedList("drawingTools", ids, nullptr);
}

std::optional<std::string> ProfileManager::getcurrentTitle() const {
  const json* v = detail("currentTitle");
  if (v && v->is_string()) return v->get<std::string>();
  return std::nullopt;
}
void ProfileManager::setcurrentTitle(const std::string& id) {
  setDetail("currentTitle", id);
}
std::optional<std::string> ProfileManager::getcurrentavatar() const {
  const json* v = detail("currentAvatar");
  if (v && v->is_string()) return v->get<std::string>();
  return std::nullopt;
}
void ProfileManager::setcurrentavatar(const std::string& id) {
  setDetail("currentAvatar", id);
}

// The life field can be an object or its JSON text. Each failure on the way, from a missing field
// to an unreadable count, gives 0 lives.
int ProfileManager::getLifeCount() const {
  const json* v = detail("life");
  if (!v) return 0;
  json life = decodeText(*v);
  if (!life.is_object()) return 0;
  auto c = life.find("count");
  if (c == life.end()) return 0;
  return static_cast<int>(client::fields::number(*c).value_or(0));
}
// Rebuilds the field as text and carries lastTime over, since writing the count alone would lose
// it. For example, {"count":3,"lastTime":99} with a new count of 2 becomes
// {"count":2,"lastTime":99}. Other members of the old value are not kept.
void ProfileManager::setLifeCount(int count) {
  json life = json{{"count", count}};
  if (const json* v = detail("life")) {
    json old = decodeText(*v);
    if (old.is_object() && old.contains("lastTime")) life["lastTime"] = old["lastTime"];
  }
  setDetail("life", life.dump(-1, ' ', false, json::error_handler_t::replace));
}

// --- chat history and badges

json& ProfileManager::getChatCount() {
  return tableField("chatCount");
}
void ProfileManager::setChatCount(json counts) {
  setField("chatCount", counts.is_object() ? std::move(counts) : json::object(), true);
}
int ProfileManager::getFriendCount() const {
  return static_cast<int>(numberField("friendCount", 0));
}
// True adds one and false resets to zero; there is no way to set another number. The two chat
// badge setters below follow the same rule.
void ProfileManager::setFriendCount(bool raise) {
  setField("friendCount", raise ? getFriendCount() + 1 : 0, true);
}
int ProfileManager::getChatCountForMain() const {
  return static_cast<int>(numberField("chatCountForMenu", 0));
}
void ProfileManager::setChatCountForMain(bool raise) {
  setField("chatCountForMenu", raise ? getChatCountForMain() + 1 : 0, true);
}
int ProfileManager::getPartyChatCount() const {
  return static_cast<int>(numberField("privateChatCount", 0));
}
void ProfileManager::setPartyChatCount(bool raise) {
  setField("privateChatCount", raise ? getPartyChatCount() + 1 : 0, true);
}
// Gives a live reference that is an array even when the record held something else. Changes made
// through it need a save() by the caller.
json& ProfileManager::getRecentFriendList() {
  json& v = record_["recentFriendList"];
  if (!v.is_array()) v = json::array();
  return v;
}
void ProfileManager::setRecentFriendList(json list) {
  setField("recentFriendList", list.is_array() ? std::move(list) : json::array(), true);
}

// --- client counters and settings

bool ProfileManager::getAudio() const {
  return boolField("audio", true);
}
void ProfileManager::setAudio(bool on) {
  setField("audio", on, true);
}
int ProfileManager::getPicCount() const {
  return static_cast<int>(numberField("picCount", 0));
}
void ProfileManager::setPicCount(int count) {
  setField("picCount", count, true);
}
double ProfileManager::getCountDownAudioVolume() const {
  return numberField("countDownAudioVolume", 1);
}
int ProfileManager::getDay() const {
  return static_cast<int>(numberField("today", 0));
}
// Counts sessions per day: with day 14 and 3 sessions stored, setDay(14) gives 4 and setDay(15)
// gives 1. The count has to be worked out before the day is overwritten, and the one save at the
// end writes both.
void ProfileManager::setDay(int dayOfMonth) {
  int sessions = dayOfMonth != getDay() ? 1 : getSessionCountToday() + 1;
  record_["sessionCountToday"] = sessions;
  setField("today", dayOfMonth, true);
}
int ProfileManager::getSessionCountToday() const {
  return static_cast<int>(numberField("sessionCountToday", 0));
}
// True while the game has not been shared on the stored day. With today 15 and the last share on
// 14 it gives true; setShareGameToday() copies the day, and it then gives false until setDay()
// stores another.
bool ProfileManager::getShareGameToday() const {
  return numberField("shareGameToday", 0) != numberField("today", 0);
}
void ProfileManager::setShareGameToday() {
  setField("shareGameToday", getDay(), true);
}
json ProfileManager::getTasksToComplete() const {
  auto it = record_.find("tasksToComplete");
  return it == record_.end() ? json() : *it;
}
void ProfileManager::setTasksToComplete(const json& value) {
  setField("tasksToComplete", value, true);
}
json ProfileManager::getTasksCompleted() const {
  auto it = record_.find("tasksCompleted");
  return it == record_.end() ? json() : *it;
}
void ProfileManager::setTasksCompleted(const json& value) {
  setField("tasksCompleted", value, true);
}
double ProfileManager::getLifeTimerOne() const {
  return numberField("time1", 0);
}
void ProfileManager::setLifeTimerOne(double seconds) {
  setField("time1", asNumberJson(seconds), true);
}
double ProfileManager::getLifeTimerTwo() const {
  return numberField("time2", 0);
}
void ProfileManager::setLifeTimerTwo(double seconds) {
  setField("time2", asNumberJson(seconds), true);
}
// Missing and null both read as false, so callers get either a stored value or false. The setter
// below keeps its value in memory until another save.
json ProfileManager::getValOflifeTimer() const {
  auto it = record_.find("lobyLifeTimeVal");
  if (it == record_.end() || it->is_null()) return false;
  return *it;
}
void ProfileManager::setValOflifeTimer(json record) {
  setField("lobyLifeTimeVal", std::move(record), false);
}

// --- ads and remote settings

bool ProfileManager::getRemoveAdd() const {
  return boolField("removeAdds", false);
}
// Accepts flags in several forms: a boolean as it is, a number as true unless 0, null as false,
// and anything else, text included, as true.
void ProfileManager::setRemoveAdd(const json& value) {
  bool on = value.is_boolean()  ? value.get<bool>()
            : value.is_number() ? value.get<double>() != 0
                                : profile_record::isSet(value);
  setField("removeAdds", on, true);
}
bool ProfileManager::getAdPlayTimerOver() const {
  return boolField("AdPlayTimerOver", true);
}
void ProfileManager::setAdPlayTimerOver(bool over) {
  setField("AdPlayTimerOver", over, true);
}
// Doubles as getter and setter: an object replaces the stored table, while any other argument,
// such as null, just reads it. Neither way saves.
json& ProfileManager::getAndSetTimeRemaningToShowAds(const json& record) {
  if (record.is_object()) record_["AdPlayTime"] = record;
  return tableField("AdPlayTime");
}
double ProfileManager::getAd_time() const {
  return numberField("ad_time", 15);
}
void ProfileManager::setAd_time(double ms) {
  setField("ad_time", asNumberJson(ms), false);
}
double ProfileManager::getAdds_Visibility() const {
  return numberField("adds_Visibility", 1);
}
void ProfileManager::setAdds_Visibility(double value) {
  setField("adds_Visibility", asNumberJson(value), false);
}
double ProfileManager::getAddsShownGameCount() const {
  return numberField("addsShownGameCount", 0);
}
void ProfileManager::setAddsShownGameCount(double count) {
  setField("addsShownGameCount", asNumberJson(count), true);
}
json ProfileManager::getAddsShownFrom() const {
  auto it = record_.find("addsFrom");
  return it == record_.end() ? json() : *it;
}
void ProfileManager::setAddsShownFrom(const json& value) {
  setField("addsFrom", value, true);
}
int ProfileManager::getHeartsCount() const {
  return static_cast<int>(numberField("hearts_value", 5));
}
// Null removes the stored maximum, so getHeartsCount() falls back to 5. A value that is not a
// number is ignored and the earlier maximum stays. Neither a removal nor a new maximum is saved
// here.
void ProfileManager::setHeartsCount(const json& value) {
  if (value.is_null()) {
    setField("hearts_value", nullptr, false);
    return;
  }
  auto n = client::fields::number(value);
  if (!n) {
    logLine("a maximum of lives that is not a number was ignored");
    return;
  }
  setField("hearts_value", asNumberJson(*n), false);
}
bool ProfileManager::getShowRateUs() const {
  return boolField("neverShowRateUs", false);
}
void ProfileManager::setShowRateUs(bool never) {
  setField("neverShowRateUs", never, false);
}
double ProfileManager::getTimerForRemoteConfig() const {
  return numberField("timerForRemoteConfig", 0);
}
// Null and false are ignored and the last time stays; 0 is a real value and is stored.
void ProfileManager::setTimerForRemoteConfig(const json& seconds) {
  if (!profile_record::isSet(seconds)) return;
  auto n = client::fields::number(seconds);
  if (!n) return;
  setField("timerForRemoteConfig", asNumberJson(*n), true);
}
json& ProfileManager::getAllPopUpsFile() {
  return tableField("allPopUpsFile");
}
void ProfileManager::setAllPopUpsFile(json file) {
  setField("allPopUpsFile", file.is_object() ? std::move(file) : json::object(), true);
}

// --- the older record's fields

json ProfileManager::getResetDone() const {
  auto it = record_.find("resetDone");
  return it == record_.end() ? json() : *it;
}
void ProfileManager::setResetDone(const json& value) {
  setField("resetDone", value, true);
}
// Takes no value and only clears the stored location, in memory until the next save.
void ProfileManager::setLocation() {
  setField("location", nullptr, false);
}
json ProfileManager::getLocation() const {
  auto it = record_.find("location");
  return it == record_.end() ? json() : *it;
}
bool ProfileManager::isTesting() const {
  return boolField("Istesting", false);
}
json ProfileManager::getNotificationIsOnorOF() const {
  auto it = record_.find("notificationBool");
  return it == record_.end() || it->is_null() ? json(0) : *it;
}
void ProfileManager::setNotificationIsOnorOF(const json& value) {
  setField("notificationBool", value, true);
}
json& ProfileManager::getpartyMsgTable() {
  return tableField("partyMsgTable");
}
void ProfileManager::setpartyMsgTable(json table) {
  setField("partyMsgTable", table.is_object() ? std::move(table) : json::object(), true);
}
json ProfileManager::getHintCost() const {
  auto it = record_.find("hint_cost");
  return it == record_.end() ? json() : *it;
}
// Null and false mean that no new cost was given, so the last one stays. An accepted cost is held
// in memory until another save, and the same holds for setExtendCost().
void ProfileManager::setHintCost(const json& value) {
  if (profile_record::isSet(value)) setField("hint_cost", value, false);
}
json ProfileManager::getExtendCost() const {
  auto it = record_.find("extend_time_cost");
  return it == record_.end() ? json() : *it;
}
void ProfileManager::setExtendCost(const json& value) {
  if (profile_record::isSet(value)) setField("extend_time_cost", value, false);
}
json ProfileManager::getCritiUpdate() const {
  auto it = record_.find("criticalUpdate");
  return it == record_.end() ? json() : *it;
}
// Null and false leave the earlier value in place, so this setter cannot turn a stored update
// notice back to false. The store version setter has the same guard.
void ProfileManager::setCritiUpdate(const json& value) {
  if (profile_record::isSet(value)) setField("criticalUpdate", value, true);
}
json ProfileManager::getCurrentStoreVer() const {
  auto it = record_.find("updateVersion");
  return it == record_.end() ? json() : *it;
}
void ProfileManager::setCurrentStoreVer(const json& value) {
  if (profile_record::isSet(value)) setField("updateVersion", value, true);
}
// Levels count from 1 and rows from 0, so level 3 reads row 2. A level below 1 or past the end
// gives null, as does a row that is not an object or lacks the field.
json ProfileManager::getCoinsToSkip(int level) const {
  auto it = record_.find("coinsToSkipTab");
  if (it == record_.end() || !it->is_array() || level < 1 ||
      static_cast<std::size_t>(level) > it->size()) {
    return nullptr;
  }
  const json& row = (*it)[level - 1];
  return row.is_object() ? row.value("coinsToSkip", json()) : json();
}
json ProfileManager::getText(int level) const {
  auto it = record_.find("coinsToSkipTab");
  if (it == record_.end() || !it->is_array() || level < 1 ||
      static_cast<std::size_t>(level) > it->size()) {
    return nullptr;
  }
  const json& row = (*it)[level - 1];
  return row.is_object() ? row.value("text", json()) : json();
}

// --- run-time values

void ProfileManager::setPopUpShownTimer() {
  // Kept outside the record, so it is not saved and lasts for this run only. The value is in
  // seconds since the epoch unless an injected clock supplies its own.
  popUpShownTimer_ =
      clock_ ? clock_()
             : std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                   .count();
}

// --- account kind and display name

bool ProfileManager::isLoggedinUser() {
  // Derived from the first letter of the user id, not from the stored flag. The flag is refreshed
  // in memory on each call, so that the next save carries the current answer.
  bool linked = startsWith(getUserID(), 'P');
  record_["IsloggedInUser"] = linked;
  return linked;
}
bool ProfileManager::isHeLoggedinUser(const std::optional<std::string>& uid) {
  return startsWith(uid, 'P');
}
bool ProfileManager::AmITempUser() const {
  return startsWith(getUserID(), 't');
}
std::string ProfileManager::getUserNameToView(const std::optional<std::string>& uid) const {
  // Another linked player's uid gives "Guest" too: the own name would be the wrong player's.
  if (startsWith(uid, 'P') && uid == getUserID()) return getUserName().value_or("Guest");
  return "Guest";
}
