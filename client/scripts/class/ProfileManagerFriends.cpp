// The friends store of the profile store: each element of its lists in a preference entry of its
// own, numbered in the order elements were stored, so saving a friend push writes the elements
// it added, changed or removed, never the whole store. Kill -9 safe: an element is written
// before the head that makes it visible, and removed only after what replaces it is visible.

#include <algorithm>
#include <engine/core/JsonText.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scripts/class/ProfileManager.hpp"

using nlohmann::json;

namespace profile_record {

std::string friendEntryName(long long seq) {
  return kFriendEntryPrefix + std::to_string(seq);
}

}  // namespace profile_record

namespace {

// More numbers than any run stores: a head past it is damaged, not read entry by entry.
constexpr long long kMaxFriendRange = 1LL << 22;

std::string elementText(const std::string& list, const json& value) {
  return "{\"entry\":" + profile_record::serialise(value) +
         ",\"list\":" + profile_record::serialise(json(list)) + "}";
}

// The store with every list emptied.
json shapeOf(const json& store) {
  json shape = json::object();
  for (auto it = store.begin(); it != store.end(); ++it)
    shape[it.key()] = it->is_array() ? json::array() : *it;
  return shape;
}

std::optional<long long> wholeNumber(const json& v) {
  if (!v.is_number_integer()) return std::nullopt;
  return v.get<long long>();
}

// The number an element entry's name ends in, written as friendEntryName writes it.
std::optional<long long> entryNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 18 || (digits[0] == '0' && digits.size() > 1))
    return std::nullopt;
  long long seq = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    seq = seq * 10 + (c - '0');
  }
  return seq;
}

// The stored elements numbered first to next - 1, in number order. A store that lists its
// entries is read once: a damaged head naming millions of numbers costs what is stored.
std::vector<std::pair<long long, std::string>> storedElements(ProfileStorage& storage,
                                                              long long first, long long next) {
  std::vector<std::pair<long long, std::string>> found;
  const std::string_view prefix = profile_record::kFriendEntryPrefix;
  if (auto listed = storage.entriesWithPrefix(std::string(prefix))) {
    for (auto& [name, text] : *listed) {
      if (name.compare(0, prefix.size(), prefix) != 0) continue;
      const auto seq = entryNumber(std::string_view(name).substr(prefix.size()));
      if (seq && *seq >= first && *seq < next) found.emplace_back(*seq, std::move(text));
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return found;
  }
  for (long long seq = first; seq < next; ++seq) {
    if (auto text = storage.getEntry(profile_record::friendEntryName(seq)))
      found.emplace_back(seq, std::move(*text));  // absent: removed
  }
  return found;
}

}  // namespace

void ProfileManager::loadFriends(json& record) {
  friendLists_.clear();
  friendsShape_ = json::object();
  friendsNext_ = 0;
  friendHead_.reset();
  friendsOwnEntries_ = true;
  friendsDirty_ = false;
  auto headText = storage_->getEntry(profile_record::kFriendsHeadEntry);
  auto shapeText = storage_->getEntry(profile_record::kFriendsShapeEntry);
  if (!headText && !shapeText) {
    // An older record holds the store: it moves to its own entries. An empty one has nothing
    // to move, and a record without the store reads as an empty one.
    json store = record.contains("friends") && record["friends"].is_object() ? record["friends"]
                                                                             : json::object();
    if (store.empty()) return;
    if (keepAsideFailed_ || !writeFriends(store)) {
      friendsOwnEntries_ = false;
      friendLists_.clear();
      friendsShape_ = json::object();
      friendHead_.reset();
      logLine("the friends store could not be moved to its own entries; the record keeps it");
      return;
    }
    std::size_t count = 0;
    for (const auto& [list, elements] : friendLists_)
      count += elements.size();
    logLine("the friends store moved to its own entries (" + std::to_string(count) + " entries)");
    return;
  }
  // The entries are never older than a store the record still holds (a move that stopped
  // before the record was written again).
  json store = json::object();
  if (shapeText) {
    auto shape = engine::parseJson(*shapeText, "the stored friends shape");
    if (shape && shape->is_object()) {
      store = *shape;
      friendsShape_ = std::move(*shape);
    } else {
      logLine("the stored friends shape could not be read; only its lists were kept");
    }
  }
  if (headText) {
    auto head = engine::parseJson(*headText, "the stored friends head");
    std::optional<long long> first, next;
    if (head && head->is_object()) {
      first = wholeNumber(head->value("first", json()));
      next = wholeNumber(head->value("next", json()));
    }
    if (!first || !next || *first < 0 || *next < *first || *next - *first > kMaxFriendRange) {
      // Numbering starts again at 0: the unreadable range's entries are written over as new
      // elements take their numbers, and none past the new head is ever read.
      logLine("the stored friends head could not be read; the friends lists start empty");
    } else {
      friendHead_ = std::make_pair(*first, *next);
      friendsNext_ = *next;
      bool damaged = false;
      for (auto& [seq, text] : storedElements(*storage_, *first, *next)) {
        auto element = engine::parseJson(text, "a stored friend entry");
        if (element && element->is_null()) continue;  // removed where a removal failed
        if (!element || !element->is_object() || !element->contains("entry") ||
            !(*element)["list"].is_string()) {
          damaged = true;
          continue;
        }
        const std::string list = (*element)["list"].get<std::string>();
        json& into = store[list];
        if (!into.is_array()) into = json::array();
        into.push_back((*element)["entry"]);
        friendLists_[list].push_back({seq, std::move((*element)["entry"])});
      }
      if (damaged) logLine("a stored friend entry could not be read; it was left out");
    }
  }
  // Lists named only by their elements (a store cut short between two writes) are stored in
  // the shape at the next save.
  friendsDirty_ = shapeOf(store) != friendsShape_;
  record["friends"] = std::move(store);
  compactFriends();
}

