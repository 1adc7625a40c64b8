// The shop's five pages: what each lists, the item states and the purchase and selection flows.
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
#include "scripts/class/popupuiClass.hpp"
#include "scripts/class/shopClass.hpp"
#include "scripts/class/spinnerClass.hpp"
#include "scripts/class/treasureAnimClass.hpp"
#include "scripts/class/unlockManager.hpp"

namespace client {

using nlohmann::json;
namespace ed = engine::display;

namespace {

constexpr ed::Color kWhite{1, 1, 1, 1};
constexpr double kItemScale = 0.8;

// Does nothing when no popup module instance exists, so callers need not know whether a dialog is
// still up.
void closeDialog() {
  if (auto* popups = popupuiClass::getInstace()) popups->destroy();
}

// Skipped when there is no map instance. The selection replies call this before they check the
// shop, so the map is refreshed even if the panel has closed meanwhile.
void updateLevelIfMap() {
  if (auto map = backGroundClass::getInstace()) map->updateLevel();
}

// An item's buy button with its price on it, named after the item.
std::shared_ptr<menu::ImageButton> buyButton(ed::Group& g, const shopClass::Item& item,
                                             const char* up, const char* down, double x, double y,
                                             std::function<void()> onRelease) {
  // The price label is a child of the button's own group at 0, 0, so it stays centred on the
  // button, and hiding that group after a purchase hides the price with it.
  auto b = menu::ImageButton::make(
      g, "shopAssests", up, down, x, y, [] { menu::playSound(AudioManager::ALL_BUTTON); },
      std::move(onRelease));
  b->group()->setName("buy_" + item.id);
  menu::text(*b->group(), std::to_string(item.price), 45, 0, 0, 0, kWhite);
  return b;
}

std::vector<shopClass::Item> byPriceHighestFirst(std::vector<shopClass::Item> items) {
  // The stable sort keeps catalogue order among equal prices: 100 (a), 300 (b), 100 (c) becomes b,
  // a, c.
  std::stable_sort(
      items.begin(), items.end(),
      [](const shopClass::Item& a, const shopClass::Item& b) { return a.price > b.price; });
  return items;
}

}  // namespace

// ---- listings

std::vector<shopClass::Item> shopClass::colorSetItems() {
  // Colour packs and drawing tools share one catalogue, split by the colorPack flag. Packs keep
  // catalogue order, while toolItems sorts its half by price. Without an unlock manager the list
  // is empty.
  std::vector<Item> out;
  if (auto* u = menu::unlocks()) {
    for (const auto& t : u->getAllToolsDetails())
      if (t.colorPack && !t.dontShow) out.push_back({std::string(t.id), t.coinsToUnlock});
  }
  return out;
}

std::vector<shopClass::Item> shopClass::toolItems() {
  std::vector<Item> out;
  if (auto* u = menu::unlocks()) {
    for (const auto& t : u->getAllToolsDetails())
      if (!t.colorPack && !t.dontShow) out.push_back({std::string(t.id), t.coinsToUnlock});
  }
  return byPriceHighestFirst(std::move(out));
}

std::vector<shopClass::Item> shopClass::titleItems() {
  std::vector<Item> out;
  if (auto* u = menu::unlocks()) {
    for (const auto& t : u->getTitleDetails()) {
      if (t.dontShow) continue;
      // dontShow wins over everything. A showIfUnlocked title that is not yet owned is left out,
      // so it can't be bought from this page.
      if (t.showIfUnlocked && !u->checkTitleisUnlocked(t.id)) continue;
      out.push_back({std::string(t.id), t.cost});
    }
  }
  return byPriceHighestFirst(std::move(out));
}

std::vector<shopClass::Item> shopClass::avatarItems() {
  std::vector<Item> out;
  auto* u = menu::unlocks();
  if (!u) return out;
  // The id list sets the order and the details supply the price, here coinsToSkip. An id with no
  // matching details is left out.
  for (std::string_view id : u->getAvatarIds()) {
    for (const auto& a : u->getAvatarDetails()) {
      if (a.id == id && !a.dontShow) out.push_back({std::string(id), a.coinsToSkip});
    }
  }
  return out;
}

// ---- page frame

void shopClass::newPage(const char* name) {
  // The old page goes before the new one is built, and rows is cleared with it because its entries
  // point at objects of the removed page. _group is dereferenced unchecked, so the page builders
  // test live() first.
  if (_shopGroup) _shopGroup->removeSelf();
  _shopGroup = ed::newGroup(*_group);
  _shopGroup->setName(std::string("page_") + name);
  rows.clear();
  shopOpened = name;
}

// Called last by each page builder: the page group was added to _group after the tab column, so
// the column has to be raised above it again.
void shopClass::finishPage() {
  if (_shop_Button_group) _shop_Button_group->toFront();
}

std::shared_ptr<ed::ScrollView> shopClass::listView() {
  // The page takes the width the tab bar leaves, with 230 standing in when there is no bar: a 1080
  // wide screen then gives 850, centred at 425.
  const double pageW = menu::screenW() - (_bar ? _bar->contentWidth() : 230);
  const double top = listTop(), bottom = listBottom();
  // The view is placed by its centre. With a top of 300 and a bottom of 1700 it sits at 1000 and
  // is 1400 high.
  auto view = ed::newScrollView(*_shopGroup, pageW / 2, (top + bottom) / 2, pageW, bottom - top);
  view->setHorizontalScrollDisabled(true);
  // The arrows mark the list's ends; they do nothing.
  auto up = menu::image(*_shopGroup, "shopAssests", "uparrow", 40, top + 40);
  auto down = menu::image(*_shopGroup, "shopAssests", "downarrow", 40, bottom - 40);
  up->setName("listUp");
  down->setName("listDown");
  return view;
}

// ---- purchases

void shopClass::purchase(Page page, const std::string& id, int price) {
  // Both chains fall through to the avatar values, so a new page that sells items needs its own
  // branch here, in the dialog text and in the unlock calls below.
  const char* event = page == Page::ColorSet ? "shop_buycolor"
                      : page == Page::Tools  ? "shop_buydrawTools"
                      : page == Page::Titles ? "shop_buyTitles"
                                             : "shop_buyavatar";
  const char* text = page == Page::ColorSet ? kBuyColorText
                     : page == Page::Tools  ? kBuyToolText
                     : page == Page::Titles ? kBuyTitleText
                                            : kBuyAvatarText;
  // 2.
  menu::analytics(event, json(id));
  // 3.
  popUpOptions o(json{{"toPurchase", true}, {"text", text}, {"coins", price}});
  // The handlers hold the shop weakly: the dialog and the unlock reply can outlast the panel, and
  // a strong pointer would keep a closed shop alive until they end.
  std::weak_ptr<shopClass> weak = weak_from_this();
  o.noFun = [] {};
  o.yesFun = [weak, page, id] {
    auto self = weak.lock();
    if (!self || !self->live()) return;
    // 4.
    menu::playSound(AudioManager::SHOP_BUY);
    // A spinner left from an earlier purchase is removed before its pointer is overwritten;
    // otherwise nothing here could reach it any more.
    if (self->_spinnerObj) self->_spinnerObj->removeSelf();
    self->_spinnerObj = spinnerModule::get().new_();
    // 5.
    auto* u = menu::unlocks();
    if (!u) return;
    auto done = [weak, page, id](bool ok) {
      // 6. The profile already holds the result; a closed panel has nothing left to show.
      auto shop = weak.lock();
      if (!shop) return;
      // The spinner ends before the result is looked at, so a failed purchase releases the screen
      // too. On failure the rows and coin counts stay as they were.
      if (shop->_spinnerObj) shop->_spinnerObj->removeSelf();
      shop->_spinnerObj.reset();
      if (!ok || !shop->live()) return;
      shop->afterPurchase(page, id);
    };
    // Colour sets and tools use the same unlock call because both are entries of the tool
    // catalogue.
    if (page == Page::ColorSet || page == Page::Tools) {
      u->unlockDrawToolInDB({{"DrawToolId", id}}, done);
    } else if (page == Page::Titles) {
      u->unlockTitleInDB({{"titleId", id}}, done);
    } else {
      u->unlockAvaterInDB({{"avatarId", id}}, done);
    }
  };
  popupuiClass::createPopUp("popups", o);
}

void shopClass::ownedLook(const std::string& id) {
  // The row may be missing: if another tab was opened while the reply was pending, newPage has
  // emptied rows. The new page reads ownership itself when it is built, so nothing is lost.
  // ownedMark is set only on tool and colour set cards.
  auto it = rows.find(id);
  if (it == rows.end()) return;
  if (it->second.buyButton) it->second.buyButton->group()->setVisible(false);
  if (it->second.ownedMark) it->second.ownedMark->setVisible(true);
}

void shopClass::afterPurchase(Page page, const std::string& id) {
  // The lambdas below capture row by reference, so they act on whatever it points to when they are
  // called, not on the result of this first lookup.
  auto row = rows.find(id);
  auto showSelect = [&] {
    if (row != rows.end() && row->second.selectButton) {
      row->second.selectButton->group()->setVisible(true);
    }
  };
  auto hideBuy = [&] {
    if (row != rows.end() && row->second.buyButton) {
      row->second.buyButton->group()->setVisible(false);
    }
  };
  switch (page) {
    case Page::ColorSet:
      // Of the four purchases, only a colour set refreshes the level directly. Titles and avatars
      // do it from their selection replies, and tools don't do it at all.
      updateLevelIfMap();
      if (auto m = menu::mainMenu()) m->updateCoinsCount();
      updateCoinsCount();
      ownedLook(id);
      closeDialog();
      break;
    case Page::Tools:
      if (auto m = menu::mainMenu()) m->updateCoinsCount();
      updateCoinsCount();
      ownedLook(id);
      closeDialog();
      break;
    case Page::Titles:
      if (auto m = menu::mainMenu()) m->updateCoinsCount();
      updateCoinsCount();
      hideBuy();
      showSelect();
      closeDialog();
      // A bought title is put on at once. Its tick and the header text change only when the
      // selection reply arrives; until then the row shows the select button.
      selectTitle(id);
      break;
    case Page::Avatars: {
      if (auto m = menu::mainMenu()) m->updateCoinsCount();
      showSelect();
      selectAvatar(id);
      updateCoinsCount();
      closeDialog();
      // Looked up afresh because a page rebuild clears rows and would leave the earlier iterator
      // dangling. hideBuy then sees the new value through its reference.
      row = rows.find(id);
      hideBuy();
      break;
    }
    case Page::Treasure:
      break;
  }
}

void shopClass::markSelected(const std::string& id) {
  // Moves the tick in one pass: the matching row shows it and the others hide it. An id that is
  // not on the page clears every tick, and rows without a tick image are skipped.
  for (auto& [rid, row] : rows)
    if (row.selected_Img) row.selected_Img->setVisible(rid == id);
}

void shopClass::selectTitle(const std::string& id) {
  auto* db = menu::db();
  if (!db) return;
  std::weak_ptr<shopClass> weak = weak_from_this();
  // Nothing on screen changes until the reply comes. The map is refreshed first, whether or not
  // the shop still exists; the tick and the header need a live shop.
  db->changeCurrentTitle({{"tid", id}}, [weak, id](const json&) {
    updateLevelIfMap();
    auto self = weak.lock();
    if (!self || !self->live()) return;
    self->markSelected(id);
    if (self->titleCurText) {
      auto* u = menu::unlocks();
      // Without an unlock manager the raw id is shown. The text is set before the animation is
      // made at the label's position.
      self->titleCurText->setText(u ? std::string(u->getTitleText(id)) : id);
      titleChangeAnim::create(
          json{{"x", self->titleCurText->x()}, {"y", self->titleCurText->y()}, {"rec", false}});
    }
  });
}

void shopClass::selectAvatar(const std::string& id) {
  auto* p = menu::profile();
  // Choosing the avatar already worn sends no request and shows no spinner. An unset current
  // avatar never equals an id, so it does not stop the request.
  if (p && p->getcurrentavatar() == id) return;
  auto* db = menu::db();
  if (!db) return;
  auto spinner = spinnerModule::get().new_();
  std::weak_ptr<spinnerClass> weakSpinner = spinner;
  // Ends on any reply, and by itself when none comes, so it never holds the screen for ever.
  auto endSpinner = [weakSpinner] {
    if (auto s = weakSpinner.lock()) s->removeSelf();
  };
  // This timer is not cancelled when a reply comes. It still fires after 10000 ms and, if the
  // spinner object has gone by then, does nothing.
  engine::Runtime::current().timers().performWithDelay(
      kSelectTimeoutMs, [endSpinner](const engine::TimerEvent&) { endSpinner(); });
  std::weak_ptr<shopClass> weak = weak_from_this();
  db->changeCurrentavatar(
      {{"Aid", id}},
      [weak, id, endSpinner](const json&) {
        updateLevelIfMap();
        // Scheduled before the shop is checked, so the spinner also ends when the panel was closed
        // during the request. It stays for another 200 ms after the reply.
        engine::Runtime::current().timers().performWithDelay(
            kAvatarSpinnerMs, [endSpinner](const engine::TimerEvent&) {
              endSpinner();
              spinnerModule::get().removeAllInstance();
            });
        auto self = weak.lock();
        if (!self || !self->live()) return;
        self->markSelected(id);
        self->createProfile(true);
      },
      [endSpinner](const json& reply) {
        // A reply counts as confirmed if avatarUpdated is present and neither false nor null, so 1
        // or "yes" passes, while a missing field or a non-object ends the spinner at once.
        // contains must come first: reading a missing key of a const json is undefined. A
        // confirmed reply leaves the spinner to the other callback.
        const bool confirmed = reply.is_object() && reply.contains("avatarUpdated") &&
                               reply["avatarUpdated"] != false && !reply["avatarUpdated"].is_null();
        if (!confirmed) endSpinner();
      });
}

// ---- pages

// A drawing tool's card: its frame, its picture, and the buy button or the owned tick. The frame
// and the button buy it while it is locked.
shopClass::Row shopClass::drawToolCard(ed::Group& g, Page page, const Item& item,
                                       const char* frameName, double x, double y,
                                       double imageScale) {
  auto* u = menu::unlocks();
  auto frame = menu::image(g, "shopAssests", frameName, x, y);
  frame->setScale(kItemScale, kItemScale);
  frame->setName("item_" + item.id);
  auto f = u ? u->getDrawToolFrame(item.id) : std::nullopt;
  auto img = menu::image(g, "shopAssests", f ? std::string(*f) : "", x, y - 20);
  img->setScale(imageScale, imageScale);
  // With no unlock manager the card is drawn as locked, but its tap handler then refuses to start
  // a purchase.
  const bool owned = u && u->checkDrawingToolsisUnlocked(item.id);
  std::weak_ptr<shopClass> weak = weak_from_this();
  // Ownership is checked again at the tap, not taken from when the card was drawn. The frame's
  // listener stays on after a purchase, and this test keeps it from offering the same item twice.
  auto buyIfLocked = [weak, item, page] {
    auto self = weak.lock();
    auto* cat = menu::unlocks();
    if (self && self->live() && cat && !cat->checkDrawingToolsisUnlocked(item.id)) {
      self->purchase(page, item.id, item.price);
    }
  };
  Row row;
  row.frame = frame;
  row.buyButton =
      buyButton(g, item, "color_frame_upbutton", "color_frame_downbutton", x, y + 200, buyIfLocked);
  row.ownedMark = menu::image(g, "friends", "tick", x, y + 200);
  row.ownedMark->setName("owned_" + item.id);
  // The button and the tick share one position and exactly one is visible. Both are always made,
  // so ownedLook can swap them without rebuilding the page.
  row.buyButton->group()->setVisible(!owned);
  row.ownedMark->setVisible(owned);
  if (!owned) {
    frame->addTapListener([buyIfLocked](const engine::input::TapEvent&) {
      buyIfLocked();
      return true;
    });
  }
  return row;
}

void shopClass::createColorSet() {
  if (!live()) return;
  newPage("colorSet");
  const double pageW = menu::screenW() - (_bar ? _bar->contentWidth() : 230);
  // This page has no scroll view: cards go straight into the page group, so their y starts from
  // listTop() and everything listed has to fit the screen.
  const double top = listTop() + 60;
  const auto items = colorSetItems();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    // Even items go left and odd ones right: with a page 850 wide the centres are 212.5 and 637.5.
    // Item 3 lands in the right column of row 1, 520 below the first row.
    const double x = pageW / 4 + (i % 2) * pageW / 2;
    const std::size_t cardRow = i / 2;  // two cards a row
    const double y = top + 230 + static_cast<double>(cardRow) * 520;
    rows[item.id] =
        drawToolCard(*_shopGroup, Page::ColorSet, item, "color_frame", x, y, kItemScale);
  }
  finishPage();
}

