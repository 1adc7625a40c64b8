/*
 * Keeps the binding's static preference values together as one JSON text under a single preference
 * entry. Setters read the whole group, change one key and write it all back, while getters read
 * the group afresh, so no copy is held in memory between calls. Without a running engine, writes
 * are dropped and reads give null.
 */
#include <engine/core/Runtime.hpp>
#include <engine/storage/Preferences.hpp>

#include "libs/pomelo_client/pomelo_dependencies/PomeloLog.hpp"
#include "libs/pomelo_client/pomelo_dependencies/SafeJson.hpp"
#include "scripts/network/pomelo_client_class.hpp"

using nlohmann::json;

namespace {

constexpr const char* kGroup = "app";

engine::storage::Preferences* store() {
  auto* rt = engine::Runtime::currentOrNull();
  return rt ? &rt->service<engine::storage::Preferences>() : nullptr;
}

// The group's entries; a missing or unreadable entry reads as an empty group.
json readGroup(engine::storage::Preferences& prefs) {
  auto text = prefs.get(kGroup);
  if (!text) return json::object();
  auto group = pomelo::parseJson(*text);
  if (!group || !group->is_object()) {
    pomelo::consoleLine("the \"app\" preference group is unreadable; starting it afresh");
    return json::object();
  }
  return *group;
}

// Entries are texts: a number or other value is kept in its JSON form.
std::string asText(const json& value) {
  return value.is_string() ? value.get<std::string>() : pomelo::dumpJson(value);
}

// The other keys survive because the stored group is read first; after an unreadable group only
// the new key remains. Values become texts, so setTime(1234) stores "1234".
void write(const char* key, const json& value) {
  auto* prefs = store();
  if (!prefs) return;
  json group = readGroup(*prefs);
  group[key] = asText(value);
  prefs->set(kGroup, pomelo::dumpJson(group));
}

// A value that is not a text counts as absent, in line with write, which stores texts only.
json read(const char* key) {
  auto* prefs = store();
  if (!prefs) return nullptr;
  json group = readGroup(*prefs);
  auto it = group.find(key);
  return it != group.end() && it->is_string() ? *it : json(nullptr);
}

}  // namespace

void pomelo_client_class::setUID(const json& value) {
  if (!value.is_null()) write("UID", value);
}

json pomelo_client_class::getUID() {
  return read("UID");
}

void pomelo_client_class::setSID(const json& value) {
  if (!value.is_null()) write("SEC_ID", value);
}

json pomelo_client_class::getSID() {
  return read("SEC_ID");
}

void pomelo_client_class::setRID(const json& value) {
  write("RID", value.is_null() ? json("") : value);
}

void pomelo_client_class::setTime(const json& value) {
  if (!value.is_null()) write("JOIN_TIME", value);
}