// Removed elements leave numbers a start reads in vain; when they outnumber the live ones the
// live ones take new numbers past the old range, made visible by one head write.
void ProfileManager::compactFriends() {
  if (!friendHead_ || keepAsideFailed_) return;
  std::size_t live = 0;
  for (const auto& [list, elements] : friendLists_)
    live += elements.size();
  const auto [first, next] = *friendHead_;
  if (next - first <= 2 * static_cast<long long>(live) + 64) return;
  std::vector<long long> old;
  auto renumbered = friendLists_;
  long long seq = friendsNext_;
  for (auto& [list, elements] : renumbered) {
    for (auto& e : elements) {
      if (e.seq < 0) continue;
      if (!storage_->setEntry(profile_record::friendEntryName(seq), elementText(list, e.value))) {
        friendsNext_ = seq + 1;  // the old numbers stay in use; the head was not touched
        return;
      }
      old.push_back(e.seq);
      e.seq = seq++;
    }
  }
  // Each list's new numbers rise in its order, lists one after the other: a list's order is
  // all a start rebuilds.
  friendsNext_ = seq;
  std::swap(friendLists_, renumbered);
  if (!writeFriendHead()) {
    std::swap(friendLists_, renumbered);
    return;
  }
  for (long long n : old)
    removeFriendEntry(n);
}

bool ProfileManager::writeFriendHead() {
  long long first = friendsNext_;
  for (const auto& [list, elements] : friendLists_) {
    for (const auto& e : elements) {
      if (e.seq >= 0) {
        first = std::min(first, e.seq);
        break;  // a list's numbers rise
      }
    }
  }
  const auto head = std::make_pair(first, friendsNext_);
  if (friendHead_ == head) return true;
  const std::string text = json{{"first", first}, {"next", friendsNext_}}.dump();
  if (!storage_->setEntry(profile_record::kFriendsHeadEntry, text)) {
    logLine("the friends store could not be saved");
    return false;
  }
  friendHead_ = head;
  return true;
}

void ProfileManager::removeFriendEntry(long long seq) {
  const std::string name = profile_record::friendEntryName(seq);
  // A store that cannot remove gets an empty element instead, which a start skips.
  if (!storage_->removeEntry(name) && storage_->getEntry(name)) storage_->setEntry(name, "null");
}

