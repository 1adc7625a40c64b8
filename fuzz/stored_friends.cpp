// The friends store as a start finds it: the older whole store in the profile record, the head
// entry, the shape entry and the numbered element entries, parts split at 0x01 bytes (an empty
// part is an absent entry or, for the record, a record without the store; elements are numbered
// from 0). A start must keep every element a readable head reaches, and what it saved must give
// the next start the same store. The rest of the record is a small fixed one (the record's own
// reading has its own target): a start that fills in the whole default record would cost each
// input many times what the friends store costs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <engine/core/JsonText.hpp>
#include <string>
#include <vector>

#include "InputParts.hpp"
#include "client/fakes.hpp"
#include "scripts/class/ProfileManager.hpp"

using nlohmann::json;

namespace {

constexpr std::size_t kMostElements = 32;
// The store's bound on a head's range; a start reads the elements stored in it, however long.
constexpr long long kStoreRangeLimit = 1LL << 22;

std::shared_ptr<MemoryProfileStorage>& storage() {
  static auto kept = std::make_shared<MemoryProfileStorage>();
  return kept;
}

std::optional<long long> wholeNumber(const json& head, const char* key) {
  auto it = head.find(key);
  if (it == head.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<long long>();
}

// The range of a head the store takes, when it takes it.
std::optional<std::pair<long long, long long>> readableHead(const std::string& text) {
  auto head = engine::parseJson(text, "a fuzzed friends head");
  if (!head || !head->is_object()) return std::nullopt;
  auto first = wholeNumber(*head, "first");
  auto next = wholeNumber(*head, "next");
  if (!first || !next || *first < 0 || *next < *first || *next - *first > kStoreRangeLimit)
    return std::nullopt;
  return std::make_pair(*first, *next);
}

// Two starts on one store. Each input starts them again: a start reads every part of its state
// afresh, and a new profile store per input would copy the default record each time.
ProfileManager& started(int which) {
  static ProfileManager* const kStarts[2] = {new ProfileManager(storage()),
                                             new ProfileManager(storage())};
  ProfileManager& profile = *kStarts[which];
  profile.setLogSink([](const std::string&) {});
  profile.setUserPropertySink([](const std::string&, const std::string&) {});
  profile.setClock([] { return 1.0e9; });
  profile.initialize();
  return profile;
}

// Whether `part` appears in `whole` in order (other elements between them allowed).
bool inOrder(const std::vector<const json*>& part, const json& whole) {
  if (!whole.is_array()) return part.empty();
  std::size_t k = 0;
  for (const auto& e : whole) {
    if (k < part.size() && *part[k] == e) ++k;
  }
  return k == part.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parts = fuzzing::inputParts(data, size, 3 + kMostElements);
  parts.resize(std::max<std::size_t>(parts.size(), 3));
  const std::string headText(parts[1]);
  const auto range = readableHead(headText);

  auto& entries = storage()->entries;
  entries.clear();
  // The level table stored empty: filled in, it would be copied from the defaults twice.
  std::string record = R"({"userID":"G12","coinsToSkipTab":[])";
  if (!parts[0].empty()) {
    // A record that does not read is kept aside whole, which the record's target covers.
    if (!engine::parseJson(parts[0], "a fuzzed older friends store")) return 0;
    record += ",\"friends\":";
    record += parts[0];
  }
  entries[profile_record::kEntryName] = record + "}";
  if (!headText.empty()) entries[profile_record::kFriendsHeadEntry] = headText;
  if (!parts[2].empty()) entries[profile_record::kFriendsShapeEntry] = std::string(parts[2]);
  for (std::size_t k = 3; k < parts.size(); ++k) {
    if (!parts[k].empty())
      entries[profile_record::friendEntryName(static_cast<long long>(k - 3))] =
          std::string(parts[k]);
  }

  ProfileManager& first = started(0);
  const json store = first.getfriends();

  // Every element the head reaches and that reads as one is in its list, in its order.
  if (range) {
    std::map<std::string, std::vector<json>> elements;
    for (std::size_t at = 3; at < parts.size(); ++at) {
      const auto seq = static_cast<long long>(at - 3);
      if (seq < range->first || seq >= range->second || parts[at].empty()) continue;
      auto element = engine::parseJson(parts[at], "a fuzzed friend entry");
      if (!element || !element->is_object()) continue;
      auto list = element->find("list");
      auto entry = element->find("entry");
      if (list == element->end() || !list->is_string() || entry == element->end()) continue;
      elements[list->get<std::string>()].push_back(*entry);
    }
    for (const auto& [list, values] : elements) {
      std::vector<const json*> wanted;
      for (const auto& v : values)
        wanted.push_back(&v);
      auto it = store.find(list);
      if (it == store.end() || !inOrder(wanted, *it)) std::abort();
    }
  }

  // The next start reads back what this one kept.
  ProfileManager& second = started(1);
  if (second.getfriends() != store) std::abort();

  // What the records hold goes with the input: libFuzzer scans for leaks after an input whose
  // allocations and frees differ.
  first.record() = json::object();
  second.record() = json::object();
  entries.clear();
  storage()->secrets.clear();
  storage()->writes.clear();
  return 0;
}