void shopClass::createTools() {
  if (!live()) return;
  newPage("tolls");
  auto view = listView();
  const double pageW = view->width();
  const auto items = toolItems();
  double bottom = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    const double x = pageW / 4 + (i % 2) * pageW / 2;
    const std::size_t cardRow = i / 2;  // two cards a row
    // Measured inside the scroll content, so unlike on the colour set page listTop() is not added.
    const double y = 230 + static_cast<double>(cardRow) * 520;
    rows[item.id] = drawToolCard(view->content(), Page::Tools, item, "tools/tools_frame", x, y,
                                 kItemScale * 0.8);
    bottom = y + 300;
  }
  // The lower limit is how far the content may move up. Five tools end in row 2 at y 1270, so
  // bottom is 1570; a view 1400 high gives -170. When everything fits, or the list is empty, min
  // yields 0 and the page does not scroll.
  view->setScrollLimitsY(std::min(0.0, view->height() - bottom), 0);
  finishPage();
}

void shopClass::createTitles() {
  if (!live()) return;
  newPage("titles");
  auto* u = menu::unlocks();
  auto* p = menu::profile();
  auto view = listView();
  const double pageW = view->width();
  const auto items = titleItems();
  const auto current = p ? p->getcurrentTitle() : std::nullopt;
  std::weak_ptr<shopClass> weak = weak_from_this();
  double bottom = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item item = items[i];
    const double x = pageW / 2;
    // One title per row, 360 apart: the first three are centred at 200, 560 and 920.
    const double y = 200 + i * 360;
    auto& g = view->content();
    auto frame = menu::image(g, "shopAssests", "tittle_frame", x, y);
    frame->setName("item_" + item.id);
    auto f = u ? u->getTitleFrame(item.id) : std::nullopt;
    auto img = menu::image(g, "title", f ? std::string(*f) : "", x, y - 30);
    img->setScale(1.5, 1.5);
    const bool owned = u && u->checkTitleisUnlocked(item.id);
    const bool selected = current && *current == item.id;
    Row row;
    row.frame = frame;
    row.buyButton = buyButton(g, item, "titles_frame_upbutton", "titles_frame_downbutton", x,
                              y + 150, [weak, item] {
                                auto self = weak.lock();
                                if (self && self->live())
                                  self->purchase(Page::Titles, item.id, item.price);
                              });
    row.selectButton = menu::ImageButton::make(
        g, "shopAssests", "selectup", "selectdown", x, y + 150,
        [] { menu::playSound(AudioManager::AVATAR_TITLE_SELECT); },
        [weak, item] {
          auto self = weak.lock();
          if (self && self->live()) self->selectTitle(item.id);
        });
    row.selectButton->group()->setName("select_" + item.id);
    // The tick is made after the select button at the same place, so it covers it. That is why
    // markSelected only toggles ticks and leaves the select buttons visible underneath.
    row.selected_Img = menu::image(g, "profile", "selectedtick", x, y + 150);
    row.selected_Img->setName("selected_" + item.id);
    menu::swallow(*row.selected_Img);
    row.buyButton->group()->setVisible(!owned);
    row.selectButton->group()->setVisible(owned);
    row.selected_Img->setVisible(selected);
    // One listener serves every state of the row, decided at the tap: the current title does
    // nothing, an owned one is selected, a locked one is offered for sale. It therefore needs no
    // change after a purchase.
    frame->addTapListener([weak, item](const engine::input::TapEvent&) {
      auto self = weak.lock();
      auto* pm = menu::profile();
      auto* cat = menu::unlocks();
      if (!self || !self->live() || !cat) return true;
      if (pm && pm->getcurrentTitle() == item.id) return true;
      if (cat->checkTitleisUnlocked(item.id)) {
        self->selectTitle(item.id);
      } else {
        self->purchase(Page::Titles, item.id, item.price);
      }
      return true;
    });
    rows[item.id] = row;
    bottom = y + 250;
  }
  view->setScrollLimitsY(std::min(0.0, view->height() - bottom), 0);
  finishPage();
}

