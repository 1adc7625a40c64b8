/*
 * Forwards each profile read and write to the ProfileManager found at the moment of the call. A
 * read without one gives the NullProfilePort answer; a write without one is dropped, not queued.
 * No profile data is cached here, so a store that appears or goes between two calls is noticed by
 * the next. A read followed by a write therefore looks the store up twice and may find it only
 * once.
 */
#include "scripts/ProfilePort.hpp"

#include "scripts/Lookup.hpp"
#include "scripts/class/ProfileManager.hpp"

namespace client {

using nlohmann::json;

AppProfilePort::AppProfilePort(Store store) : store_(std::move(store)) {}

// A filled store_ has the last word: when it returns null, the registry is not tried as well.
// Callers must test the pointer before using it.
ProfileManager* AppProfilePort::store() const {
  return store_ ? store_() : find<ProfileManager>();
}

std::optional<std::string> AppProfilePort::getUserID() {
  auto* p = store();
  // The NullProfilePort:: prefix is needed in these fallbacks: it calls the base version directly,
  // while a plain getUserID() would dispatch back to this override and recurse.
  return p ? p->getUserID() : NullProfilePort::getUserID();
}

std::optional<std::string> AppProfilePort::getUserName() {
  auto* p = store();
  return p ? p->getUserName() : NullProfilePort::getUserName();
}

std::string AppProfilePort::getUserNameToView(const json& uid) {
  auto* p = store();
  // Only a JSON string goes on as a uid: "42" is passed as the optional "42", while the number 42,
  // null or an object becomes nullopt. The check comes first because get<std::string>() throws on
  // other types.
  return p ? p->getUserNameToView(uid.is_string() ? std::optional(uid.get<std::string>())
                                                  : std::nullopt)
           : NullProfilePort::getUserNameToView(uid);
}

bool AppProfilePort::getFaceNGmailIsLive() {
  auto* p = store();
  return p ? p->getFaceNGmailIsLive() : NullProfilePort::getFaceNGmailIsLive();
}

void AppProfilePort::setFaceNGmailIsLive(bool live) {
  if (auto* p = store()) p->setFaceNGmailIsLive(live);
}

json AppProfilePort::getprofiledata() {
  auto* p = store();
  // Without a store this is JSON null, the same answer as before the first fetch, so a caller
  // cannot tell the two apart.
  return p ? p->getprofiledata() : NullProfilePort::getprofiledata();
}

int AppProfilePort::getLevel() {
  auto* p = store();
  return p ? p->getLevel() : NullProfilePort::getLevel();
}

void AppProfilePort::setCoinsCount(const json& coins) {
  // The JSON value is handed on as it came; its type is not checked here.
  if (auto* p = store()) p->setCoinsCount(coins);
}

json AppProfilePort::getValOflifeTimer() {
  auto* p = store();
  return p ? p->getValOflifeTimer() : NullProfilePort::getValOflifeTimer();
}

void AppProfilePort::setLifeCount(int count) {
  if (auto* p = store()) p->setLifeCount(count);
}

json AppProfilePort::getfriends() {
  auto* p = store();
  return p ? p->getfriends() : NullProfilePort::getfriends();
}

// The parameter is not named store, as in the header, because that would hide the store() member
// called below.
void AppProfilePort::setfriends(const json& s) {
  if (auto* p = store()) p->setfriends(s);
}

json AppProfilePort::getMsgTable() {
  auto* p = store();
  return p ? p->getMsgTable() : NullProfilePort::getMsgTable();
}

void AppProfilePort::setMsgTable(const json& table) {
  if (auto* p = store()) p->setMsgTable(table);
}

json AppProfilePort::getConversation(const std::string& partner) {
  auto* p = store();
  // The messages are returned by value, so appending to them changes only the caller's copy;
  // saving takes a setConversation call with the whole list.
  return p ? p->getConversation(partner) : NullProfilePort::getConversation(partner);
}

void AppProfilePort::setConversation(const std::string& partner, const json& messages) {
  if (auto* p = store()) p->setConversation(partner, messages);
}

json AppProfilePort::getChatCount() {
  auto* p = store();
  return p ? p->getChatCount() : NullProfilePort::getChatCount();
}

void AppProfilePort::setChatCount(const json& counts) {
  if (auto* p = store()) p->setChatCount(counts);
}

void AppProfilePort::setChatCountForMain(bool raise) {
  if (auto* p = store()) p->setChatCountForMain(raise);
}

void AppProfilePort::setPartyChatCount(bool raise) {
  if (auto* p = store()) p->setPartyChatCount(raise);
}

void AppProfilePort::setFriendCount(bool raise) {
  if (auto* p = store()) p->setFriendCount(raise);
}

bool AppProfilePort::getAudio() {
  auto* p = store();
  return p ? p->getAudio() : NullProfilePort::getAudio();
}

void AppProfilePort::setAudio(bool on) {
  if (auto* p = store()) p->setAudio(on);
}

double AppProfilePort::getCountDownAudioVolume() {
  auto* p = store();
  return p ? p->getCountDownAudioVolume() : NullProfilePort::getCountDownAudioVolume();
}

void AppProfilePort::setShowRateUs(bool never) {
  if (auto* p = store()) p->setShowRateUs(never);
}

json AppProfilePort::getRecentFriendList() {
  auto* p = store();
  return p ? p->getRecentFriendList() : NullProfilePort::getRecentFriendList();
}

bool AppProfilePort::getRemoveAdd() {
  auto* p = store();
  return p ? p->getRemoveAdd() : NullProfilePort::getRemoveAdd();
}

std::optional<std::string> AppProfilePort::getProfileURL() {
  auto* p = store();
  return p ? p->getProfileURL() : NullProfilePort::getProfileURL();
}

std::optional<std::string> AppProfilePort::getcurrentavatar() {
  auto* p = store();
  return p ? p->getcurrentavatar() : NullProfilePort::getcurrentavatar();
}

std::optional<long long> AppProfilePort::getTrophyCount() {
  auto* p = store();
  return p ? p->getTrophyCount() : NullProfilePort::getTrophyCount();
}

std::optional<long long> AppProfilePort::getCoinsCount() {
  auto* p = store();
  return p ? p->getCoinsCount() : NullProfilePort::getCoinsCount();
}

double AppProfilePort::getAddsShownGameCount() {
  auto* p = store();
  return p ? p->getAddsShownGameCount() : NullProfilePort::getAddsShownGameCount();
}

void AppProfilePort::setAddsShownGameCount(double count) {
  // Counting up is a read, an addition and this write. Without a store the read gives 0, the write
  // of 1 is lost and the next read gives 0 again.
  if (auto* p = store()) p->setAddsShownGameCount(count);
}

double AppProfilePort::getAdds_Visibility() {
  auto* p = store();
  return p ? p->getAdds_Visibility() : NullProfilePort::getAdds_Visibility();
}

json AppProfilePort::getAllPopUpsFile() {
  auto* p = store();
  return p ? p->getAllPopUpsFile() : NullProfilePort::getAllPopUpsFile();
}

bool AppProfilePort::getnewUserOrNot() {
  auto* p = store();
  return p ? p->getnewUserOrNot() : NullProfilePort::getnewUserOrNot();
}

bool AppProfilePort::isLoggedinUser() {
  auto* p = store();
  return p ? p->isLoggedinUser() : NullProfilePort::isLoggedinUser();
}

double AppProfilePort::getPopUpShownTimer() {
  auto* p = store();
  return p ? p->getPopUpShownTimer() : NullProfilePort::getPopUpShownTimer();
}

void AppProfilePort::setPopUpShownTimer() {
  if (auto* p = store()) p->setPopUpShownTimer();
}

bool AppProfilePort::getShareGameToday() {
  auto* p = store();
  return p ? p->getShareGameToday() : NullProfilePort::getShareGameToday();
}

int AppProfilePort::getSessionCountToday() {
  auto* p = store();
  return p ? p->getSessionCountToday() : NullProfilePort::getSessionCountToday();
}

}  // namespace client
