// The shop panel's frame: building and closing it, the header, the tab column and the coin
// refresh. The pages are in shopPages.cpp.
#include "scripts/class/shopClass.hpp"

#include <engine/core/Runtime.hpp>
#include <engine/input/Input.hpp>

#include "CustomConfig.hpp"
#include "Globals.hpp"
#include "libs/custom_libs/AudioManager.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/unlockManager.hpp"

namespace client {

using nlohmann::json;
namespace ed = engine::display;

namespace {

const RegisterModule kModule(shopClass::kPath, [] { return std::make_shared<shopModule>(); });

constexpr ed::Color kBlack{0, 0, 0, 1};
constexpr ed::Color kGreen{0.1, 0.75, 0.2, 1};

// One tab: its id is the key in tabsPlain and tabsOn and is cast to Page in selectTab; the two
// strings are its frames in the shopAssests atlas, unselected and selected.
struct Tab {
  int id;
  const char* plain;
  const char* on;
};
// The order here is the order from the top of the bar down. The ids must stay 3 to 7, the range
// createButtons accepts.
constexpr std::array<Tab, 5> kTabs{{
    {3, "off_buttons/treasureup", "on_buttons/treasuredown"},
    {4, "off_buttons/avatarsup", "on_buttons/avatarsdown"},
    {5, "off_buttons/toolsup", "on_buttons/toolsdown"},
    {6, "off_buttons/coloursup", "on_buttons/colorsdown"},
    {7, "off_buttons/titlesup", "on_buttons/titlesdown"},
}};

}  // namespace

shopModule::shopModule()
    : ScreenModule([]() -> std::shared_ptr<Module> { return shopClass::getInstace(); }) {}

shopClass::shopClass() = default;

// The open shop is kept in the runtime's MenuRun, so this gives null both without a runtime and
// with no shop open.
std::shared_ptr<shopClass> shopClass::getInstace() {
  auto* rt = engine::Runtime::currentOrNull();
  return rt ? rt->service<MenuRun>().shop : nullptr;
}

// Returns null if a shop is already open, so callers must check the result; toMainmenu is set even
// then. Building is a separate step after make_shared because weak_from_this, which build() uses
// for its callbacks, yields nothing inside a constructor.
std::shared_ptr<shopClass> shopClass::create(const std::shared_ptr<ed::Group>& group) {
  toMainmenu = true;
  if (getInstace()) return nullptr;
  auto shop = std::make_shared<shopClass>();
  MenuRun::current().shop = shop;
  shop->build(group);
  return shop;
}

// The bar's y is its centre, so half the height is added: a bar 228 high starting at 100 has its
// centre at 214 and ends at 328. Before the bar exists, the header counts as having no height.
double shopClass::headerBottom() const {
  return topbar ? topbar->y() + topbar->contentHeight() / 2 : menu::adspaceBottom();
}
double shopClass::listTop() const {
  return headerBottom();
}
double shopClass::listBottom() const {
  return menu::bottomBarTop();
}

// Draws the background and header only; the tabs and the first page come from createButtons.
void shopClass::build(const std::shared_ptr<ed::Group>& parent) {
  const double W = menu::screenW(), H = menu::screenH();
  for (const char* a : {"shopAssests", "friends", "chat", "mainmenu", "avathar"})
    menu::atlas(a);
  extraBold = menu::font();
  // 2.
  _group = ed::newGroup(parent ? ed::Parent(parent) : ed::Parent(nullptr));
  _group->setName("shop");
  auto bg = menu::image(*_group, "friends", "menubg", W / 2, H / 2, W, H);
  menu::swallow(*bg);
  // 3.
  auto [tw, th] = menu::frameSize("shopAssests", "whitebar");
  // A frame size of zero or less falls back to a fixed height, so the header keeps its room and
  // the pages still start below it.
  if (th <= 0) th = 228;
  const double top = menu::adspaceBottom();
  topbar = menu::image(*_group, "shopAssests", "whitebar", W / 2, top + th / 2, W, th);
  const double hy = topbar->y();
  // 4.
  std::weak_ptr<shopClass> weak = weak_from_this();
  auto [cw, ch] = menu::frameSize("friends", "menucloseup");
  // Leaves 20 units between the button and the right edge: with W = 1080 and the fallback width of
  // 100, the centre is at 1010.
  auto close = menu::ImageButton::make(
      *_group, "friends", "menucloseup", "menuclosedown", W - (cw > 0 ? cw : 100) / 2 - 20, hy,
      [] { menu::playSound(AudioManager::CLOSE_BTN); },
      [weak] {
        auto self = weak.lock();
        if (!self || !self->live()) return;
        menu::analytics("shop_close");
        self->destroy();
      });
  close->group()->setName("shopClose");
  // 5. + 6.
  auto* p = menu::profile();
  auto* u = menu::unlocks();
  std::string title = "NO TITLE";
  if (u) {
    // Kept in a local so that the string view made from it stays valid during the getTitleText
    // call.
    auto cur = p ? p->getcurrentTitle() : std::nullopt;
    title =
        std::string(u->getTitleText(cur ? std::optional<std::string_view>(*cur) : std::nullopt));
  }
  const double textX = 260;
  titleCurText = menu::text(*_group, title, 45, textX, hy - 40, 0, kBlack, ed::TextAlign::Left);
  titleCurText->setAnchor(0, 0.5);
  titleCurText->setName("shopTitle");
  std::string name = p ? p->getUserNameToView(p->getUserID()) : "Guest";
  auto nameText = menu::text(*_group, name, 50, textX, hy + 30, 0, kBlack, ed::TextAlign::Left);
  nameText->setAnchor(0, 0.5);
  // 7.
  suggestedframe = menu::image(*_group, "friends", "suggestedframe", 130, hy);
  // Must come after suggestedframe is set, since createProfile returns early without it.
  createProfile(false);
  // 8.
  const double coinX = W - 360;
  menu::image(*_group, "mainmenu", "coin", coinX, hy);
  coinsBaseY_ = hy;
  coinsCountTxt =
      menu::text(*_group, menu::coinsText(), 60, coinX + 50, hy, 0, kBlack, ed::TextAlign::Left);
  coinsCountTxt->setAnchor(0, 0.5);
  coinsCountTxt->setName("shopCoins");
  // Starts empty and transparent; _showAddedCoins fills it and fades it out again.
  addedCoinsTxt = menu::text(*_group, "", 50, coinX + 50, hy - 60, 0, kGreen, ed::TextAlign::Left);
  addedCoinsTxt->setAnchor(0, 0.5);
  addedCoinsTxt->setAlpha(0);
  addedCoinsTxt->setName("shopAddedCoins");
}

// Replaces the header avatar. The old image and picture group are removed first, so repeated calls
// do not stack them, and both results are kept for the next call to remove.
void shopClass::createProfile(bool picChange) {
  if (!live() || !suggestedframe) return;
  if (avatarImage) avatarImage->removeSelf();
  avatarImage.reset();
  if (_fbProfilegroup) _fbProfilegroup->removeSelf();
  _fbProfilegroup.reset();
  auto drawn = menu::headerAvatar(*_group, *suggestedframe, picChange, "shopAvatar");
  _fbProfilegroup = drawn.picture;
  avatarImage = drawn.image;
}

void shopClass::positionOfGroup() {
  panel_slide::placeBelow(_group);
}

void shopClass::show() {
  if (_group) _group->setVisible(true);
}

void shopClass::transitionFromBottomtoTop() {
  if (!live()) return;
  if (auto host = liveMenuForPanels()) host->tofrontForFriend();
  // The handle is kept so that destroy() can stop a slide that is still running.
  show_transition = panel_slide::up(_group);
}

// Starts the closing slide; the members are freed when it ends. A repeated call during the slide,
// or after clearAll, returns early.
void shopClass::destroy() {
  toMainmenu = false;
  if (_downTrans || cleared_ || !_group) return;
  std::weak_ptr<shopClass> weak = weak_from_this();
  auto freed = [weak](ed::DisplayObject&) {
    if (auto self = weak.lock()) self->clearAll();
  };
  // Otherwise the opening and closing slides would move the same group at once.
  if (show_transition) engine::transition::cancel(show_transition);
  // Removed before the slide ends (its parent went): the panel still frees itself.
  _downTrans = panel_slide::down(_group, freed, freed);
  // Without a slide no callback will come, so the panel is freed right here.
  if (!_downTrans) clearAll();
}

void shopClass::clearAll() {
  if (cleared_) return;
  // Set before anything is removed: taking away _group during the slide can fire the callback that
  // calls clearAll again.
  cleared_ = true;
  titleCurText.reset();
  coinsCountTxt.reset();
  addedCoinsTxt.reset();
  suggestedframe.reset();
  freeTreasureBtn.reset();
  freeTreasureText.reset();
  rows.clear();
  if (_fbProfilegroup) _fbProfilegroup->removeSelf();
  _fbProfilegroup.reset();
  if (_group) _group->removeSelf();
  auto& run = MenuRun::current();
  // Kept last because this may drop the final reference to the shop; no member may be used after
  // it. The comparison leaves a different shop in place.
  if (run.shop.get() == this) run.shop.reset();
}

void shopClass::_showAddedCoins(const json& n) {
  if (!live() || !coinsCountTxt || !addedCoinsTxt) return;
  auto [iw, ih] = menu::frameSize("mainmenu", "coin");
  // A fifth of the coin's height, or 16 with the fallback of 80. The count moves down by this much
  // to make room and is moved back by the same amount when the fade completes.
  const double shift = (ih > 0 ? ih : 80) / 5;
  // 1.
  coinsCountTxt->translate(0, shift);
  // 2.
  std::string amount = n.is_number_integer() ? std::to_string(n.get<long long>())
                       : n.is_number()       ? std::to_string(n.get<double>())
                       : n.is_string()       ? n.get<std::string>()
                                             : "";
  addedCoinsTxt->setText("+" + amount);
  addedCoinsTxt->setAlpha(1);
  // 3.
  engine::transition::Props fade;
  fade.alpha = 0;
  engine::transition::Options o;
  o.delay = kGainShowMs;
  o.time = kGainFadeMs;
  // Only the label is captured, weakly, so a fade that ends after the shop has closed does not
  // reach into the shop.
  std::weak_ptr<ed::Text> count = coinsCountTxt;
  o.onComplete = [count, shift](ed::DisplayObject&) {
    if (auto c = count.lock(); c && c->exists()) c->translate(0, -shift);
  };
  engine::transition::to(addedCoinsTxt, fade, o);
}

void shopClass::updateCoinsCount() {
  if (!live()) return;
  // 1.
  if (coinsCountTxt) coinsCountTxt->setText(menu::coinsText());
  // 2.
  if (freeTreasureBtn) {
    const double n = menu::treasureCount();
    // Once no free treasure is left, the badge and its number go together; otherwise just the
    // number changes. The cast prints 3 instead of 3.000000.
    if (n <= 0) {
      freeTreasureBtn->removeSelf();
      if (freeTreasureText) freeTreasureText->removeSelf();
      freeTreasureBtn.reset();
      freeTreasureText.reset();
    } else if (freeTreasureText) {
      freeTreasureText->setText(std::to_string(static_cast<long long>(n)));
    }
  }
  // 3.
  if (coinsCountTxt && menu::coinsText().size() > 10) coinsCountTxt->setFontSize(40);
  // 4.
  if (shopOpened == "treasureBox") createTreasureBox();
}

void shopClass::createButtons(std::optional<int> id) {
  if (!live()) return;
  const double W = menu::screenW();
  // 1.
  shopOpened.reset();
  // Removing the group takes the previous bar and tab images with it, so calling this again does
  // not stack a second column.
  if (_shop_Button_group) _shop_Button_group->removeSelf();
  _shop_Button_group = ed::newGroup(*_group);
  _shop_Button_group->setName("shopTabs");
  auto [bw, bh] = menu::frameSize("shopAssests", "bar2");
  if (bw <= 0) bw = 512, bh = 1542;
  const double top = headerBottom(), bottom = menu::bottomBarTop();
  // The bar is never taller than the gap between header and bottom bar: from 328 to 1800 there are
  // 1472 units, so a bar of 1542 is cut to 1472.
  const double barH = std::min(bh, bottom - top);
  const double barW = bw * kTabScale;
  _bar = menu::image(*_shop_Button_group, "shopAssests", "bar2", W - barW / 2, (top + bottom) / 2,
                     barW, barH);
  // 2. - 4.
  tabsPlain.clear();
  tabsOn.clear();
  // Six steps for five tabs leave one step free at each end. With barH = 1542 a step is 257, so
  // the centres lie 257 to 1285 below the bar's top.
  const double step = barH / (kTabs.size() + 1);
  std::weak_ptr<shopClass> weak = weak_from_this();
  for (std::size_t i = 0; i < kTabs.size(); ++i) {
    const Tab& t = kTabs[i];
    const double y = _bar->y() - barH / 2 + step * (i + 1);
    auto plain = menu::image(*_shop_Button_group, "shopAssests", t.plain, _bar->x(), y);
    plain->setScale(kTabScale, kTabScale);
    plain->setName(std::string("tab") + std::to_string(t.id));
    const int tabId = t.id;
    plain->addTouchListener([weak, tabId](const engine::input::TouchEvent& e) {
      auto self = weak.lock();
      if (!self || !self->live()) return false;
      // Acts when the touch ends, and ignores it while the lock from the last switch holds.
      if (e.phase == "ended" && !self->tabLock_) self->selectTab(tabId, true);
      return true;
    });
    auto on = menu::image(*_shop_Button_group, "shopAssests", t.on, _bar->x(), y);
    on->setScale(kTabScale, kTabScale);
    on->setVisible(false);
    tabsPlain[t.id] = plain;
    tabsOn[t.id] = on;
  }
  // 6.
  const double free = menu::treasureCount();
  if (free > 0) {
    // The badge is centred on the top left corner of the treasure tab. This has to follow the
    // loop, which creates entry 3; before it, the map would return an empty pointer.
    auto& first = tabsPlain[3];
    const double bx = first->x() - first->contentWidth() / 2,
                 by = first->y() - first->contentHeight() / 2;
    freeTreasureBtn = menu::image(*_shop_Button_group, "shopAssests", "freeboxcount", bx, by);
    freeTreasureBtn->setName("freeTreasureBadge");
    freeTreasureText = menu::text(*_shop_Button_group, std::to_string(static_cast<long long>(free)),
                                  40, bx, by, 0, ed::Color{1, 1, 1, 1});
  }
  // 5. Any id but 3 to 7 opens the treasure tab.
  int open = id.value_or(3);
  if (open < 3 || open > 7) open = 3;
  // Calls selectTab directly, so the first page opens even while tabLock_ is set; only the touch
  // listener tests the lock.
  selectTab(open, true);
}

// Switches the highlighted tab and builds its page. Further taps are ignored for kTabLockMs, and
// the timer holds the shop weakly in case it closes first.
void shopClass::selectTab(int id, bool withSound) {
  tabLock_ = true;
  std::weak_ptr<shopClass> weak = weak_from_this();
  engine::Runtime::current().timers().performWithDelay(
      kTabLockMs,
      [weak](const engine::TimerEvent&) {
        if (auto self = weak.lock()) self->tabLock_ = false;
      },
      1, _group);
  for (auto& [tab, plain] : tabsPlain) {
    // Both images of a tab share one position, so exactly one is shown. createButtons fills the
    // two maps with the same ids, which is why tabsOn can be indexed without a check.
    plain->setVisible(tab != id);
    tabsOn[tab]->setVisible(tab == id);
  }
  if (withSound) menu::playSound(AudioManager::ALL_BUTTON);
  // An id outside 3 to 7 would highlight no tab and build no page; createButtons replaces such ids
  // with 3 before calling.
  switch (static_cast<Page>(id)) {
    case Page::Treasure:
      createTreasureBox();
      break;
    case Page::Avatars:
      createAvathars();
      break;
    case Page::Tools:
      createTools();
      break;
    case Page::ColorSet:
      createColorSet();
      break;
    case Page::Titles:
      createTitles();
      break;
  }
}

}  // namespace client
