// What a start reads from the preference and protected stores: the profile record, the per-user
// key pair, the chat index and a conversation (parts split at 0x01 bytes). The record is parsed
// and filled in, and what would be written must read back with nothing left to fill in; the
// index's names and the key pair's text are read as a start reads them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <engine/core/JsonText.hpp>

#include "scripts/class/ProfileManager.hpp"

namespace {

// Looked up by a std::string: the harness then shares no template instance with the code it
// tests, whose instances carry the coverage counters (the linker keeps one copy of each).
const std::string kLevelTable = "coinsToSkipTab";

// A copy of a part, made as the tested code never makes one, for the same reason.
std::string text(std::string_view part) {
  return std::string(part.begin(), part.end());
}

// The default level table, built once. A record without one is lent this copy for fill-in and
// gives it back after the input: fill-in would copy the same fifty rows per input, many times
// what the input costs (the defaults' round trip is checked once, at start).
nlohmann::json& levelTable() {
  static nlohmann::json table = profile_record::defaults()[kLevelTable];
  return table;
}

struct LentTable {
  nlohmann::json& record;
  bool lent = false;
  void lend() {
    if (record.contains(kLevelTable)) return;
    record[kLevelTable] = std::move(levelTable());
    lent = true;
  }
  void takeBack() {
    if (!lent) return;
    auto it = record.find(kLevelTable);
    levelTable() = std::move(*it);
    record.erase(it);
    lent = false;
  }
  ~LentTable() { takeBack(); }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The defaults that fill-in adds read back as they are.
  auto again = profile_record::parse(profile_record::serialise(profile_record::defaults()));
  if (!again || *again != profile_record::defaults()) std::abort();
  (void)levelTable();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Four parts split at 0x01 bytes, as views; the last one runs to the end.
  std::string_view parts[4];
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  for (std::size_t k = 0; k < 3; ++k) {
    const std::size_t end = rest.find('\x01');
    if (end == std::string_view::npos) {
      parts[k] = rest;
      rest = {};
      break;
    }
    parts[k] = rest.substr(0, end);
    rest.remove_prefix(end + 1);
  }
  parts[3] = rest;
  if (auto record = profile_record::parse(text(parts[0]))) {
    std::vector<std::string> stored;
    for (const auto& [key, value] : record->items())
      stored.push_back(key);
    {
      LentTable table{*record};
      table.lend();
      (void)profile_record::fillIn(*record);
    }
    // What the store would write must read back, and a filled-in record needs no more filling.
    // The keys fill-in added hold the defaults, whose round trip is checked once: only the
    // stored keys go through the text.
    if (engine::readableBack(*record)) {
      // The members move between the records as they are (no key or value is copied).
      auto& members = record->get_ref<nlohmann::json::object_t&>();
      nlohmann::json own = nlohmann::json::object();
      for (const auto& key : stored) {
        auto member = members.extract(key);
        if (member) own.get_ref<nlohmann::json::object_t&>().insert(std::move(member));
      }
      auto again = profile_record::parse(profile_record::serialise(own));
      if (!again) std::abort();
      again->get_ref<nlohmann::json::object_t&>().merge(members);
      LentTable table{*again};
      table.lend();
      if (!profile_record::fillIn(*again).empty()) std::abort();
    }
  }
  if (auto index = engine::parseJson(parts[2], "a fuzzed chat index"); index && index->is_array()) {
    for (const auto& name : *index) {
      if (!name.is_string()) continue;
      if (auto partner = profile_record::unescapeChatKey(name.get<std::string>())) {
        if (profile_record::unescapeChatKey(profile_record::escapeChatKey(*partner)) != *partner)
          std::abort();
      }
    }
  }
  if (auto pair = engine::parseJson(parts[1], "a fuzzed key pair"); pair && pair->is_object()) {
    (void)pair->value("uid", nlohmann::json());
  }
  const std::string id = text(parts[3]);
  if (profile_record::unescapeChatKey(profile_record::escapeChatKey(id)) != id) std::abort();
  return 0;
}
