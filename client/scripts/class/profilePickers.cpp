// The profile's avatar and title strips: what they list, the tile states, buying with coins and
// choosing the current avatar or title.
#include <algorithm>
#include <engine/core/Runtime.hpp>

#include "CustomConfig.hpp"
#include "libs/custom_libs/AudioManager.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/anim/titleChangeAnim.hpp"
#include "scripts/class/backGroundClass.hpp"
#include "scripts/class/dbDealer.hpp"
#include "scripts/class/fetchProfilePic.hpp"
#include "scripts/class/loginClass.hpp"
#include "scripts/class/popupuiClass.hpp"
#include "scripts/class/profileClass.hpp"
#include "scripts/class/spinnerClass.hpp"
#include "scripts/class/unlockManager.hpp"

namespace client {

using nlohmann::json;
namespace ed = engine::display;

namespace {

constexpr ed::Color kWhite{1, 1, 1, 1};

// A tile's buttons are no wider than the tile.
void fitButton(menu::ImageButton& b, double tileW) {
  // The width of buyup sets the scale for the select buttons too, since both kinds pass through
  // here. One factor serves both axes, so the shape holds: a button 300 wide on a tile 220 wide is
  // scaled by 220/300, about 0.73. A button that already fits is left alone.
  auto [w, h] = menu::frameSize("profile", "buyup");
  if (w > tileW) b.group()->setScale(tileW / w, tileW / w);
}

// Anything but an array, such as the null json passed on when there is no profile, gives an empty
// list, and entries that are not strings are skipped. Order and duplicates are kept, so the
// callers have to drop repeats themselves.
std::vector<std::string> idsOf(const json& owned) {
  std::vector<std::string> out;
  if (!owned.is_array()) return out;
  for (const auto& v : owned)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

bool contains(const std::vector<std::string>& list, std::string_view id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

void updateLevelIfMap() {
  if (auto map = find<BackGroundScreen>()) map->updateLevel();
}

void closeDialog() {
  if (auto* popups = popupuiClass::getInstace()) popups->destroy();
}

void refreshMenuCoins() {
  if (auto m = menu::mainMenu()) m->updateCoinsCount();
}

}  // namespace

// ---- listings

std::vector<std::string> profileClass::avatarOrder(const json& owned) {
  // Owned avatars lead in the order they are owned, then the rest follow in catalogue order. An
  // owned id the catalogue lacks is dropped: owned [c, x, a, c] with catalogue [a, b, c] gives c,
  // a, b. Without the unlocks object the catalogue is empty, and so is the result, whatever is
  // owned.
  std::vector<std::string> out;
  auto* u = menu::unlocks();
  std::vector<std::string> selectable;
  if (u) {
    for (std::string_view id : u->getAvatarIds())
      selectable.emplace_back(id);
  }
  for (const auto& id : idsOf(owned))
    if (contains(selectable, id) && !contains(out, id)) out.push_back(id);
  for (const auto& id : selectable)
    if (!contains(out, id)) out.push_back(id);
  return out;
}

std::vector<std::string> profileClass::titleOrder(const json& owned) {
  std::vector<std::string> out;
  auto* u = menu::unlocks();
  if (!u) return out;
  std::vector<titleEntry> sorted(u->getTitleDetails().begin(), u->getTitleDetails().end());
  // Dearest first. The sort works on a copy and is stable, so titles of equal cost keep their
  // catalogue order.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const titleEntry& a, const titleEntry& b) { return a.cost > b.cost; });
  const auto mine = idsOf(owned);
  // dontShow wins over everything and hides even an owned title. showIfUnlocked lists a title only
  // once it is owned.
  auto listed = [&](const titleEntry& t) {
    if (t.dontShow) return false;
    return !t.showIfUnlocked || contains(mine, t.id);
  };
  // Owned titles keep the order of the owned list, not the cost order. With costs t1 100, t2 300,
  // t3 200 and t1 owned, the strip reads t1, t2, t3.
  for (const auto& id : mine) {
    for (const auto& t : sorted)
      if (t.id == id && listed(t) && !contains(out, id)) out.push_back(id);
  }
  for (const auto& t : sorted)
    if (listed(t) && !contains(out, t.id)) out.emplace_back(t.id);
  return out;
}

// ---- avatar strip

void profileClass::createAvathars() {
  // The strip hangs in the main scroll group over its section background, so both must exist
  // before this runs; otherwise nothing is built.
  if (!live() || !_mainScrollGroup || !sectionBg[kAvatars]) return;
  // 1.
  auto section = newSection(kAvatars);
  section->setName("avatarSection");
  avatarStrip = newStrip(kAvatars, ProfileStrip::Avatars);
  // The map is refilled below for the new strip. buyAvatar and avatarChanged find their tiles in
  // it by id, so an entry from an earlier build must not stay.
  avatarTiles.clear();
  auto* p = menu::profile();
  auto* u = menu::unlocks();
  const auto current = p ? p->getcurrentavatar() : std::nullopt;
  // 2.
  const auto order = avatarOrder(p ? p->getavatar() : json());
  // 3.
  auto [fw, fh] = menu::frameSize("profile", "avatarframe");
  // A missing frame size would make the step between tiles zero and stack them all at one x, so a
  // fixed size stands in.
  if (fw <= 0) fw = 220, fh = 223;
  const double gap = fw / 8;
  const double y = 20 + fh / 2;
  const double buttonY = y + fh / 2 + 55;
  std::weak_ptr<profileClass> weak = weak_from_this();
  // x is the centre of a tile, not its left edge. With the fallback size the gap is 27.5, so the
  // centres run 137.5, 385 and so on, with y at 131.5 and the buttons at 298.
  double x = gap + fw / 2;
  for (const auto& id : order) {
    Tile tile;
    tile.group = ed::newGroup(avatarStrip->content());
    tile.group->setName("avatar_" + id);
    auto& g = *tile.group;
    menu::image(g, "profile", "avatarframe", x, y)->setName("avatarFrame_" + id);
    const bool ownPic = unlockManager::amIChooseedMyPicAsAvatar(id);
    int price = u ? u->getAvatarCoins(id) : 0;
    // The player's own picture is fetched by URL into the tile's group. Without a fetcher the tile
    // shows just its frame.
    if (ownPic) {
      if (auto* pics = find<fetchProfilePic>()) {
        fetchProfilePic::Request r;
        r.width = fw;
        r.height = fh;
        r.x = x;
        r.y = y;
        r.group = tile.group;
        r.name = "somename";
        if (p) r.url = p->getProfileURL();
        r.maskScale = 1.5;
        r.fromShop = true;
        pics->fethUrl(r);
      }
    } else {
      std::string frame = u ? std::string(u->getAvatarFrame(id)) : "d1";
      menu::image(g, "avathar", frame, x, y, fw * 0.9, fh * 0.9);
    }
    // 4.
    tile.buy = menu::ImageButton::make(
        g, "profile", "buyup", "buydown", x, buttonY,
        [] { menu::playSound(AudioManager::ALL_BUTTON); },
        [weak, id, price] {
          auto self = weak.lock();
          if (self && self->live()) self->buyAvatar(id, price);
        });
    tile.buy->group()->setName("buyAvatar_" + id);
    fitButton(*tile.buy, fw);
    handDragsOn(*tile.buy, avatarStrip);
    menu::text(*tile.buy->group(), std::to_string(price), 50, 0, 0, 0, kWhite);
    tile.select = menu::ImageButton::make(
        g, "profile", "selectup", "selectdown", x, buttonY,
        [] { menu::playSound(AudioManager::AVATAR_TITLE_SELECT); },
        [weak, id] {
          auto self = weak.lock();
          if (!self || !self->live()) return;
          menu::analytics("mainmenu_profile_selectAvatar");
          self->selectAvatar(id, true);
        });
    tile.select->group()->setName("selectAvatar_" + id);
    fitButton(*tile.select, fw);
    handDragsOn(*tile.select, avatarStrip);
    tile.tick = menu::image(g, "profile", "selectedtick", x, buttonY);
    tile.tick->setName("tickAvatar_" + id);
    // With no current avatar recorded, the second flag is false for every tile.
    tile.look(u && u->checkAvatarisUnlocked(id), current && *current == id);
    avatarTiles[id] = tile;
    x += fw + gap;
  }
  // After the loop x is one step past the last centre, so taking off half a tile leaves the last
  // right edge plus one gap. Two tiles of 220 end with x at 632.5, which gives 522.5: the edge at
  // 495 plus 27.5.
  fitStrip(*avatarStrip, x - fw / 2);
}

void profileClass::buyAvatar(const std::string& id, int price) {
  // 1.
  menu::analytics("mainmenu_profile_buyAvatar", json(id));
  // Nothing is bought here. The purchase starts in yesFun, once the player agrees, and the price
  // passed in is the one read when the tile was built.
  popUpOptions o(json{{"toPurchase", true}, {"text", kBuyAvatarText}, {"coins", price}});
  o.noFun = [] {};
  std::weak_ptr<profileClass> weak = weak_from_this();
  // 2.
  o.yesFun = [weak, id] {
    menu::playSound(AudioManager::SHOP_BUY);
    auto* u = menu::unlocks();
    if (!u) return;
    u->unlockAvaterInDB({{"avatarId", id}}, [weak, id](bool ok) {
      // 3. The store holds the result already; a closed screen has nothing left to show.
      if (!ok) return;
      // Done before the screen check, so the main menu's coin count is refreshed even when the
      // profile has been closed meanwhile.
      refreshMenuCoins();
      auto self = weak.lock();
      if (self && self->live()) {
        self->updateCoinsCount();
        auto it = self->avatarTiles.find(id);
        // Owned but not yet current. The tile is marked current later, when the change made by
        // selectAvatar comes back and avatarChanged runs.
        if (it != self->avatarTiles.end()) it->second.look(true, false);
        // false marks a call that did not come from the select button: it skips the login branch
        // and shows the spinner even for the player's own picture.
        self->selectAvatar(id, false);
      }
      closeDialog();
    });
  };
  popupuiClass::createPopUp("popups", o);
}

void profileClass::selectAvatar(const std::string& id, bool fromButton) {
  auto* p = menu::profile();
  const bool ownPic = unlockManager::amIChooseedMyPicAsAvatar(id);
  // 2.
  if (fromButton && ownPic) {
    // With login type "g", a tap on the own picture opens the login popup instead and returns
    // before any change is requested.
    if (p && p->getloginType() == std::optional<std::string>("g")) {
      auto* module = find<loginClassModule>();
      if (!module) return;
      LoginCreateOptions o;
      o.group = _group;
      o.callingFrom = "endGameCalss";
      o.msg = kFacebookMsg;
      auto popup = std::dynamic_pointer_cast<loginClass>(module->create(o));
      if (popup) popup->loginPageFromEndGame(json{{"fb", true}}, [] {});
      return;
    }
  }
  auto* db = menu::db();
  if (!db) return;
  // 3. Ends on any reply that does not confirm, and by itself when none comes, so it never
  // holds the screen for ever.
  std::function<void()> endSpinner = [] {};
  // Only a tap on the own picture goes without a spinner. endSpinner then stays the empty
  // function, so the callbacks below can call it without a test.
  if (!fromButton || !ownPic) {
    auto spinner = spinnerModule::get().new_();
    // Held weakly, so the timer and the reply callbacks do not keep a spinner alive that has
    // already gone.
    std::weak_ptr<spinnerClass> weakSpinner = spinner;
    endSpinner = [weakSpinner] {
      if (auto s = weakSpinner.lock()) s->removeSelf();
    };
    engine::Runtime::current().timers().performWithDelay(
        kSelectTimeoutMs, [endSpinner](const engine::TimerEvent&) { endSpinner(); });
  }
  // 4.
  std::weak_ptr<profileClass> weak = weak_from_this();
  // The first callback handles a completed change, the second looks at the raw reply. The level on
  // the map is updated whether or not the profile is still open, while the tiles need a live
  // screen.
  db->changeCurrentavatar(
      {{"Aid", id}},
      [weak, id, endSpinner](const json&) {
        // 5.
        updateLevelIfMap();
        if (auto self = weak.lock(); self && self->live()) self->avatarChanged(id);
        // The spinner stays up for kAvatarSpinnerMs after the change before it is taken down.
        engine::Runtime::current().timers().performWithDelay(
            kAvatarSpinnerMs, [endSpinner](const engine::TimerEvent&) {
              endSpinner();
              spinnerModule::get().removeAllInstance();
            });
      },
      [endSpinner](const json& reply) {
        // A reply of {"avatarUpdated": true} leaves the spinner to the callback above. A reply
        // that is no object, lacks the field, or holds null or false there ends it at once.
        const json* updated = reply.is_object() && reply.contains("avatarUpdated")
                                  ? &reply["avatarUpdated"]
                                  : nullptr;
        if (!updated || updated->is_null() || *updated == false) endSpinner();
      });
}

void profileClass::avatarChanged(const std::string& id) {
  auto* u = menu::unlocks();
  // Every tile is set again, not just the chosen one, so that the previous avatar loses its
  // current state in the same pass.
  for (auto& [tid, tile] : avatarTiles)
    tile.look(u && u->checkAvatarisUnlocked(tid), tid == id);
  createProfile(json{{"picChange", true}});
}

// ---- title strip

void profileClass::createTitles() {
  // Same precondition as the avatar strip: the scroll group and this section's background come
  // first.
  if (!live() || !_mainScrollGroup || !sectionBg[kTitles]) return;
  // 1.
  auto section = newSection(kTitles);
  section->setName("titleSection");
  titleStrip = newStrip(kTitles, ProfileStrip::Titles);
  titleTiles.clear();
  auto* p = menu::profile();
  auto* u = menu::unlocks();
  const auto current = p ? p->getcurrentTitle() : std::nullopt;
  // 2. + 3.
  const auto order = titleOrder(p ? p->getTitles() : json());
  auto [bw, bh] = menu::frameSize("profile", "titlebase");
  // With this fallback the gap is 37.5, the centres run 187.5, 525 and so on, y is 95 and the
  // buttons sit at 225.
  if (bw <= 0) bw = 300, bh = 150;
  const double gap = bw / 8;
  const double y = 20 + bh / 2;
  const double buttonY = y + bh / 2 + 55;
  std::weak_ptr<profileClass> weak = weak_from_this();
  double x = gap + bw / 2;
  for (const auto& id : order) {
    Tile tile;
    tile.group = ed::newGroup(titleStrip->content());
    tile.group->setName("title_" + id);
    auto& g = *tile.group;
    menu::image(g, "profile", "titlebase", x, y);
    // A title without a frame shows the bare base.
    auto frame = u ? u->getTitleFrame(id) : std::nullopt;
    if (frame) {
      auto [iw, ih] = menu::frameSize("title", std::string(*frame));
      // The width follows the base, but the height comes from the title's own art, with the base
      // height used when that is unknown. Art 100 high is drawn 80 high.
      menu::image(g, "title", std::string(*frame), x, y, bw * 0.9, (ih > 0 ? ih : bh) * 0.8);
    }
    const int price = u ? u->getTitleCoins(id) : 0;
    tile.buy = menu::ImageButton::make(
        g, "profile", "buyup", "buydown", x, buttonY,
        [] { menu::playSound(AudioManager::ALL_BUTTON); },
        [weak, id, price] {
          auto self = weak.lock();
          if (self && self->live()) self->buyTitle(id, price);
        });
    tile.buy->group()->setName("buyTitle_" + id);
    fitButton(*tile.buy, bw);
    handDragsOn(*tile.buy, titleStrip);
    menu::text(*tile.buy->group(), std::to_string(price), 50, 0, 0, 0, kWhite);
    tile.select = menu::ImageButton::make(
        g, "profile", "selectup", "selectdown", x, buttonY,
        [] { menu::playSound(AudioManager::AVATAR_TITLE_SELECT); },
        [weak, id] {
          auto self = weak.lock();
          if (!self || !self->live()) return;
          menu::analytics("mainmenu_profile_selectTitle");
          self->selectTitle(id);
        });
    tile.select->group()->setName("selectTitle_" + id);
    fitButton(*tile.select, bw);
    handDragsOn(*tile.select, titleStrip);
    tile.tick = menu::image(g, "profile", "selectedtick", x, buttonY);
    tile.tick->setName("tickTitle_" + id);
    // As with avatars, the flags are unlocked and current, and look() has to run after all three
    // parts of the tile exist.
    tile.look(u && u->checkTitleisUnlocked(id), current && *current == id);
    titleTiles[id] = tile;
    x += bw + gap;
  }
  // 4.
  fitStrip(*titleStrip, x - bw / 2);
}

void profileClass::buyTitle(const std::string& id, int price) {
  menu::analytics("mainmenu_profile_buyTitle", json(id));
  popUpOptions o(json{{"toPurchase", true}, {"text", kBuyTitleText}, {"coins", price}});
  o.noFun = [] {};
  std::weak_ptr<profileClass> weak = weak_from_this();
  o.yesFun = [weak, id] {
    menu::playSound(AudioManager::SHOP_BUY);
    auto* u = menu::unlocks();
    if (!u) return;
    // The same course as buyAvatar, except that the dialog closes before the new title is
    // selected. shown is worked out once, ahead of closeDialog, and self keeps the screen object
    // alive until the end.
    u->unlockTitleInDB({{"titleId", id}}, [weak, id](bool ok) {
      if (!ok) return;
      refreshMenuCoins();
      auto self = weak.lock();
      const bool shown = self && self->live();
      if (shown) {
        self->updateCoinsCount();
        auto it = self->titleTiles.find(id);
        if (it != self->titleTiles.end()) it->second.look(true, false);
      }
      closeDialog();
      if (shown) self->selectTitle(id);
    });
  };
  popupuiClass::createPopUp("popups", o);
}

void profileClass::selectTitle(const std::string& id) {
  auto* db = menu::db();
  if (!db) return;
  std::weak_ptr<profileClass> weak = weak_from_this();
  // The tiles change only in this callback, so until it runs the strip still shows the old title
  // as current.
  db->changeCurrentTitle({{"tid", id}}, [weak, id](const json&) {
    updateLevelIfMap();
    if (auto self = weak.lock(); self && self->live()) self->titleChanged(id);
  });
}

void profileClass::titleChanged(const std::string& id) {
  auto* u = menu::unlocks();
  for (auto& [tid, tile] : titleTiles)
    tile.look(u && u->checkTitleisUnlocked(tid), tid == id);
  // The tiles are already right at this point. Without the text that shows the current title there
  // is nothing to rewrite or animate.
  if (!titleCurText) return;
  // The raw id is shown when the unlocks object is not there to supply the wording. The text is
  // set before the animation starts at its position.
  titleCurText->setText(u ? std::string(u->getTitleText(id)) : id);
  titleChangeAnim::create(json{{"x", titleCurText->x()}, {"y", titleCurText->y()}, {"rec", false}});
}

}  // namespace client
