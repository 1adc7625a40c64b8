/*
 * Keeps working copies of the avatar, title, drawing-tool and level tables, answers price and
 * ownership questions from them, and buys items for coins over the server link. updateCost lays a
 * remote price list over those copies, so later lookups and purchases see the new prices.
 * Ownership is not held here; the checks read it from the profile store. A purchase goes from a
 * thin public wrapper into unlock, which compares price and local balance, sends one request, and
 * writes the replied owned list and coins into the profile. The module registered at the end needs
 * the shared profile to be loaded before it.
 */
#include "scripts/class/unlockManager.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <engine/core/Console.hpp>
#include <stdexcept>

#include "CustomConfig.hpp"
#include "scripts/Lookup.hpp"

#include "libs/others/JsonFields.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/network/AppServerPort.hpp"

using nlohmann::json;

namespace {

// A price from the price list: a whole, non-negative number or the text of one.
std::optional<int> priceOf(const json& v) {
  auto n = client::fields::number(v);
  if (!n) return std::nullopt;
  const double d = *n;
  // These tests must precede the cast: NaN and infinity have no int value, and the 1e9 cap stays
  // under the int limit of 2,147,483,647.
  if (!std::isfinite(d) || d < 0 || d > 1e9) return std::nullopt;
  // Rounds to the nearest whole coin, halves upward: 12.5 becomes 13 and 12.4 becomes 12.
  return static_cast<int>(std::llround(d));
}

bool owns(const json& owned, std::string_view id) {
  // Null, a string or an object counts as owning nothing, so a profile without a list shows its
  // items as locked.
  if (!owned.is_array()) return false;
  for (const json& e : owned) {
    // The type test has to come first, because get_ref throws when the element is not a string.
    // Other elements are skipped.
    if (e.is_string() && e.get_ref<const std::string&>() == id) return true;
  }
  return false;
}

// The level a price-list key names ("1" ... "51").
std::optional<int> levelOf(const std::string& key) {
  // At most two characters, so the sum below cannot overflow. "07" passes and names level 7, while
  // "007" is refused.
  if (key.empty() || key.size() > 2) return std::nullopt;
  int level = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return std::nullopt;
    // For "51" this gives 5 after the first digit, then 5 * 10 + 1 = 51.
    level = level * 10 + (c - '0');
  }
  if (level < 1 || level > 51) return std::nullopt;
  return level;
}

