// The profile screen's frame: building and closing it, the header, the page with its four
// sections and the drag hand-over between the page and its strips. The pickers are in
// profilePickers.cpp, the stats and saved drawings in profileDrawings.cpp.
#include "scripts/class/profileClass.hpp"

#include <cmath>
#include <engine/core/Console.hpp>
#include <engine/input/Input.hpp>

#include "CustomConfig.hpp"
#include "Globals.hpp"
#include "libs/custom_libs/AudioManager.hpp"
#include "libs/others/Note.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/loginClass.hpp"
#include "scripts/class/popupuiClass.hpp"
#include "scripts/class/spinnerClass.hpp"
#include "scripts/class/unlockManager.hpp"

namespace client {

using nlohmann::json;
namespace ed = engine::display;
namespace tr = engine::transition;

namespace {

// Puts the player's profile panel on screen and takes it down again, with one live instance held
// in ProfileRun. create stores the instance and build draws the header; createScrollView adds the
// page with four section frames and spinners, and a timer then calls fillSections to put the
// contents in. The page scrolls vertically and its strips sideways, so a touch on a strip marks it
// in ProfileRun and the scroll listeners pass a drag of the wrong direction to the other view.
// destroy slides the group down and ends in clearAll, which lets create work again.
const RegisterModule kModule(profileClass::kPath,
                             [] { return std::make_shared<profileClassModule>(); });

constexpr ed::Color kBlack{0, 0, 0, 1};
constexpr ed::Color kTitleColor{0.55, 0.2, 0.75, 1};

const Note note{"profileClass"};

// The length is that of the text as shown: "12345" has 5 characters and gets size 50, "123456" has
// 6 and gets 40.
double coinsSize(const std::string& text) {
  return text.size() > 5 ? 40 : 50;
}

}  // namespace

ProfileRun& ProfileRun::current() {
  return engine::Runtime::current().service<ProfileRun>();
}

// The base gets a getter instead of an instance, so a lookup sees whichever screen is live at that
// moment, or null.
profileClassModule::profileClassModule()
    : ScreenModule([]() -> std::shared_ptr<Module> { return profileClass::getInstace(); }) {}

std::shared_ptr<profileClass> profileClass::getInstace() {
  // With no runtime the answer is null, so this can be asked before one starts or after it ends.
  auto* rt = engine::Runtime::currentOrNull();
  return rt ? rt->service<ProfileRun>().live : nullptr;
}

std::shared_ptr<profileClass> profileClass::create(const std::shared_ptr<ed::Group>& group) {
  // 1.
  toMainmenu = true;
  // 2.
  if (getInstace()) return nullptr;
  // 3.
  auto screen = std::make_shared<profileClass>();
  // Stored before build runs, so getInstace already finds this screen while its header is made.
  // Building must also wait for the shared_ptr, because weak_from_this is empty on an object that
  // none owns.
  ProfileRun::current().live = screen;
  screen->build(group);
  return screen;
}

profileClass::~profileClass() = default;

// A bar's y is its centre, so half its height is added. Without a bar the page would start right
// under the ad space.
double profileClass::headerBottom() const {
  return topBar ? topBar->y() + topBar->contentHeight() / 2 : menu::adspaceBottom();
}

void profileClass::build(const std::shared_ptr<ed::Group>& parent) {
  const double W = menu::screenW(), H = menu::screenH();
  parent_ = parent;
  // Requested before frame sizes are read or images made. The login atlas is left to
  // createScrollView, which asks for it only when the sign-in button is shown.
  for (const char* a :
       {"mainmenu", "friends", "profile", "avathar", "title", "shopAssests", "chat"})
    menu::atlas(a);
  extraBold = menu::font();
  _group = ed::newGroup(parent ? ed::Parent(parent) : ed::Parent(nullptr));
  _group->setName("profile");
  menuLink = liveMenuForPanels();
  // 4.
  auto bg = menu::image(*_group, "friends", "menubg", W / 2, H / 2, W, H);
  menu::swallow(*bg);
  // 5.
  buildHeader();
}

void profileClass::buildHeader() {
  const double W = menu::screenW();
  auto [tw, th] = menu::frameSize("profile", "topbar_profile");
  // The height places the bar and, through hy, the rest of the header, so a missing frame size
  // must not leave it at zero.
  if (th <= 0) th = 361;
  topBar = menu::image(*_group, "profile", "topbar_profile", W / 2, menu::adspaceBottom() + th / 2,
                       W, th);
  const double hy = topBar->y();
  // The button callbacks hold the screen weakly. A strong pointer would tie the screen to buttons
  // inside its own group and keep both alive.
  std::weak_ptr<profileClass> weak = weak_from_this();
  auto* p = menu::profile();
  auto* u = menu::unlocks();

  // Close.
  auto [cw, ch] = menu::frameSize("friends", "menucloseup");
  // Positions are centres: on a 1080 wide screen a 100 wide button sits at 1080 - 50 - 20 = 1010,
  // leaving 20 to the right edge.
  auto close = menu::ImageButton::make(
      *_group, "friends", "menucloseup", "menuclosedown", W - (cw > 0 ? cw : 100) / 2 - 20,
      hy - th / 2 + (ch > 0 ? ch : 100) / 2 + 20, [] { menu::playSound(AudioManager::CLOSE_BTN); },
      [weak] {
        auto self = weak.lock();
        // A press can arrive after clearAll or after the group has gone; the object may still
        // exist then, so the pointer alone is not enough.
        if (!self || !self->live()) return;
        menu::analytics("mainmenu_profile_close");
        self->destroy();
      });
  close->group()->setName("profileClose");

  // Avatar frame first: the texts sit to its right.
  suggestedframe = menu::image(*_group, "profile", "avatarframe", 150, hy);
  suggestedframe->setName("profileAvatarFrame");
  const double textX = 150 + suggestedframe->contentWidth() / 2 + 40;

  // Current title.
  std::string title = kNoTitle;
  if (u) {
    auto cur = p ? p->getcurrentTitle() : std::nullopt;
    // kNoTitle stays only when there is no unlock manager. Otherwise getTitleText picks the text,
    // also for a player without a current title, who is passed as nullopt.
    title =
        std::string(u->getTitleText(cur ? std::optional<std::string_view>(*cur) : std::nullopt));
  }
  titleCurText =
      menu::text(*_group, title, 40, textX, hy - 95, 0, kTitleColor, ed::TextAlign::Left);
  // The left edge is pinned at textX, so a longer title grows to the right, away from the avatar.
  titleCurText->setAnchor(0, 0.5);
  titleCurText->setName("profileTitle");

  // Display name.
  std::string name = p ? p->getUserNameToView(p->getUserID()) : "Guest";
  nameText = menu::text(*_group, name, 60, textX, hy - 25, 0, kBlack, ed::TextAlign::Left);
  nameText->setAnchor(0, 0.5);
  nameText->setName("profileName");

  // Avatar.
  createProfileFn = [weak](const json& options) {
    if (auto self = weak.lock()) {
      // On a const json, operator[] with an absent key is undefined behaviour, hence the contains
      // test first.
      const json* pic =
          options.is_object() && options.contains("picChange") ? &options["picChange"] : nullptr;
      // Only a JSON boolean true counts; a number 1 or the string "true" is taken as false.
      self->drawAvatar(pic && *pic == true);
    }
  };
  // Draws the first avatar right now, through the same path that createProfile uses later.
  createProfileFn(json{{"picChange", false}});

  // Trophies.
  const double rowY = hy + 75;
  menu::image(*_group, "mainmenu", "trophy", textX + 35, rowY, 70, 70);
  trophyText = menu::text(*_group, std::to_string(p ? p->getTrophyCount().value_or(0) : 0), 50,
                          textX + 85, rowY, 0, kBlack, ed::TextAlign::Left);
  trophyText->setAnchor(0, 0.5);
  trophyText->setName("profileTrophies");

  // Coins and the "+" to the shop.
  const double coinX = textX + 280;
  menu::image(*_group, "mainmenu", "coin", coinX, rowY, 70, 70);
  const std::string coins = menu::coinsText();
  coinscountTxt = menu::text(*_group, coins, coinsSize(coins), coinX + 50, rowY, 0, kBlack,
                             ed::TextAlign::Left);
  coinscountTxt->setAnchor(0, 0.5);
  coinscountTxt->setName("profileCoins");
  auto plus = menu::ImageButton::make(
      *_group, "mainmenu", "shoppplusup", "shoppplusdown", coinX + 250, rowY,
      [] { menu::playSound(AudioManager::ALL_BUTTON); },
      [weak] {
        auto self = weak.lock();
        if (!self || !self->live()) return;
        menu::analytics("mainmenu_profile_shop");
        self->openShop();
      });
  plus->group()->setName("profileShop");
  plus->group()->setScale(0.7, 0.7);

  // Settings: the dialog plays its own sound.
  constexpr double kSettingsScale = 0.55;
  auto [sw, sh] = menu::frameSize("profile", "settingsup");
  // The width alone decides, and both sizes are replaced together.
  if (sw <= 0) sw = 290, sh = 110;
  // The button is scaled about its centre afterwards, so the offsets use the scaled size: 290 *
  // 0.55 = 159.5, half of that is 79.75, and the right edge ends 20 from the screen's.
  auto settings = menu::ImageButton::make(
      *_group, "profile", "settingsup", "settingsdown", W - sw * kSettingsScale / 2 - 20,
      hy + th / 2 - sh * kSettingsScale / 2 - 30, nullptr, [weak] {
        auto self = weak.lock();
        if (!self || !self->live()) return;
        menu::analytics("mainmenu_profile_settings");
        popupuiClass::createPopUp("popups", popUpOptions(json{{"setting", true}}));
      });
  settings->group()->setName("profileSettings");
  settings->group()->setScale(kSettingsScale, kSettingsScale);
}

void profileClass::openShop() {
  // This screen, the friends screen, the chat and the party close; the shop opens on its
  // treasure tab, or closes when one is still there.
  auto parent = parent_.lock();
  BottomPanels panels;
  // With a parent the toggle does the closing too; without one there is nowhere to open the shop,
  // and only this screen closes.
  if (parent && parent->exists()) {
    panels.toggleShop(parent);
  } else {
    destroy();
  }
}

void profileClass::createProfile(const json& options) {
  if (!live() || !createProfileFn) return;
  // Called through a copy, because dropHeaderLinks may clear the member during the call and would
  // destroy the function while it runs.
  auto fn = createProfileFn;
  fn(options);
}

void profileClass::drawAvatar(bool picChange) {
  if (!live() || !suggestedframe) return;
  // The old picture and image go first, so repeated calls replace the avatar and don't stack
  // copies.
  if (avatarImage) avatarImage->removeSelf();
  avatarImage.reset();
  if (_fbProfilegroup) _fbProfilegroup->removeSelf();
  _fbProfilegroup.reset();
  auto drawn = menu::headerAvatar(*_group, *suggestedframe, picChange, "profileAvatar");
  _fbProfilegroup = drawn.picture;
  if (_fbProfilegroup) _fbProfilegroup->setName("profileOwnPicture");
  avatarImage = drawn.image;
}

void profileClass::updateCoinsCount() {
  if (!live() || !coinscountTxt) return;
  const std::string coins = menu::coinsText();
  coinscountTxt->setText(coins);
  // The size is chosen again with the text, as the amount can cross the five-character limit
  // either way.
  coinscountTxt->setFontSize(coinsSize(coins));
}

// ---- panel protocol

void profileClass::positionOfGroup() {
  panel_slide::placeBelow(_group);
}

void profileClass::show() {
  if (_group) _group->setVisible(true);
}

void profileClass::transitionFromBottomtoTop() {
  if (!live()) return;
  if (menuLink) menuLink->tofrontForFriend();
  std::weak_ptr<profileClass> weak = weak_from_this();
  upTrans = panel_slide::up(
      _group, [](ed::DisplayObject&) { toMainmenu = true; },
      [weak](ed::DisplayObject&) {
        if (auto self = weak.lock()) self->dropHeaderLinks();
      });
}

// Releases the references only; the title and frame stay in the group. From here on createProfile
// and drawAvatar return early, since the function and the frame they test are null.
void profileClass::dropHeaderLinks() {
  menuLink.reset();
  createProfileFn = nullptr;
  titleCurText.reset();
  suggestedframe.reset();
}

void profileClass::destroy() {
  // Lowered ahead of the guard, so a repeated call during the slide still lowers it.
  toMainmenu = false;
  // One closing slide at most: a second press while it runs, or a call after clearAll, stops here.
  if (downTrans || cleared_ || !_group) return;
  std::weak_ptr<profileClass> weak = weak_from_this();
  // Locking holds the screen for the length of clearAll, which gives up the run's own reference to
  // it.
  auto freed = [weak](ed::DisplayObject&) {
    if (auto self = weak.lock()) self->clearAll();
  };
  // An opening slide still under way would move the same group against the closing one.
  if (upTrans) tr::cancel(upTrans);
  // Removed before the slide ends (its parent went): the screen still frees itself.
  downTrans = panel_slide::down(_group, freed, freed);
  // With no slide there is no callback to free the screen, and create would go on returning null.
  if (!downTrans) clearAll();
}

void profileClass::clearAll() {
  // The live instance and the marker go even when the group is already gone, so the next
  // press opens the screen again.
  auto& run = ProfileRun::current();
  // Compared with this, so a late call from an old screen can't drop a newer one.
  if (run.live.get() == this) run.live.reset();
  run.marked = ProfileStrip::None;
  if (cleared_) return;
  // Set before anything is removed: taking the group away can fire the slide's removal callback,
  // which enters clearAll again and must stop at the flag.
  cleared_ = true;
  for (auto& s : sectionSpinner) {
    if (s) s->removeSelf();
    s.reset();
  }
  _mainScrollGroup.reset();
  for (auto& b : sectionBg)
    b.reset();
  dropHeaderLinks();
  if (_fbProfilegroup) _fbProfilegroup->removeSelf();
  _fbProfilegroup.reset();
  avatarTiles.clear();
  titleTiles.clear();
  shareButtons.clear();
  if (_group) _group->removeSelf();
}

// ---- page

void profileClass::createScrollView() {
  if (!live()) return;
  const double W = menu::screenW();
  // 1.
  double top = headerBottom(), bottom = menu::bottomBarTop();
  // Fills the space between the header and the bottom bar; the view is placed by its centre.
  page = ed::newScrollView(*_group, W / 2, (top + bottom) / 2, W, bottom - top);
  page->setName("profilePage");
  page->setHorizontalScrollDisabled(true);
  _mainScrollGroup = page->contentShared();
  std::weak_ptr<profileClass> weak = weak_from_this();
  page->setListener([weak](const ed::ScrollEvent& e) {
    if (auto self = weak.lock()) self->onPageScroll(e);
  });
  // 2.
  static constexpr const char* kFrames[4] = {"changeavatarbase", "changetitlebase", "statsbase",
                                             "sharedrawingbase"};
  static constexpr double kHeights[4] = {400, 329, 352, 467};
  auto [dw, dh] = menu::frameSize("profile", kFrames[kDrawings]);
  // The gap is an eighteenth of the drawings frame, about 26 for the fallback height of 467.
  const double gap = (dh > 0 ? dh : kHeights[kDrawings]) / 18;
  double y = gap;
  // y is the top of the next frame. After the loop it is the full content height, with a gap above
  // the first frame and below the last.
  for (int s = 0; s < 4; ++s) {
    auto [fw, fh] = menu::frameSize("profile", kFrames[s]);
    if (fh <= 0) fh = kHeights[s];
    sectionBg[s] = menu::image(*_mainScrollGroup, "profile", kFrames[s], W / 2, y + fh / 2);
    sectionBg[s]->setName(std::string("section_") + kFrames[s]);
    json at{{"x", W / 2}, {"y", y + fh / 2}};
    sectionSpinner[s] = spinnerModule::get().new_(at, _mainScrollGroup);
    y += fh + gap;
  }
  // The lower limit is how far the content may move up. With the fallback heights y is about 1678,
  // so a 1200 high page scrolls to -478; a page taller than its content gets 0 and stays put.
  page->setScrollLimitsY(std::min(0.0, page->height() - y), 0);
  // 3.
  engine::Runtime::current().timers().performWithDelay(
      kSectionsMs,
      [weak](const engine::TimerEvent&) {
        auto self = weak.lock();
        if (self && self->live()) self->fillSections();
      },
      1, _group);
  // 4.
  auto* p = menu::profile();
  // Without a profile the sign-in state is unknown and no button appears.
  if (p && !p->isLoggedinUser()) {
    menu::atlas("login");
    auto [bw, bh] = menu::frameSize("login", "loginup");
    if (bh <= 0) bh = 156;
    auto btn = menu::ImageButton::make(
        *_group, "login", "loginup", "logindown", W / 2, top + bh / 2 + 10,
        [] { menu::playSound(AudioManager::ALL_BUTTON); },
        [] {
          auto* module = find<loginClassModule>();
          if (!module) return note("no sign-in popup; the login button does nothing");
          LoginCreateOptions o;
          o.callingFrom = "endGameCalss";
          o.msg = kLoginMsg;
          auto popup = std::dynamic_pointer_cast<loginClass>(module->create(o));
          if (popup) popup->loginPageFromEndGame(json::object(), [] {});
        });
    btn->group()->setName("profileLogin");
    loginBtn = btn->group();
    // Moving the centre down by half a button and cutting 1.5 buttons lowers the top by 1.25 * bh
    // and raises the bottom by 0.25 * bh. For bh 156 the page starts 195 below the header, and the
    // button ends at 166.
    page->setY(page->y() + bh / 2);
    page->setHeight(page->height() - 1.5 * bh);
    // The page is shorter now, so the range worked out above would leave the end of the content
    // out of reach.
    page->setScrollLimitsY(std::min(0.0, page->height() - y), 0);
  }
}

void profileClass::fillSections() {
  createAvathars();
  createStats();
  createTitles();
  createShareDrawings();
}

// Empties a section for filling, whether it holds the spinner or earlier contents, so the create
// methods can run again. The page must exist, as the new group goes into it.
std::shared_ptr<ed::Group> profileClass::newSection(Section s) {
  if (sectionSpinner[s]) sectionSpinner[s]->removeSelf();
  sectionSpinner[s].reset();
  if (sectionGroup[s]) sectionGroup[s]->removeSelf();
  sectionGroup[s] = ed::newGroup(*_mainScrollGroup);
  return sectionGroup[s];
}

std::shared_ptr<ed::ScrollView> profileClass::newStrip(Section s, ProfileStrip which) {
  auto& bg = sectionBg[s];
  // Leaves 20 of the frame visible on each side. The strip goes into sectionGroup[s], so
  // newSection has to run first.
  const double w = bg->contentWidth() - 40, h = bg->contentHeight() - 40;
  auto strip = ed::newScrollView(*sectionGroup[s], bg->x(), bg->y(), w, h);
  strip->setVerticalScrollDisabled(true);
  std::weak_ptr<profileClass> weak = weak_from_this();
  strip->setListener([weak](const ed::ScrollEvent& e) {
    if (auto self = weak.lock()) self->onStripScroll(e);
  });
  // Any touch on the strip marks it for the page's sideways drags; the touch goes on below.
  auto area = ed::newRect(*sectionGroup[s], bg->x(), bg->y(), w, h);
  area->setFillColor(1, 1, 1, 0.01);
  area->setName(std::string("stripArea_") + std::to_string(s));
  area->addTouchListener([which](const engine::input::TouchEvent&) {
    ProfileRun::current().marked = which;
    // False lets the touch travel on, so marking the strip doesn't stop it from scrolling.
    return false;
  });
  return strip;
}

void profileClass::handDragsOn(menu::ImageButton& button,
                               const std::shared_ptr<ed::ScrollView>& strip) {
  std::weak_ptr<ed::ScrollView> weakStrip = strip;
  std::weak_ptr<profileClass> weak = weak_from_this();
  button.setDragHandOff([weak, weakStrip](const engine::input::TouchEvent& e) {
    const double dx = e.x - e.xStart, dy = e.y - e.yStart;
    // Below the slop the finger may still be tapping, and the button keeps the touch.
    if (std::hypot(dx, dy) <= ed::ScrollView::kDirectionSlop) return false;
    auto self = weak.lock();
    // The larger offset decides: dx 30 and dy 10 go to the strip, dx 10 and dy 30 to the page. An
    // exact diagonal goes to the page.
    std::shared_ptr<ed::ScrollView> to =
        std::abs(dx) > std::abs(dy) ? weakStrip.lock() : (self ? self->page : nullptr);
    if (!to || !to->exists()) return false;
    to->takeFocus(e);
    return true;
  });
}

void profileClass::fitStrip(ed::ScrollView& strip, double right) {
  // A 1000 wide strip with tiles ending at 1400 scrolls to -400; tiles ending at 800 give 0, so a
  // short row can't be moved.
  strip.setScrollLimitsX(std::min(0.0, strip.width() - right), 0);
}

// Gives null when nothing is marked or the marked strip isn't built yet; a strip that is returned
// may already be off the display, which the caller checks.
std::shared_ptr<ed::ScrollView> profileClass::markedStrip() const {
  switch (ProfileRun::current().marked) {
    case ProfileStrip::Avatars:
      return avatarStrip;
    case ProfileStrip::Titles:
      return titleStrip;
    case ProfileStrip::Drawings:
      return drawingStrip;
    case ProfileStrip::None:
      break;
  }
  return nullptr;
}

void profileClass::onPageScroll(const ed::ScrollEvent& e) {
  // The page scrolls up and down only: a sideways drag belongs to the strip touched last.
  if (e.phase != "moved" || !e.touch) return;
  if (e.direction != "left" && e.direction != "right") return;
  auto strip = markedStrip();
  // Passing the touch on lets the same drag continue in the strip without lifting the finger.
  if (strip && strip->exists()) strip->takeFocus(*e.touch);
}

void profileClass::onStripScroll(const ed::ScrollEvent& e) {
  // The strips scroll sideways only: an up or down drag belongs to the page.
  if (e.phase != "moved" || !e.touch) return;
  if (e.direction != "up" && e.direction != "down") return;
  if (page && page->exists()) page->takeFocus(*e.touch);
}

// Current wins over owned: the current tile shows just the tick, an owned one select, the rest
// buy. Parts a tile lacks are skipped.
void profileClass::Tile::look(bool owned, bool current) const {
  if (buy) buy->group()->setVisible(!owned && !current);
  if (select) select->group()->setVisible(owned && !current);
  if (tick) tick->setVisible(current);
}

}  // namespace client