bool ProfileManager::writeFriends(const json& store) {
  if (keepAsideFailed_) return false;
  struct Write {
    long long seq;
    std::string text;
  };
  std::vector<Write> added, rewritten;
  std::vector<long long> removed;
  std::map<std::string, std::vector<StoredFriend>> lists;
  long long next = friendsNext_;
  bool tooLarge = false;
  auto stored = [&](const std::string& list, const json& value, long long seq) {
    std::string text = elementText(list, value);
    if (text.size() > profile_record::kMaxRecordBytes) {
      tooLarge = true;
      return StoredFriend{-1, value};
    }
    if (seq < 0) {
      seq = next++;
      added.push_back({seq, std::move(text)});
    } else {
      rewritten.push_back({seq, std::move(text)});
    }
    return StoredFriend{seq, value};
  };
  for (auto it = store.begin(); it != store.end(); ++it) {
    if (!it->is_array()) continue;
    const std::string& list = it.key();
    const json& now = *it;
    static const std::vector<StoredFriend> kNone;
    auto found = friendLists_.find(list);
    const std::vector<StoredFriend>& old = found == friendLists_.end() ? kNone : found->second;
    // Same length: elements changed in place keep their numbers (an element never stored has
    // no number to keep).
    std::size_t changed = 0;
    if (old.size() == now.size()) {
      for (std::size_t k = 0; k < now.size(); ++k) {
        if (old[k].value == now[k]) continue;
        changed += old[k].seq >= 0 ? 1 : now.size() + old.size() + 1;
      }
    }
    // Otherwise what is kept keeps its number, in order, and what follows it is added after.
    std::size_t kept = 0, i = 0, j = 0;
    std::vector<std::size_t> keptAt;  // old positions kept, for the j-th new element
    for (; j < now.size(); ++j) {
      while (i < old.size() && old[i].value != now[j])
        ++i;
      if (i == old.size()) break;
      keptAt.push_back(i++);
      ++kept;
    }
    const std::size_t moves = (old.size() - kept) + (now.size() - kept);
    std::vector<StoredFriend>& into = lists[list];
    into.reserve(now.size());
    if (old.size() == now.size() && changed <= moves) {
      for (std::size_t k = 0; k < now.size(); ++k) {
        if (old[k].value == now[k]) {
          into.push_back(old[k]);
          continue;
        }
        into.push_back(stored(list, now[k], old[k].seq));
        if (into.back().seq < 0) removed.push_back(old[k].seq);  // its old value must not stay
      }
      continue;
    }
    std::size_t o = 0;
    for (std::size_t k = 0; k < keptAt.size(); ++k) {
      for (; o < keptAt[k]; ++o)
        if (old[o].seq >= 0) removed.push_back(old[o].seq);
      into.push_back(old[o++]);
    }
    for (; o < old.size(); ++o)
      if (old[o].seq >= 0) removed.push_back(old[o].seq);
    for (std::size_t k = keptAt.size(); k < now.size(); ++k)
      into.push_back(stored(list, now[k], -1));
  }
  for (const auto& [list, elements] : friendLists_) {
    if (lists.count(list)) continue;
    for (const auto& e : elements)
      if (e.seq >= 0) removed.push_back(e.seq);
  }
  if (tooLarge) {
    logLine("a friends entry was not saved: it passes " +
            std::to_string(profile_record::kMaxRecordBytes) + " bytes");
  }

  // Added elements first, then the head that makes them visible, then the elements changed in
  // place, the shape and the removals: a stop in between leaves an element twice at most (an
  // acceptance moves it from one list to another), never nowhere.
  friendsNext_ = next;  // numbers handed out are never handed out again, written or not
  for (const auto& w : added) {
    if (!storage_->setEntry(profile_record::friendEntryName(w.seq), w.text)) {
      logLine("the friends store could not be saved");
      return false;
    }
  }
  std::swap(friendLists_, lists);
  if (!writeFriendHead()) {
    std::swap(friendLists_, lists);
    return false;
  }
  bool ok = true;
  for (const auto& w : rewritten) {
    if (storage_->setEntry(profile_record::friendEntryName(w.seq), w.text)) continue;
    // The entry keeps its old value: one that equals nothing makes the next save write it.
    for (auto& [list, elements] : friendLists_) {
      for (auto& e : elements)
        if (e.seq == w.seq) e.value = json(json::value_t::discarded);
    }
    logLine("the friends store could not be saved");
    ok = false;
  }
  json shape = shapeOf(store);
  if (shape != friendsShape_) {
    if (storage_->setEntry(profile_record::kFriendsShapeEntry, profile_record::serialise(shape))) {
      friendsShape_ = std::move(shape);
    } else {
      logLine("the friends store could not be saved");
      ok = false;  // tried again at the next save; the lists are stored already
    }
  }
  for (long long seq : removed)
    removeFriendEntry(seq);
  return ok;
}