std::string idField(const json& params, const char* key) {
  // A missing field, a field that is not text and params that are not an object all end as an
  // empty id, which unlock refuses.
  if (!params.is_object()) return {};
  auto it = params.find(key);
  return it != params.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// What differs between the three purchases, so that unlock can serve them all. The member pointers
// pick the price lookup and the profile setter. An instance must outlive the request, since the
// reply handler keeps only a reference to it.
struct unlockManager::UnlockKind {
  const char* what;        // for log lines
  const char* route;       // game-handler route
  const char* bodyField;   // the id's field in the request body
  const char* replyField;  // the owned ids in the reply
  int (unlockManager::*price)(std::string_view) const;
  void (ProfileManager::*store)(const json&);
};

// Copies the constant catalogues into vectors, because updateCost writes prices into the rows. The
// profile is kept by reference and must outlive the manager; net may be null, in which case
// purchases are dropped.
unlockManager::unlockManager(ProfileManager& profile, client::ServerPort* net)
    : profile_(profile),
      net_(net),
      avatars_(unlock_catalogue::kAvatars.begin(), unlock_catalogue::kAvatars.end()),
      titles_(unlock_catalogue::kTitles.begin(), unlock_catalogue::kTitles.end()),
      tools_(unlock_catalogue::kDrawTools.begin(), unlock_catalogue::kDrawTools.end()),
      levels_(unlock_catalogue::kLevelTasks.begin(), unlock_catalogue::kLevelTasks.end()) {}

void unlockManager::logLine(const std::string& line) const {
  std::string text = "From unlockManager : " + line;
  if (log_) {
    log_(text);
  } else {
    engine::print(text);
  }
}

// Item and level prices accumulate over calls: an id left out of a later list keeps the price an
// earlier list gave it. The hint and extend-time prices behave differently and fall back to their
// defaults when left out. A bad entry is counted and skipped without stopping the rest.
void unlockManager::updateCost(const json& overrides) {
  if (!overrides.is_object()) return;
  int ignored = 0;
  auto section = [&](const char* key, const std::function<bool(const std::string&, int)>& apply) {
    auto it = overrides.find(key);
    if (it == overrides.end() || !it->is_object()) return;  // absent or "": no change
    for (const auto& item : it->items()) {
      const std::string& id = item.key();
      const json& value = item.value();
      // Null and empty text mean "leave this price alone", so they are not counted as ignored.
      if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty())) {
        continue;
      }
      auto price = priceOf(value);
      // apply runs only with a readable price and returns false for an id or level it cannot find;
      // both failures add to the same count.
      if (!price || !apply(id, *price)) ++ignored;
    }
  };
  section("titleCost", [&](const std::string& id, int price) {
    for (auto& t : titles_) {
      // The comma expression stores the price first and then returns true, which marks the id as
      // found.
      if (t.id == id) return t.cost = price, true;
    }
    return false;
  });
  section("toolsCost", [&](const std::string& id, int price) {
    for (auto& t : tools_) {
      if (t.id == id) return t.coinsToUnlock = price, true;
    }
    return false;
  });
  section("avatarCost", [&](const std::string& id, int price) {
    for (auto& a : avatars_) {
      if (a.id == id) return a.coinsToSkip = price, true;
    }
    return false;
  });
  section("levelCost", [&](const std::string& key, int price) {
    auto level = levelOf(key);
    if (!level) return false;
    // Rows are zero-based: key "51" writes levels_[50]. levelOf has already limited the range, so
    // the table must have 51 rows.
    levels_[*level - 1].coinsToSkip = price;
    return true;
  });
  // An absent or unusable single price goes back to its default.
  auto single = [&](const char* key, int fallback) {
    auto it = overrides.find(key);
    if (it == overrides.end() || it->is_null()) return fallback;
    if (auto p = priceOf(*it)) return *p;
    ++ignored;
    return fallback;
  };
  priceToExtendTime_ = single("priceOfextnd", unlock_catalogue::kPriceToExtendTime);
  priceToHint_ = single("priceOfHint", unlock_catalogue::kPriceToHint);
  // Unlike the two single prices above, an absent or unusable treasure price keeps the value now
  // in force and does not return to its default.
  if (auto t = overrides.find("treasureCost"); t != overrides.end() && t->is_object()) {
    if (auto c = t->find("coins"); c != t->end()) {
      if (auto p = priceOf(*c)) {
        priceForTreasure_ = *p;
      } else {
        ++ignored;
      }
    }
  }
  // One line for the whole list, however many entries were skipped.
  if (ignored > 0) {
    logLine("price list: " + std::to_string(ignored) +
            " entries with an unknown id or level or a price that is not a number were ignored");
  }
}

// --- avatars

int unlockManager::getAvatarCoins(std::string_view id) const {
  // An unknown id costs 0, so the balance check in unlock lets it through and the server's reply
  // decides.
  for (const auto& a : avatars_) {
    if (a.id == id) return a.coinsToSkip;
  }
  return 0;
}

// A known avatar with an empty frame name is treated like an unknown or missing id and gets the
// default frame.
std::string_view unlockManager::getAvatarFrame(std::optional<std::string_view> id) const {
  if (id) {
    for (const auto& a : avatars_) {
      if (a.id == *id && !a.frameName.empty()) return a.frameName;
    }
  }
  // Picked by position, not by id: the catalogue needs at least 20 avatars, and reordering it
  // changes the default.
  return avatars_[19].frameName;  // "a20": "d1"
}

bool unlockManager::amIChooseedMyPicAsAvatar(std::optional<std::string_view> id) {
  return id && *id == "a26";
}

bool unlockManager::checkAvatarisUnlocked(std::string_view id) const {
  return owns(profile_.getavatar(), id);
}

bool unlockManager::checkAllAvatarUnlocked() const {
  // The list is fetched once and used for the whole loop. Entries marked dontShow are left out, so
  // a hidden avatar cannot keep the answer at false.
  json owned = profile_.getavatar();
  for (const auto& a : avatars_) {
    if (!a.dontShow && !owns(owned, a.id)) return false;
  }
  return true;
}

// --- titles

int unlockManager::getTitleCoins(std::string_view id) const {
  for (const auto& t : titles_) {
    if (t.id == id) return t.cost;
  }
  return 0;
}

std::optional<std::string_view> unlockManager::getTitleFrame(
    std::optional<std::string_view> id) const {
  // A missing or unknown id gives no frame at all, whereas getTitleText falls back to a default
  // text.
  if (!id) return std::nullopt;
  for (const auto& t : titles_) {
    if (t.id == *id) return t.frame;
  }
  return std::nullopt;
}

std::string_view unlockManager::getTitleText(std::optional<std::string_view> id) const {
  if (id) {
    for (const auto& t : titles_) {
      if (t.id == *id) return t.text;
    }
  }
  // The default is whichever title stands last, so new titles have to go before it.
  return titles_.back().text;  // "tl": "NO TITLE"
}

