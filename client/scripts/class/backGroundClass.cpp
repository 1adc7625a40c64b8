/*
 * Draws the scrolling level map and keeps its current-level layer up to date. Creation registers
 * the map with the menu run, then builds the fixed parts: scroll view, tiles, slots and return
 * button. currentLevelSlot draws the changing layer, which is thrown away and rebuilt on each call
 * from the stored profile. Delayed and asynchronous work holds the map weakly and checks live()
 * before touching it, because removeGroup may have run in between. Both screen ports hand out the
 * same registered map.
 */
#include "scripts/class/backGroundClass.hpp"

#include <algorithm>
#include <cmath>
#include <engine/core/Platform.hpp>
#include <engine/core/Runtime.hpp>
#include <engine/transition/Transition.hpp>

#include "CustomConfig.hpp"
#include "libs/custom_libs/progress_bar.hpp"
#include "libs/custom_libs/textureManager.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/dbDealer.hpp"
#include "scripts/class/fetchProfilePic.hpp"
#include "scripts/class/levelMapLayout.hpp"
#include "scripts/class/unlockManager.hpp"

namespace client {

using nlohmann::json;
namespace ed = engine::display;
namespace layout = level_map;

namespace {

const RegisterModule kModule(backGroundClass::kPath,
                             [] { return std::make_shared<backGroundModule>(); });

constexpr ed::Color kBlack{0, 0, 0, 1};

// Three tiles share an atlas: 4 to 6 come from texture2, and 10 falls through to texture4.
const char* tileAtlas(int n) {
  return n <= 3 ? "texture1" : n <= 6 ? "texture2" : n <= 9 ? "texture3" : "texture4";
}

// Digit images of a level number, centred at (x, y): one digit at x, two at x -/+ 20.
void digits(ed::Group& parent, const std::string& atlas, const std::string& prefix, int level,
            double x, double y, double spread = 20) {
  // Only the first two characters are drawn, so the level must stay below 100; the callers here
  // pass 1 to 50.
  std::string s = std::to_string(level);
  if (s.size() == 1) {
    menu::image(parent, atlas, prefix + s, x, y);
    return;
  }
  menu::image(parent, atlas, prefix + s.substr(0, 1), x - spread, y);
  menu::image(parent, atlas, prefix + s.substr(1, 1), x + spread, y);
}

// Without a profile the player counts as being on level 1.
int storedLevel() {
  auto* p = menu::profile();
  return p ? p->getLevel() : 1;
}

}  // namespace

// ---- module

backGroundModule::backGroundModule()
    : ScreenModule([]() -> std::shared_ptr<Module> { return backGroundClass::getInstace(); }) {}

std::shared_ptr<LevelMapScreen> backGroundScenePort::create(const SceneGroup& group,
                                                            const json& options) {
  return backGroundClass::create(group, options);
}

std::shared_ptr<LevelMapScreen> backGroundScenePort::getInstace() {
  return backGroundClass::getInstace();
}

std::shared_ptr<BackGroundScreen> backGroundNetPort::getInstace() {
  return backGroundClass::getInstace();
}

// ---- map

backGroundClass::backGroundClass() = default;

// Does nothing while there is no skip button, as after removeGroup.
void backGroundClass::skipBtn_setEnabled(bool enabled) {
  if (skipBtn) skipBtn->setEnabled(enabled);
}

std::shared_ptr<backGroundClass> backGroundClass::create(const std::shared_ptr<ed::Group>& group,
                                                         const json& params) {
  // Building is kept out of the constructor because it calls weak_from_this, which works only once
  // a shared_ptr owns the map.
  auto map = std::make_shared<backGroundClass>();
  // Registered before build, so getInstace already answers this map while it is being built. The
  // run shares ownership until removeGroup lets go.
  MenuRun::current().map = map;
  map->build(group, params);
  return map;
}

std::shared_ptr<backGroundClass> backGroundClass::getInstace() {
  // Uses the lookup that may answer null, so asking for the map without a runtime gives null.
  auto* run = engine::Runtime::currentOrNull();
  if (!run) return nullptr;
  return run->service<MenuRun>().map;
}

// The guard for late callbacks: false once removeGroup has begun, before build has made the group,
// or when the group was removed from outside.
bool backGroundClass::live() const {
  return !removed_ && _group && _group->exists();
}

double backGroundClass::slotX(int level) const {
  // Out-of-range levels use the nearest slot: 0 gives slot 1 and 51 gives slot 50, so the table
  // index stays within 0 to 49.
  level = std::clamp(level, 1, 50);
  return layout::columnX(menu::screenW(),
                         layout::levelSlotPositions[static_cast<std::size_t>(level - 1)].xDivisor);
}
double backGroundClass::slotY(int level) const {
  level = std::clamp(level, 1, 50);
  // Table positions are for the unshifted map; scrolY moves the slots down together with the
  // tiles.
  return layout::levelSlotPositions[static_cast<std::size_t>(level - 1)].y + scrolY;
}

void backGroundClass::build(const std::shared_ptr<ed::Group>& parent, const json& params) {
  // Must come first: it sets scrolY and topFraction_, which the scroll limits, tiles and slots
  // below are computed from.
  const double returnTop = readSettings(params);
  _group = ed::newGroup(parent ? ed::Parent(parent) : ed::Parent(nullptr));
  _group->setName("levelMap");
  buildScrollView();
  drawPathTiles();
  drawOpenSlots();
  buildReturnButton(returnTop);
  // The offset table ends at kLastOffsetRow, so higher levels scroll to its last row.
  const int row = std::min(createdLevel, layout::kLastOffsetRow);
  // The first scroll to the player's level is put off to a timer, after build has returned.
  later(1, [row](backGroundClass& self) {
    if (const double* y = layout::scrollOffset(row)) {
      self.scrollView->scrollToPosition(std::nullopt, *y, 10);
    }
  });
}

// Fills the settings the other build steps read and answers the return button's top.
double backGroundClass::readSettings(const json& params) {
  const double H = menu::screenH();
  for (const char* a : {"mainmenu", "avathar", "texture1", "texture2", "texture3", "texture4"})
    menu::atlas(a);
  extraBold = menu::font();
  const bool ios = engine::isIOS();
  double returnTop = H / 1.275;
  // Tall iOS screens shift the map down by 300 and put the button lower: at a height of 2400 its
  // top is 2400 / 1.2 = 2000, not 2400 / 1.275 = 1882.
  if (ios && H >= 2000) {
    scrolY = 300;
    topFraction_ = 2.0 / 3;
    returnTop = H / 1.2;
  }
  // Comparing with true accepts only a JSON boolean; a missing key, 1 or "true" all count as
  // false.
  _fromLoadingScene = params.is_object() && params.value("fromLoadingScene", json()) == true;
  _fromEndGame = params.is_object() && params.value("fromEndGame", json()) == true;
  createdLevel = storedLevel();
  _currentlvl = createdLevel;
  return returnTop;
}

// Limited to the drawn tiles so no empty band ever shows.
void backGroundClass::buildScrollView() {
  const double W = menu::screenW(), H = menu::screenH();
  const double tile = layout::kTileHeight;
  scrollView = ed::newScrollView(*_group, W / 2, H / 2, W, H);
  scrollView->setHorizontalScrollDisabled(true);
  scrollView->setFriction(0.7);
  // The first tile is centred at tile + scrolY, so its upper edge lies half a tile above that.
  const double tilesTop = tile / 2 + scrolY;
  const double tilesBottom = tilesTop + layout::kTiles * tile;
  const double scrollHeight = (tile + scrolY) * 10.6;
  // At H - tilesBottom the last tile's lower edge meets the bottom of the screen. The larger of
  // the two values stops the scroll at whichever limit comes first.
  const double minY = std::max(H - scrollHeight, H - tilesBottom);
  // With scrolY 0 and the default fraction of 0.5 this is -tile / 2, which brings the first tile's
  // upper edge exactly to the top of the screen.
  const double maxY = std::min(-tile * topFraction_, 0.0);
  // The inner min keeps the lower limit from passing the upper one when the screen is tall
  // compared with the content.
  scrollView->setScrollLimitsY(std::min(minY, maxY), maxY);
  // The map owns the scroll view, so a strong pointer in its listener would form a cycle and
  // neither would be freed.
  std::weak_ptr<backGroundClass> weak = weak_from_this();
  scrollView->setListener([weak](const ed::ScrollEvent& e) {
    if (auto self = weak.lock()) self->onScroll(e);
  });
}

// path1 lowest.
void backGroundClass::drawPathTiles() {
  const double W = menu::screenW();
  const double tile = layout::kTileHeight;
  auto& content = scrollView->content();
  for (int i = 0; i < layout::kTiles; ++i) {
    // Tiles are laid from the top down while path numbers rise from the bottom: i = 0 takes the
    // highest number and the last i takes path1.
    const int n = layout::kTiles - i;
    const double y = (tile + scrolY) + i * tile;
    const std::string frame = "path" + std::to_string(n);
    // At its own height (a pixel more or less than a tile) the art is copied, not stretched.
    auto [fw, fh] = menu::frameSize(tileAtlas(n), frame);
    // An unknown frame size reports no height, and the tile height stands in.
    auto img = menu::image(content, tileAtlas(n), frame, W / 2, y, W, fh > 0 ? fh : tile);
    tiles_.push_back(img);
  }
}

void backGroundClass::drawOpenSlots() {
  auto& content = scrollView->content();
  // Each of the 50 levels gets the open look here; completed and current marks are drawn over it
  // by the level layer.
  for (int level = 1; level <= 50; ++level) {
    slots_.push_back(menu::image(content, "texture4", "Incompleted", slotX(level), slotY(level)));
    digits(content, "texture4", "level", level, slotX(level), slotY(level) - 8);
  }
}

// In front of the map, hidden until the player scrolls away from the own level.
void backGroundClass::buildReturnButton(double returnTop) {
  const double W = menu::screenW();
  std::weak_ptr<backGroundClass> weak = weak_from_this();
  auto [rw, rh] = menu::frameSize("mainmenu", "returnup");
  // Belongs to the map's own group and not to the scroll content, so it stays in place while the
  // map moves.
  returnButton = menu::ImageButton::make(*_group, "mainmenu", "returnup", "returndown",
                                         W / 1.15 + rw / 2, returnTop + rh / 2, nullptr, [weak] {
                                           auto self = weak.lock();
                                           if (!self || !self->live()) return;
                                           menu::analytics("mainmenu_scrollToOurLevelButton",
                                                           json(self->createdLevel));
                                           self->moveToCurrentLevel();
                                         });
  returnButton->group()->setVisible(false);
  returnButton->group()->toFront();
}

// Hidden while the scroll position lies between the offsets three rows below and three rows above
// the level: for level 10, rows 7 and 13. If either row is missing from the table there is no
// answer, and onScroll leaves the button as it was.
std::optional<bool> backGroundClass::returnButtonHidden(int currentLevel, double scrollY) {
  const double* below = layout::scrollOffset(currentLevel - 3);
  const double* above = layout::scrollOffset(currentLevel + 3);
  if (!below || !above) return std::nullopt;
  return *below <= scrollY && scrollY <= *above;
}

void backGroundClass::onScroll(const ed::ScrollEvent& e) {
  if (!live() || !returnButton || !returnButton->exists()) return;
  if (auto hidden = returnButtonHidden(_currentlvl.value_or(1), e.y)) {
    returnButton->group()->setVisible(!*hidden);
  }
}

void backGroundClass::moveToCurrentLevel() {
  if (!live()) return;
  // Reads the store again, since the level may have risen after createdLevel was set.
  const int level = std::clamp(storedLevel(), layout::kFirstOffsetRow, layout::kLastOffsetRow);
  if (const double* y = layout::scrollOffset(level)) {
    scrollView->scrollToPosition(std::nullopt, *y, 1000);
  }
  if (returnButton && returnButton->exists()) returnButton->group()->setVisible(false);
}

// One-shot timer for map work. The weak pointer is locked for the length of the call, so the map
// can't be destroyed while fn runs, and fn is skipped when the map is no longer live.
engine::TimerHandle backGroundClass::later(double ms, std::function<void(backGroundClass&)> fn) {
  std::weak_ptr<backGroundClass> weak = weak_from_this();
  return engine::Runtime::current().timers().performWithDelay(
      ms,
      [weak, fn = std::move(fn)](const engine::TimerEvent&) {
        auto self = weak.lock();
        if (self && self->live()) fn(*self);
      },
      1, _group);
}

void backGroundClass::cancel(engine::TimerHandle& slot) {
  if (slot) engine::Runtime::current().timers().cancel(slot);
  // Cleared after cancelling, so the slot doesn't keep a handle to a dead timer.
  slot = {};
}

// Redraws everything that depends on the level. The order matters: resetLevelLayer makes the
// groups the later steps draw into, and friends, completed marks and chests are each inserted at
// the back. From back to front that leaves closed chests, open chests, completed marks, friends
// and then the player's marker.
void backGroundClass::currentLevelSlot(std::optional<int> level) {
  if (!live()) return;
  // Only the drawing stops at 50: a finished player's 51 stays in the store.
  const int L = std::clamp(level.value_or(storedLevel()), 1, 50);
  drawnLevel = L;
  requestLevelFrame(L);
  resetLevelLayer();
  drawCurrentSlot(L);
  drawPlayerMarker(L);
  drawTaskPanel(L);
  drawFriends(L);
  completedLevel(*_levelGroup);
  nonOpenedTreasure();
}

void backGroundClass::requestLevelFrame(int level) {
  auto* db = menu::db();
  if (!db) return;
  std::weak_ptr<backGroundClass> weak = weak_from_this();
  // The reply may come after the map is gone, hence the check. The level is captured so that
  // moveFrame knows which one was asked for.
  db->getLevelDetails(json::object(), [weak, level](const json& reply) {
    auto self = weak.lock();
    if (self && self->live()) self->moveFrame(level, reply);
  });
}

// Timers go first, because pending name tags belong to markers that are removed with the old
// layer.
void backGroundClass::resetLevelLayer() {
  for (auto& t : nameTagTimers_)
    cancel(t);
  nameTagTimers_.clear();
  if (_levelGroup) _levelGroup->removeSelf();
  _levelGroup = ed::newGroup(scrollView->content());
  _levelGroup->setName("levelLayer");
  // Creation order is drawing order: the level number lies over the player's marker, and
  // levelBaseGRoup over both.
  profileGroup = ed::newGroup(*_levelGroup);
  levelNumberGroup = ed::newGroup(*_levelGroup);
  levelBaseGRoup = ed::newGroup(*_levelGroup);
  // These were children of the removed layer; clearing them keeps the next draw from removing or
  // reusing stale groups.
  completedGroup_ = chestGroup_ = openChestGroup_ = nullptr;
  treasureDetailsFrame = {};
}

void backGroundClass::drawCurrentSlot(int level) {
  menu::image(*levelNumberGroup, "mainmenu", "currentlevelslot", slotX(level), slotY(level));
  digits(*levelNumberGroup, "texture4", "completed", level, slotX(level), slotY(level) - 25);
}

// Draws either the person's own picture, fetched by fetchProfilePic, or a stock avatar from the
// atlas. The avatar name decides which, and anything but a string counts as no avatar.
void backGroundClass::drawPicture(ed::Group& parent, const json& who, double x, double y, double w,
                                  double h, const std::string& fileName, const std::string& id) {
  auto* unlocks = menu::unlocks();
  std::optional<std::string> avatar;
  if (who.contains("currentAvatar") && who["currentAvatar"].is_string()) {
    avatar = who["currentAvatar"].get<std::string>();
  }
  if (unlockManager::amIChooseedMyPicAsAvatar(avatar ? std::optional<std::string_view>(*avatar)
                                                     : std::nullopt)) {
    auto* pics = find<fetchProfilePic>();
    if (!pics) return;
    fetchProfilePic::Request r;
    r.width = w;
    r.height = h;
    r.x = x;
    r.y = y;
    // The parent must be owned by a shared_ptr, or shared_from_this throws.
    r.group = std::static_pointer_cast<ed::Group>(parent.shared_from_this());
    r.name = fileName;
    // An absent, non-string or empty picture leaves the request's url unset.
    if (who.contains("picture") && who["picture"].is_string() &&
        !who["picture"].get_ref<const std::string&>().empty()) {
      r.url = who["picture"].get<std::string>();
    }
    r.id = id;
    pics->fethUrl(r);
    return;
  }
  // Used when there is no unlock manager to look the frame up.
  std::string frame = "d1";
  if (unlocks) {
    frame = std::string(
        unlocks->getAvatarFrame(avatar ? std::optional<std::string_view>(*avatar) : std::nullopt));
  }
  auto img = menu::image(parent, "avathar", frame, x, y, w, h);
  img->setId(id);
}

void backGroundClass::drawPlayerMarker(int L) {
  auto& g = *profileGroup;
  const double x = slotX(L), y = slotY(L);
  // The pin stands 150 above the slot and the picture another 20 above it, at y - 170.
  const double pinY = y - 150;
  menu::image(g, "mainmenu", "playerposition", x, pinY);
  auto [fw, fh] = menu::frameSize("mainmenu", "cascadepic");
  auto frame = menu::image(g, "mainmenu", "cascadepic", x, pinY - 20);
  frame->setId("profile");
  // Shapes the player's data like a friend record, so drawPicture can serve both.
  json me = json::object();
  std::string uid;
  if (auto* p = menu::profile()) {
    if (auto a = p->getcurrentavatar()) me["currentAvatar"] = *a;
    if (auto url = p->getProfileURL()) me["picture"] = *url;
    uid = p->getUserID().value_or("");
  }
  drawPicture(
      g, me, x, pinY - 20, fw - 10, fh - 10, "somename",
      unlockManager::amIChooseedMyPicAsAvatar(
          me.contains("currentAvatar")
              ? std::optional<std::string_view>(me["currentAvatar"].get_ref<const std::string&>())
              : std::nullopt)
          ? "fbprofile"
          : "profile");
  const double tagY = y - layout::kSlotWidth / 2;
  auto tag = menu::image(g, "mainmenu", "nametag", x, tagY);
  tag->setId("userName");
  std::string name = "Guest";
  if (auto* p = menu::profile()) name = p->getUserNameToView(p->getUserID());
  auto t = menu::text(g, name, 40, x, tagY, 200, kBlack);
  t->setId("nameText");
}

std::map<int, std::vector<json>> backGroundClass::friendsByLevel(const json& friends) {
  std::map<int, std::vector<json>> out;
  if (!friends.is_array()) return out;
  for (const json& f : friends) {
    if (!f.is_object()) continue;
    auto it = f.find("level");
    if (it == f.end() || !it->is_number()) continue;
    const double v = it->get<double>();
    // The range is tested before the cast below, and the negated form also rejects NaN. 7.0 is
    // filed under level 7, while 7.5, 0 and 51 are dropped.
    if (!(v >= 1 && v <= 50) || v != std::floor(v)) continue;
    out[static_cast<int>(v)].push_back(f);
  }
  return out;
}

void backGroundClass::drawFriends(int L) {
  auto* p = menu::profile();
  if (!p) return;
  const json& store = p->getfriends();
  // A store that is no object, or has no friends entry, becomes null and yields no groups.
  auto groups = friendsByLevel(store.is_object() ? store.value("friends", json()) : json());
  auto [fw, fh] = menu::frameSize("mainmenu", "cascadepic");
  auto [pw, ph] = menu::frameSize("mainmenu", "playerposition");
  auto friendsLayer = ed::newGroup(nullptr);
  _levelGroup->insert(0, friendsLayer);
  for (auto& [n, list] : groups) {
    const json& first = list.front();
    const std::size_t k = list.size();
    // The type is checked first because value() with a string default throws when uid holds
    // another type.
    const std::string uid = first.value("uid", json("")).is_string()
                                ? first.value("uid", std::string())
                                : std::string();
    const double x = slotX(n), y = slotY(n);
    // On the player's own level no separate pin is drawn; the first friend peeks out 30 to the
    // left of the player's picture, at the same height.
    if (n == L) {
      // Behind the player's own frame.
      auto behind = ed::newGroup(nullptr);
      profileGroup->insert(0, behind);
      const double fx = x - 30, fy = y - 170;
      menu::image(*behind, "mainmenu", "cascadepic", fx, fy);
      drawPicture(*behind, first, fx, fy, fw * 0.9, fh * 0.9, uid, "");
      if (k >= 2) {
        menu::image(*profileGroup, "mainmenu", "playercount", x - 90, y - 160);
        // One friend is visible here, so three friends show "+2".
        menu::text(*profileGroup, "+" + std::to_string(k - 1), 50, x - 90, y - 160, 0, kBlack);
      }
      continue;
    }
    auto marker = ed::newGroup(*friendsLayer);
    const double pinY = y - ph / 1.8;
    // Two or more friends get a second, empty frame behind the first. The counter starts at three
    // and leaves out the two frames shown: three friends give "+1".
    if (k >= 2) {
      menu::image(*marker, "mainmenu", "cascadepic", x - 30, pinY - 18);
      if (k >= 3) {
        menu::image(*marker, "mainmenu", "playercount", x - 90, pinY - 18);
        menu::text(*marker, "+" + std::to_string(k - 2), 50, x - 90, pinY - 18, 0, kBlack);
      }
    }
    menu::image(*marker, "mainmenu", "playerposition", x, pinY);
    const bool ownPic = unlockManager::amIChooseedMyPicAsAvatar(
        first.contains("currentAvatar") && first["currentAvatar"].is_string()
            ? std::optional<std::string_view>(first["currentAvatar"].get_ref<const std::string&>())
            : std::nullopt);
    // An own picture is drawn square, with both sides taken from the pin's width.
    const double picW = ownPic ? pw * 0.9 : fw * 0.9;
    const double picH = ownPic ? pw * 0.9 : fh * 0.9;
    drawPicture(*marker, first, x, pinY - 20, picW, picH, uid, "");
    std::string name;
    if (first.contains("nametoview") && first["nametoview"].is_string()) {
      name = first["nametoview"].get<std::string>();
    }
    // The tag is drawn later, by which time the marker may have been removed, so the timer must
    // not keep it alive.
    std::weak_ptr<ed::Group> weakMarker = marker;
    const double tagY = pinY + ph / 4;
    nameTagTimers_.push_back(later(kNameTagMs, [weakMarker, name, x, tagY](backGroundClass&) {
      auto m = weakMarker.lock();
      if (!m || !m->exists()) return;
      auto tag = menu::image(*m, "mainmenu", "nametag", x, tagY);
      tag->setName("friendNameTag");
      menu::text(*m, name, 40, x, tagY, 200, kBlack);
    }));
  }
}

void backGroundClass::completedLevel(ed::Group& group) {
  const int L = storedLevel();
  // Refreshes the level that onScroll measures the return button's distance from.
  _currentlvl = L;
  if (completedGroup_) completedGroup_->removeSelf();
  completedGroup_ = ed::newGroup(nullptr);
  group.insert(0, completedGroup_);
  // Levels below the stored one are marked: 4 marks 1 to 3, 1 marks nothing, and 51 marks all 50.
  for (int level = 1; level <= std::min(L - 1, 50); ++level) {
    menu::image(*completedGroup_, "mainmenu", "completed", slotX(level), slotY(level));
  }
}

// Draws all the chests closed, then lets openedTreaure swap the opened ones. The images are kept
// in treasureDetailsFrame because that step needs them.
void backGroundClass::nonOpenedTreasure() {
  if (!_levelGroup) return;
  if (chestGroup_) chestGroup_->removeSelf();
  chestGroup_ = ed::newGroup(nullptr);
  _levelGroup->insert(0, chestGroup_);
  const double W = menu::screenW();
  for (std::size_t i = 0; i < layout::treasureChestPositions.size(); ++i) {
    const auto& row = layout::treasureChestPositions[i];
    treasureDetailsFrame[i] = menu::image(*chestGroup_, "mainmenu", "treasure",
                                          layout::columnX(W, row.xDivisor), row.y + scrolY);
    treasureDetailsFrame[i]->setName("chest" + std::to_string(i + 1));
  }
  openedTreaure();
}

// Can be called again by itself when the count changes: the old open chests are removed first, so
// repeated calls don't stack images.
void backGroundClass::openedTreaure() {
  if (!live() || !_levelGroup || !_levelGroup->exists()) return;
  auto* p = menu::profile();
  // The clamp keeps the index inside the 20 entries of treasureDetailsFrame; a missing profile
  // counts as none opened.
  const int opened = std::clamp(p ? p->getTreasureOpenedCount() : 0, 0, 20);
  if (openChestGroup_) openChestGroup_->removeSelf();
  openChestGroup_ = ed::newGroup(nullptr);
  // Index 1 places the open chests just in front of the closed ones.
  _levelGroup->insert(chestGroup_ ? 1 : 0, openChestGroup_);
  for (int i = 0; i < opened; ++i) {
    auto& closed = treasureDetailsFrame[static_cast<std::size_t>(i)];
    if (!closed || !closed->exists()) continue;
    // Hidden and not removed, since its position is read below and again on later calls.
    closed->setVisible(false);
    auto open =
        menu::image(*openChestGroup_, "mainmenu", "treasure_chest_open", closed->x(), closed->y());
    open->setName("openChest" + std::to_string(i + 1));
  }
}

void backGroundClass::removeGroup() {
  if (removed_) return;
  // Set before any teardown, so live() is already false for callbacks that fire meanwhile, and a
  // second call returns at once.
  removed_ = true;
  auto& timers = engine::Runtime::current().timers();
  for (auto* slot : {&_timerID1, &_timerID2, &_timerID3})
    if (*slot) timers.cancel(*slot);
  for (auto& t : nameTagTimers_)
    timers.cancel(t);
  nameTagTimers_.clear();
  _timerID1 = _timerID2 = _timerID3 = {};
  // The bar's transition is stopped before the pointer to it is dropped.
  if (_levelProgressBar) _levelProgressBar->toStopTransition();
  _levelProgressBar.reset();
  _levelProgressBarText.reset();
  progressBarGroup.reset();
  levelBaseGRoup.reset();
  skipBtn.reset();
  scrolY = 0;
  _currentlvl.reset();
  if (returnButton && returnButton->group()) returnButton->group()->removeSelf();
  returnButton.reset();
  tiles_.clear();
  slots_.clear();
  // Takes the tiles, slots and level layer off the screen with it, as they are children of its
  // content.
  if (scrollView) scrollView->removeSelf();
  scrollView.reset();
  if (_levelGroup) _levelGroup->removeSelf();
  _levelGroup.reset();
  if (_group) _group->removeSelf();
  auto& run = MenuRun::current();
  // The slot is cleared only if it still holds this map, so a newer one stays registered. This may
  // drop the last reference and destroy the object, so no member may be used after it.
  if (run.map.get() == this) run.map.reset();
}

}  // namespace client
