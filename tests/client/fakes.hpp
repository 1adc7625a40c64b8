/*
 * Stands in for the profile store and the server connection, keeping everything in public members
 * that a test can read or change. The store holds entries and secrets in maps and logs its writes
 * in order, while its stored...() helpers rebuild whole documents from the separate entries. The
 * requester only collects requests; nothing is answered until the test calls answer(), so the test
 * decides the order of replies.
 */
#pragma once

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "scripts/ServerPort.hpp"
#include "scripts/class/ProfileManager.hpp"

// In-memory stores that count writes and can be made to fail.
class MemoryProfileStorage : public ProfileStorage {
 public:
  std::map<std::string, std::string> entries;
  std::map<std::string, std::string> secrets;
  std::vector<std::string> writes;  // "entry:<name>" / "secret:<name>" / "remove:<name>"
  std::size_t bytesWritten = 0;     // names and texts of every entry written
  bool failEntries = false;
  bool listsEntries = true;  // false: a store that can only look names up
  std::size_t lookups = 0;   // entry reads, a listing counting as one

  std::optional<std::string> getEntry(const std::string& name) override {
    // Counted before the search, so a miss costs a lookup too.
    ++lookups;
    auto it = entries.find(name);
    if (it == entries.end()) return std::nullopt;
    return it->second;
  }
  bool setEntry(const std::string& name, const std::string& text) override {
    // Refused before anything is logged, so writes and bytesWritten cover only texts that were
    // stored. Secrets ignore this switch.
    if (failEntries) return false;
    writes.push_back("entry:" + name);
    bytesWritten += name.size() + text.size();
    entries[name] = text;
    return true;
  }
  bool removeEntry(const std::string& name) override {
    if (failEntries) return false;
    // Logged even if the name is absent; the return value tells whether something was removed.
    writes.push_back("remove:" + name);
    return entries.erase(name) > 0;
  }
  std::optional<std::vector<std::pair<std::string, std::string>>> entriesWithPrefix(
      const std::string& prefix) override {
    if (!listsEntries) return std::nullopt;
    ++lookups;
    std::vector<std::pair<std::string, std::string>> found;
    // The map is sorted, so names sharing a prefix lie together: start at the first name not below
    // it and stop at the first that differs.
    for (auto it = entries.lower_bound(prefix);
         it != entries.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
      found.emplace_back(*it);
    return found;
  }
  std::optional<std::string> getSecret(const std::string& name) override {
    auto it = secrets.find(name);
    if (it == secrets.end()) return std::nullopt;
    return it->second;
  }
  bool setSecret(const std::string& name, const std::string& value) override {
    writes.push_back("secret:" + name);
    secrets[name] = value;
    return true;
  }
  bool removeSecret(const std::string& name) override {
    writes.push_back("remove:" + name);
    secrets.erase(name);
    return true;
  }
  // Null if no profile has been saved; text that is not JSON makes the parse throw.
  nlohmann::json stored() const {
    auto it = entries.find(profile_record::kEntryName);
    if (it == entries.end()) return nullptr;
    return nlohmann::json::parse(it->second);
  }
  // The chat table as its entries hold it, by partner id.
  nlohmann::json storedChats() const {
    nlohmann::json table = nlohmann::json::object();
    auto index = entries.find(profile_record::kChatIndexEntry);
    if (index == entries.end()) return table;
    for (const auto& name : nlohmann::json::parse(index->second)) {
      auto partner = profile_record::unescapeChatKey(name.get<std::string>());
      auto it = entries.find(profile_record::chatEntryName(*partner));
      // A name in the index whose entry is absent is left out of the table.
      if (it != entries.end()) table[*partner] = nlohmann::json::parse(it->second);
    }
    return table;
  }
  // The friends store as its entries hold it: the shape with every element in its list.
  nlohmann::json storedFriends() const {
    nlohmann::json store = nlohmann::json::object();
    if (auto it = entries.find(profile_record::kFriendsShapeEntry); it != entries.end())
      store = nlohmann::json::parse(it->second);
    auto head = entries.find(profile_record::kFriendsHeadEntry);
    if (head == entries.end()) return store;
    const auto range = nlohmann::json::parse(head->second);
    // The range excludes next: first 3 and next 6 read entries 3, 4 and 5. Gaps are skipped.
    for (long long seq = range["first"]; seq < range["next"].get<long long>(); ++seq) {
      auto it = entries.find(profile_record::friendEntryName(seq));
      if (it == entries.end()) continue;
      const auto element = nlohmann::json::parse(it->second);
      // Elements that are not objects are passed over. A list missing from the shape is created by
      // its first push_back, which turns null into an array.
      if (element.is_object())
        store[element["list"].get<std::string>()].push_back(element["entry"]);
    }
    return store;
  }
  std::size_t writesOf(const std::string& name) const {
    return static_cast<std::size_t>(std::count(writes.begin(), writes.end(), "entry:" + name));
  }
};

// Records every request; a test answers them by hand.
class RecordingRequester : public client::NullServerPort {
 public:
  struct Sent {
    std::string route;
    nlohmann::json msg;
    Callback callback;
  };
  std::vector<Sent> sent;
  int emptyCallbacks = 0;
  int disconnects = 0;
  bool connected = true;

  void request(const std::string& route, const nlohmann::json& msg, Callback callback) override {
    // After a disconnect the request is dropped unrecorded and its callback never runs.
    if (!connected) return;
    sent.push_back({route, msg, std::move(callback)});
  }
  void setEmptyCallbacks() override { ++emptyCallbacks; }
  void justDisconnect() override {
    ++disconnects;
    connected = false;
  }
  // Answers the request at index i (once).
  void answer(std::size_t i, const nlohmann::json& reply) {
    // Taken out of the list before it is called, because the callback may send another request and
    // so reallocate sent. Clearing the slot makes a second answer do nothing.
    auto cb = std::move(sent.at(i).callback);
    sent.at(i).callback = nullptr;
    if (cb) cb(reply);
  }
  // With nothing sent, the index wraps round and at() throws.
  void answerLast(const nlohmann::json& reply) { answer(sent.size() - 1, reply); }
};