bool unlockManager::checkTitleisUnlocked(std::string_view id) const {
  return owns(profile_.getTitles(), id);
}

bool unlockManager::checkAllTitlesUnlocked() const {
  json owned = profile_.getTitles();
  for (const auto& t : titles_) {
    // Titles marked showIfUnlocked do not count either, so lacking one still allows a true result.
    if (!t.dontShow && !t.showIfUnlocked && !owns(owned, t.id)) return false;
  }
  return true;
}

// --- drawing tools

std::optional<std::string_view> unlockManager::getIdofDrawTool(std::string_view name) {
  // Searches the constant catalogue, which a static method can reach without an instance. Price
  // updates touch only the copies and never change a name or id.
  for (const auto& t : unlock_catalogue::kDrawTools) {
    if (t.name == name) return t.id;
  }
  return std::nullopt;
}

int unlockManager::getDrawToolCoins(std::string_view drawToolId) const {
  for (const auto& t : tools_) {
    if (t.id == drawToolId) return t.coinsToUnlock;
  }
  return 0;
}

std::optional<std::string_view> unlockManager::getDrawToolFrame(std::string_view drawToolId) const {
  for (const auto& t : tools_) {
    // A tool with an empty frame gives the same result as an unknown id: no value.
    if (t.id == drawToolId && !t.frame.empty()) return t.frame;
  }
  return std::nullopt;
}

bool unlockManager::checkDrawingToolsisUnlocked(std::string_view id) const {
  return owns(profile_.getDrawTools(), id);
}

bool unlockManager::checkAllToolsUnlocked() const {
  json owned = profile_.getDrawTools();
  for (const auto& t : tools_) {
    // "DD" and "DE" are left to checkAllColorsUnlocked, so this can be true while those two are
    // still locked.
    if (!t.dontShow && t.id != "DD" && t.id != "DE" && !owns(owned, t.id)) return false;
  }
  return true;
}

bool unlockManager::checkAllColorsUnlocked() const {
  json owned = profile_.getDrawTools();
  return owns(owned, "DD") && owns(owned, "DE");
}

// --- levels

const levelTask& unlockManager::row(int level) const {
  // Clamping keeps the index inside the table: level 0 reads levels_[0] and level 60 reads
  // levels_[50].
  return levels_[static_cast<std::size_t>(std::clamp(level, 1, 51) - 1)];
}
int unlockManager::getCoinsToSkip(int level) const {
  return row(level).coinsToSkip;
}
std::string_view unlockManager::getText(int level) const {
  return row(level).text;
}
std::optional<std::string_view> unlockManager::didIgotTitleByCompleteingLevel(int level) const {
  const levelTask& r = row(level);
  // An empty title in the row means the level awards none.
  if (r.title.empty()) return std::nullopt;
  return r.title;
}
bool unlockManager::didIgotTreasureByCompleteingLevel(int level) const {
  return row(level).treasure;
}
int unlockManager::MaximumTreasureopenedTillThisLevel(int level) const {
  return row(level).tsrOpenedCount;
}
bool unlockManager::didIneedToFetchLevelDetails(int level) const {
  return row(level).isFriendReq;
}

// --- coin unlocks

json unlockManager::notEnoughCoinsOptions() {
  return json{{"okPopUp", true},     {"text", "You don't have enough coins to purchase this item"},
              {"headLinetext", ""},  {"FontSize_head", 70},
              {"FontSize_text", 60}, {"msgg", "not_enough_coins"}};
}

// Shared ending for a shortage found locally and one reported by the server. The callback gets
// false whether or not a dialog could be shown.
void unlockManager::refuse(const UnlockCallback& callback) {
  if (dialogs_) {
    dialogs_->destroy();
    // The OK action closes the dialog it belongs to.
    std::weak_ptr<client::DialogPort> weak = dialogs_;
    // Only a weak pointer is captured: a port that stores this action would otherwise own itself
    // and never be freed.
    dialogs_->createPopUp("popups", notEnoughCoinsOptions(), [weak] {
      if (auto d = weak.lock()) d->destroy();
    });
  } else {
    logLine("no dialog factory: the not-enough-coins dialog was not shown");
  }
  if (callback) callback(false);
}