void shopClass::createAvathars() {
  if (!live()) return;
  newPage("avatars");
  auto* u = menu::unlocks();
  auto* p = menu::profile();
  auto view = listView();
  const double pageW = view->width();
  const auto items = avatarItems();
  const auto current = p ? p->getcurrentavatar() : std::nullopt;
  std::weak_ptr<shopClass> weak = weak_from_this();
  auto [fw, fh] = menu::frameSize("shopAssests", "avatar_frame");
  // Used when the atlas gives no size for the frame. The picture is drawn 15 smaller each way,
  // here 327 by 329, so the frame's border stays visible.
  if (fw <= 0) fw = 342, fh = 344;
  double bottom = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item item = items[i];
    const double x = pageW / 4 + (i % 2) * pageW / 2;
    const std::size_t cardRow = i / 2;  // two cards a row
    const double y = 230 + static_cast<double>(cardRow) * 480;
    // Each avatar has its own group, which is also handed to the picture request as the place for
    // the player's own photo, keeping it within this row.
    auto rowGroup = ed::newGroup(view->content());
    rowGroup->setName("row_" + item.id);
    auto& g = *rowGroup;
    auto frame = menu::image(g, "shopAssests", "avatar_frame", x, y);
    frame->setName("item_" + item.id);
    // The own-picture avatar has no atlas image. If no picture fetcher is found, the row keeps its
    // frame and buttons without a picture.
    if (unlockManager::amIChooseedMyPicAsAvatar(item.id)) {
      if (auto* pics = find<fetchProfilePic>()) {
        fetchProfilePic::Request r;
        r.width = fw;
        r.height = fh;
        r.x = x;
        r.y = y;
        r.group = rowGroup;
        r.name = "somename";
        r.fromShop = true;
        if (p) r.url = p->getProfileURL();
        r.maskScale = 2.2;
        pics->fethUrl(r);
      }
    } else {
      std::string f = u ? std::string(u->getAvatarFrame(item.id)) : "d1";
      menu::image(g, "avathar", f, x, y, fw - 15, fh - 15);
    }
    const bool owned = u && u->checkAvatarisUnlocked(item.id);
    const bool selected = current && *current == item.id;
    Row row;
    row.frame = frame;
    row.buyButton = buyButton(g, item, "avatar_frame_buttonup", "avatar_frame_buttondown", x,
                              y + 190, [weak, item] {
                                auto self = weak.lock();
                                if (self && self->live())
                                  self->purchase(Page::Avatars, item.id, item.price);
                              });
    // No press sound is given: it is played on release, after the checks, so pressing the avatar
    // already worn stays silent. The titles page plays it on press instead.
    row.selectButton = menu::ImageButton::make(
        g, "shopAssests", "selectup", "selectdown", x, y + 190, nullptr, [weak, item] {
          auto self = weak.lock();
          auto* pm = menu::profile();
          if (!self || !self->live() || (pm && pm->getcurrentavatar() == item.id)) return;
          menu::playSound(AudioManager::AVATAR_TITLE_SELECT);
          self->selectAvatar(item.id);
        });
    row.selectButton->group()->setName("select_" + item.id);
    row.selected_Img = menu::image(g, "profile", "selectedtick", x, y + 190);
    row.selected_Img->setName("selected_" + item.id);
    menu::swallow(*row.selected_Img);
    row.buyButton->group()->setVisible(!owned);
    row.selectButton->group()->setVisible(owned);
    row.selected_Img->setVisible(selected);
    frame->addTapListener([weak, item](const engine::input::TapEvent&) {
      auto self = weak.lock();
      auto* pm = menu::profile();
      auto* cat = menu::unlocks();
      if (!self || !self->live() || !cat) return true;
      if (pm && pm->getcurrentavatar() == item.id) return true;
      if (cat->checkAvatarisUnlocked(item.id)) {
        self->selectAvatar(item.id);
      } else {
        self->purchase(Page::Avatars, item.id, item.price);
      }
      return true;
    });
    rows[item.id] = row;
    // Rows are 480 apart here. Three avatars fill rows 0 and 1, the last at y 710, so the content
    // ends at 1010.
    bottom = y + 300;
  }
  view->setScrollLimitsY(std::min(0.0, view->height() - bottom), 0);
  finishPage();
}

