// What a start reads from the preference and protected stores: the profile record, the per-user
// key pair, the chat index and a conversation (parts split at 0x01 bytes). The record is parsed
// and filled in, and what would be written must read back with nothing left to fill in; the
// index's names and the key pair's text are read as a start reads them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <engine/core/JsonText.hpp>

#include "scripts/class/ProfileManager.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The defaults that fill-in adds read back as they are.
  auto again = profile_record::parse(profile_record::serialise(profile_record::defaults()));
  if (!again || *again != profile_record::defaults()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string parts[4];
  std::size_t k = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 1 && k < 3) {
      ++k;
      continue;
    }
    parts[k] += static_cast<char>(data[i]);
  }
  if (auto record = profile_record::parse(parts[0])) {
    std::vector<std::string> stored;
    for (const auto& [key, value] : record->items())
      stored.push_back(key);
    (void)profile_record::fillIn(*record);
    // What the store would write must read back, and a filled-in record needs no more filling.
    // The keys fill-in added hold the defaults, whose round trip is checked once: only the
    // stored keys go through the text (the level table alone is fifty rows to write and read).
    if (engine::readableBack(*record)) {
      nlohmann::json own = nlohmann::json::object();
      for (const auto& key : stored) {
        auto it = record->find(key);
        if (it == record->end()) continue;  // removed by fill-in
        own[key] = std::move(*it);
        record->erase(it);
      }
      auto again = profile_record::parse(profile_record::serialise(own));
      if (!again) std::abort();
      for (auto it = record->begin(); it != record->end(); ++it)
        (*again)[it.key()] = std::move(*it);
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
  const std::string id = parts[3];
  if (profile_record::unescapeChatKey(profile_record::escapeChatKey(id)) != id) std::abort();
  return 0;
}