// The callback is told true only after the profile has been updated, and false on a refusal or an
// unusable reply. With no server link it is not called at all, so callers must not count on an
// answer.
void unlockManager::unlock(const UnlockKind& kind, const std::string& id, UnlockCallback callback) {
  if (id.empty()) {
    logLine(std::string(kind.what) + " unlock without an id ignored");
    if (callback) callback(false);
    return;
  }
  int price = (this->*kind.price)(id);
  // An unknown balance counts as 0: priced items are refused here, while items costing 0 still go
  // out.
  long long balance = profile_.getCoinsCount().value_or(0);
  // An exact match is enough: with 100 coins a price of 100 is sent and 101 is refused.
  if (price > balance) {
    refuse(callback);
    return;
  }
  if (!net_) return;  // no link: dropped like any request while disconnected
  // The reply may come after the screen that asked has gone; the store and callback still run.
  ProfileManager* profile = &profile_;
  unlockManager* self = this;
  // The handler uses raw pointers to the manager and the profile, so it is bound to life_. Nothing
  // is deducted or marked as owned before the reply arrives.
  net_->request(kind.route, json{{kind.bodyField, id}},
                life_.bind([self, profile, &kind, callback](const json& reply) {
                  // This reply is a bare string, so it must be tested before the object check
                  // below, which would report it as unexpected.
                  if (reply.is_string() && reply.get_ref<const std::string&>() == "NC") {
                    self->refuse(callback);
                    return;
                  }
                  // The object test guards value(), which throws on other JSON types.
                  if (!reply.is_object() || profile_record::isSet(reply.value("error", json()))) {
                    self->logLine(std::string(kind.what) + " unlock: unexpected reply");
                    if (callback) callback(false);
                    return;
                  }
                  // Only the owned list tells the unlock went through: without it nothing shows as
                  // owned.
                  auto owned = reply.find(kind.replyField);
                  if (owned == reply.end() || !(owned->is_array() || owned->is_string())) {
                    self->logLine(std::string(kind.what) + " unlock: reply without the owned list");
                    if (callback) callback(false);
                    return;
                  }
                  (profile->*kind.store)(*owned);
                  // The balance comes from the reply and is not computed here; a reply without
                  // coins leaves the stored balance as it is.
                  if (auto it = reply.find("coins"); it != reply.end()) {
                    profile->setCoinsCount(*it);
                  }
                  // Called last, so the callback reads the new owned list and balance from the
                  // profile.
                  if (callback) callback(true);
                }));
}

void unlockManager::unlockAvaterInDB(const json& params, UnlockCallback callback) {
  // Static because the reply handler refers to it after this function has returned. The same holds
  // for the two purchases below.
  static const UnlockKind kind{
      "avatar",        "connector.gameHandler.unlockedAvatar", "aid",
      "avatarDetails", &unlockManager::getAvatarCoins,         &ProfileManager::setavatar};
  unlock(kind, idField(params, "avatarId"), std::move(callback));
}

void unlockManager::unlockTitleInDB(const json& params, UnlockCallback callback) {
  static const UnlockKind kind{
      "title", "connector.gameHandler.unlockTitle", "titleId",
      "title", &unlockManager::getTitleCoins,       &ProfileManager::setTitles};
  unlock(kind, idField(params, "titleId"), std::move(callback));
}

void unlockManager::unlockDrawToolInDB(const json& params, UnlockCallback callback) {
  static const UnlockKind kind{
      "drawing tool", "connector.gameHandler.unlockeDrawingTool", "did",
      "tools",        &unlockManager::getDrawToolCoins,           &ProfileManager::setDrawTools};
  unlock(kind, idField(params, "DrawToolId"), std::move(callback));
}

std::shared_ptr<client::DialogPort> unlockManager::factoryDialogs() {
  return std::make_shared<client::AppDialogPort>();
}

// ---------------------------------------------------------------------------------------------
// The service UNLOCK_MANAGER

namespace {

// Keeps together all that the manager points to. Members are destroyed in reverse order, so the
// manager goes before the profile and the port it uses.
struct UnlockService {
  client::AppServerPort net;
  std::shared_ptr<ProfileManager> profile;
  std::unique_ptr<unlockManager> unlock;
};

const client::RegisterModule kModule("scripts/class/unlockManager", [] {
  auto profile = client::findShared<ProfileManager>();
  if (!profile) throw std::runtime_error("the profile store is not loaded");
  auto service = std::make_shared<UnlockService>();
  service->profile = profile;
  // The address of net stays valid because the service lives on the heap and is not moved.
  service->unlock = std::make_unique<unlockManager>(*profile, &service->net);
  service->unlock->setDialogs(unlockManager::factoryDialogs());
  // An aliasing pointer: it points at the manager but shares ownership of the whole service, so
  // holding it keeps the port and the profile alive too.
  std::shared_ptr<unlockManager> unlock(service, service->unlock.get());
  return client::hold(unlock);
});

}  // namespace