void shopClass::openChest(bool free) {
  closeDialog();
  treasureAnimClass::Params params;
  // Exactly one of the two flags is set: a free chest uses up one already held, the other kind is
  // a purchase.
  params.isPurchase = !free;
  params.usePurchasedTres = free;
  treasureAnimClass::new_(params);
}

void shopClass::createTreasureBox() {
  if (!live()) return;
  newPage("treasureBox");
  auto* u = menu::unlocks();
  const double pageW = menu::screenW() - (_bar ? _bar->contentWidth() : 230);
  const double cy = (listTop() + listBottom()) / 2;
  auto& g = *_shopGroup;
  // 1.
  menu::image(g, "shopAssests", "treasure_frame", pageW / 2, cy);
  menu::image(g, "shopAssests", "treasure_chest_closed", pageW / 2, cy - 60);
  // Read once per page build. The dialog and the balance check both use this captured value, so
  // the amount the player agrees to is the amount tested.
  const int price = u ? u->getPriceForTreasure() : 800;
  // 2.
  const double free = menu::treasureCount();
  std::weak_ptr<shopClass> weak = weak_from_this();
  auto button = menu::ImageButton::make(
      g, "shopAssests", free > 0 ? "freetreasureup" : "treasure_frame_buttonup",
      free > 0 ? "freetreasuredown" : "treasure_frame_buttondown", pageW / 2, cy + 260,
      [] { menu::playSound(AudioManager::ALL_BUTTON); },
      [weak, price] {
        auto self = weak.lock();
        if (!self || !self->live()) return;
        // 3.
        menu::analytics("shop_buytreasure");
        if (menu::treasureCount() > 0) {
          menu::playSound(AudioManager::SHOP_BUY);
          self->openChest(true);
          return;
        }
        popUpOptions o(json{{"toPurchase", true}, {"text", kBuyTreasureText}, {"coins", price}});
        o.noFun = [] {};
        o.yesFun = [price] {
          menu::playSound(AudioManager::SHOP_BUY);
          auto* pm = menu::profile();
          // A missing profile or coin count is treated as 0, so a positive price is refused. A
          // balance equal to the price is enough: 800 coins buy a chest at 800.
          const long long balance = pm ? pm->getCoinsCount().value_or(0) : 0;
          // The confirmation has to go before the next popup is made; closing afterwards would
          // destroy the new message instead.
          closeDialog();
          if (price <= balance) {
            treasureAnimClass::Params params;
            params.isPurchase = true;
            treasureAnimClass::new_(params);
            return;
          }
          popUpOptions m(json{{"okPopUp", true},
                              {"text", kNotEnoughCoins},
                              {"headLinetext", ""},
                              {"FontSize_head", 70},
                              {"FontSize_text", 60},
                              {"msgg", "not_enough_coins"}});
          m.okFun = [] { closeDialog(); };
          popupuiClass::createPopUp("popups", m);
        };
        popupuiClass::createPopUp("popups", o);
      });
  button->group()->setName("treasureButton");
  if (free > 0) {
    menu::image(g, "shopAssests", "freebox", pageW / 2 + 250, cy - 120);
    menu::text(g, "FREE", 50, pageW / 2 + 250, cy - 140, 0, kWhite)->setName("freeLabel");
    // The count is a double; the cast makes the label "x3" rather than "x3.000000".
    menu::text(g, "x" + std::to_string(static_cast<long long>(free)), 50, pageW / 2 + 250, cy - 85,
               0, kWhite)
        ->setName("freeCount");
  } else {
    menu::text(*button->group(), std::to_string(price), 55, 0, 0, 0, kWhite)
        ->setName("treasurePrice");
  }
  finishPage();
}

}  // namespace client
