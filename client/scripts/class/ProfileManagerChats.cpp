// The chat table of the profile store: one preference entry per conversation beside the record,
// and an index entry naming them, so a chat push writes one conversation, never the history.

#include <engine/core/JsonText.hpp>
#include <functional>
#include <vector>

#include "scripts/class/ProfileManager.hpp"

using nlohmann::json;

namespace profile_record {
namespace {

bool plainByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// Takes uppercase digits only, the form escapeChatKey writes; 'a' to 'f' give -1, which makes
// unescapeChatKey reject the whole text.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// '%' is itself escaped, so the mapping can be reversed and two partners never share an entry:
// "a.b" becomes "a%2Eb", and "a%2Eb" becomes "a%252Eb".
std::string escapeChatKey(const std::string& partner) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(partner.size());
  // The bytes are read as unsigned so that c >> 4 stays within 0 to 15; a negative char would
  // index outside kHex.
  for (unsigned char c : partner) {
    if (plainByte(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::optional<std::string> unescapeChatKey(const std::string& escaped) {
  std::string out;
  out.reserve(escaped.size());
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    const char c = escaped[i];
    if (plainByte(static_cast<unsigned char>(c))) {
      out += c;
      continue;
    }
    // Both digits must be present: "%2E" at i = 0 passes because 2 < 3, while "%2" is refused.
    if (c != '%' || i + 2 >= escaped.size()) return std::nullopt;
    const int hi = hexValue(escaped[i + 1]);
    const int lo = hexValue(escaped[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // For "%2E" this is 2 * 16 + 14 = 46, the byte '.'. The loop's own ++i steps over the '%' and
    // the line below over the two digits.
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

std::string chatEntryName(const std::string& partner) {
  return kChatEntryPrefix + escapeChatKey(partner);
}

}  // namespace profile_record

namespace {

// std::hash may give other values in another run, so hashes stay in memory and loadChats takes
// them afresh from the stored texts.
std::size_t textHash(const std::string& text) {
  return std::hash<std::string>{}(text);
}

}  // namespace

void ProfileManager::loadChats() {
  chats_ = json::object();
  chatStored_.clear();
  chatIndexed_.clear();
  auto raw = storage_->getEntry(profile_record::kChatIndexEntry);
  if (!raw) return;
  auto index = engine::parseJson(*raw, "the stored chat index");
  if (!index || !index->is_array()) {
    logLine("the stored chat index could not be read; the chat history starts empty");
    return;
  }
  for (const json& name : *index) {
    std::optional<std::string> partner;
    if (name.is_string()) partner = profile_record::unescapeChatKey(name.get<std::string>());
    if (!partner) continue;
    // The name is kept even if its entry turns out missing or unreadable, so the set matches the
    // stored index and setMsgTable can still drop the name later.
    chatIndexed_.insert(*partner);
    // The index is written ahead of a new conversation: a run that stopped between the two
    // leaves a name without its entry.
    auto text = storage_->getEntry(profile_record::chatEntryName(*partner));
    if (!text) continue;
    auto list = engine::parseJson(*text, "a stored conversation");
    if (!list || !list->is_array()) {
      logLine("a stored conversation could not be read; it was left out");
      continue;
    }
    chats_[*partner] = std::move(*list);
    chatStored_[*partner] = textHash(*text);
  }
}

// Needs loadChats to have run first, because a conversation already in chats_ is taken as moved.
// The record loses its table only when every write succeeded; otherwise it keeps all of it.
void ProfileManager::migrateChats(json& record) {
  auto it = record.find("msgTable");
  if (it == record.end()) return;
  if (keepAsideFailed_) return;  // nothing is written this run
  std::vector<std::string> moved;
  if (it->is_object()) {
    for (const auto& [partner, list] : it->items()) {
      // An entry is never older than the record's table: a move that stopped half-way left it.
      if (!list.is_array() || chats_.contains(partner)) continue;
      // Copied rather than moved out, since the record must still hold the list if a write fails.
      chats_[partner] = list;
      moved.push_back(partner);
    }
  }
  bool ok = true;
  if (!moved.empty()) {
    // Naming all of them first lets one index write cover the whole move; writeConversation then
    // finds each name already present.
    for (const auto& partner : moved)
      chatIndexed_.insert(partner);
    ok = writeChatIndex();
    // The call stands before "&& ok" so that one failure does not stop the remaining conversations
    // from being written.
    for (const auto& partner : moved)
      ok = writeConversation(partner) && ok;
  }
  if (ok) {
    // A table that is not an object, or has nothing left to move, also gets here with ok still
    // true and is erased.
    record.erase(it);
    if (!moved.empty()) {
      logLine("the chat history moved to its own entries (" + std::to_string(moved.size()) +
              " conversations)");
    }
  } else {
    logLine("the chat history could not be moved to its own entries; the record keeps it");
  }
}

bool ProfileManager::writeChatIndex() {
  // Escaped names are plain ASCII, so dump() cannot throw on a partner id that is not valid UTF-8.
  json names = json::array();
  for (const auto& partner : chatIndexed_)
    names.push_back(profile_record::escapeChatKey(partner));
  if (storage_->setEntry(profile_record::kChatIndexEntry, names.dump())) return true;
  logLine("the chat index could not be saved");
  return false;
}

// True means the entry holds the current text, whether written now or found unchanged. The partner
// should already be in chats_, as operator[] adds a null for an unknown key.
bool ProfileManager::writeConversation(const std::string& partner) {
  if (keepAsideFailed_) return false;
  const json& list = chats_[partner];
  if (!list.is_array()) return false;  // the screens read lists only
  if (!engine::readableBack(list)) {
    logLine("a conversation was not saved: it is nested deeper than a start reads back");
    return false;
  }
  std::string text = profile_record::serialise(list);
  if (text.size() > profile_record::kMaxRecordBytes) {
    logLine("a conversation was not saved: it passes " +
            std::to_string(profile_record::kMaxRecordBytes) + " bytes");
    return false;
  }
  const std::size_t hash = textHash(text);
  if (auto it = chatStored_.find(partner); it != chatStored_.end() && it->second == hash) {
    return true;
  }
  // The index goes first: a name without its entry reads as no conversation, while an entry
  // that no index names would be lost.
  if (chatIndexed_.insert(partner).second && !writeChatIndex()) {
    // Without this the next attempt would take the name as indexed and write an entry the stored
    // index does not list.
    chatIndexed_.erase(partner);
    return false;
  }
  if (!storage_->setEntry(profile_record::chatEntryName(partner), text)) {
    logLine("a conversation could not be saved");
    return false;
  }
  // Recorded only after the write succeeded, so a failed one is tried again on the next call.
  chatStored_[partner] = hash;
  return true;
}

// Leaves chats_ alone; the caller has already replaced the table. The index is rewritten before
// the entry goes, so a stop in between leaves an unnamed entry rather than a name pointing at
// nothing.
void ProfileManager::forgetConversation(const std::string& partner) {
  if (chatIndexed_.erase(partner) == 0) return;
  chatStored_.erase(partner);
  if (keepAsideFailed_) return;
  if (writeChatIndex()) storage_->removeEntry(profile_record::chatEntryName(partner));
}

json& ProfileManager::getMsgTable() {
  if (!chats_.is_object()) chats_ = json::object();
  return chats_;
}

void ProfileManager::setMsgTable(json table) {
  // Anything but an object counts as an empty table, so after initialisation every indexed
  // conversation is then forgotten.
  chats_ = table.is_object() ? std::move(table) : json::object();
  if (!initialized_) return;
  // Collected first because forgetConversation erases from chatIndexed_, which would invalidate
  // the loop over it.
  std::vector<std::string> gone;
  for (const auto& partner : chatIndexed_) {
    if (!chats_.contains(partner)) gone.push_back(partner);
  }
  for (const auto& partner : gone)
    forgetConversation(partner);
  // New conversations are named in one write of the index.
  std::vector<std::string> named;
  for (auto it = chats_.begin(); it != chats_.end(); ++it) {
    if (it->is_array() && chatIndexed_.insert(it.key()).second) named.push_back(it.key());
  }
  if (!named.empty() && (keepAsideFailed_ || !writeChatIndex())) {
    // Taking the names back lets writeConversation try the index again for each new conversation.
    for (const auto& partner : named)
      chatIndexed_.erase(partner);
  }
  // Each list is serialised, but the hash check skips unchanged ones: with 50 conversations and
  // one changed, one entry is written.
  for (auto it = chats_.begin(); it != chats_.end(); ++it)
    writeConversation(it.key());
}

json ProfileManager::getConversation(const std::string& partner) const {
  if (!chats_.is_object()) return json::array();
  auto it = chats_.find(partner);
  return it != chats_.end() && it->is_array() ? *it : json::array();
}

// A value that is not a list is stored as an empty one; the conversation stays in the index and is
// not forgotten.
void ProfileManager::setConversation(const std::string& partner, json messages) {
  getMsgTable()[partner] = messages.is_array() ? std::move(messages) : json::array();
  if (initialized_) writeConversation(partner);
}
