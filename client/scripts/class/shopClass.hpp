#pragma once

#include <array>
#include <engine/core/Timers.hpp>
#include <engine/display/ScrollView.hpp>
#include <engine/transition/Transition.hpp>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "scripts/Module.hpp"
#include "scripts/class/bottomPanel.hpp"
#include "scripts/class/menuParts.hpp"

namespace client {

class spinnerClass;

// The shop: a bottom panel of the main menu with a header (title, name, avatar, coins), a column
// of five tabs and the page of the selected tab. At most one live shop per run.
class shopClass : public Module, public ShopPanel, public std::enable_shared_from_this<shopClass> {
 public:
  static constexpr const char* kPath = "scripts/class/shopClass";
  static constexpr const char* kKey = "SHOP_CLASS";
  static constexpr double kTabLockMs = 250;
  static constexpr double kGainShowMs = 5000;
  static constexpr double kGainFadeMs = 300;
  static constexpr double kAvatarSpinnerMs = 200;
  // The avatar-selection spinner ends by itself when no confirmation comes.
  static constexpr double kSelectTimeoutMs = 10000;
  static constexpr double kTabScale = 0.45;

  static constexpr const char* kNotEnoughCoins =
      "You don't have enough coins to purchase this item";
  static constexpr const char* kBuyColorText =
      " Are  you  sure  you  want  to   \n   purchase  this  color set  ?";
  static constexpr const char* kBuyToolText =
      " Are  you  sure  you  want  to   \n    purchase  this  tool  ?";
  static constexpr const char* kBuyTitleText =
      " Are  you  sure  you  want  to   \n          purchase  this  title  ?";
  static constexpr const char* kBuyAvatarText =
      " Are  you  sure  you  want  to   \n    purchase  this  avatar  ?";
  static constexpr const char* kBuyTreasureText =
      " Are  you  sure  you  want  to   \n    purchase  treasure  box  ?";

  enum class Page { Treasure = 3, Avatars = 4, Tools = 5, ColorSet = 6, Titles = 7 };

  // Builds the shop in group; nothing while a shop is live. Always raises toMainmenu.
  static std::shared_ptr<shopClass> create(const std::shared_ptr<engine::display::Group>& group);
  static std::shared_ptr<shopClass> getInstace();

  // What a page lists, in its order: {id, price}.
  struct Item {
    std::string id;
    int price;
  };
  static std::vector<Item> colorSetItems();
  static std::vector<Item> toolItems();
  static std::vector<Item> titleItems();  // won level titles only when owned
  static std::vector<Item> avatarItems();

  shopClass();

  void positionOfGroup() override;
  void show() override;
  void transitionFromBottomtoTop() override;
  // No id, or any id but 3 to 7: the treasure tab.
  void createButtons() override { createButtons(std::nullopt); }
  void createButtons(std::optional<int> id);
  void destroy() override;
  void dropWithMenu() override { clearAll(); }
  void clearAll();
  void updateCoinsCount();
  void updateShopCount() {}
  void _showAddedCoins(const nlohmann::json& n);
  void createProfile(bool picChange);

  void createTreasureBox();
  void createAvathars();
  void createTools();
  void createColorSet();
  void createTitles();

  bool live() const { return !cleared_ && _group && _group->exists(); }
  bool closing() const { return static_cast<bool>(_downTrans); }

  // Fields (tests read them).
  std::shared_ptr<engine::display::Group> _group, _shopGroup, _shop_Button_group, _fbProfilegroup;
  std::shared_ptr<engine::display::DisplayObject> topbar, suggestedframe, _bar, avatarImage;
  std::shared_ptr<engine::display::Text> titleCurText, coinsCountTxt, addedCoinsTxt,
      freeTreasureText;
  std::shared_ptr<engine::display::DisplayObject> freeTreasureBtn;
  std::optional<std::string> shopOpened;
  std::shared_ptr<spinnerClass> _spinnerObj;
  std::string extraBold;
  engine::transition::Handle show_transition, _downTrans;

  // One item row of a titles or avatars page.
  struct Row {
    std::shared_ptr<menu::ImageButton> buyButton, selectButton;
    std::shared_ptr<engine::display::DisplayObject> selected_Img, ownedMark, frame;
  };
  std::map<std::string, Row> rows;  // rows of the page now shown, by item id
  std::map<int, std::shared_ptr<engine::display::DisplayObject>> tabsPlain, tabsOn;

 private:
  void build(const std::shared_ptr<engine::display::Group>& parent);
  void selectTab(int id, bool withSound);
  void newPage(const char* name);
  void finishPage();
  std::shared_ptr<engine::display::ScrollView> listView();
  void purchase(Page page, const std::string& id, int price);
  Row drawToolCard(engine::display::Group& g, Page page, const Item& item, const char* frameName,
                   double x, double y, double imageScale);
  void afterPurchase(Page page, const std::string& id);
  void selectTitle(const std::string& id);
  void selectAvatar(const std::string& id);
  void markSelected(const std::string& id);
  void ownedLook(const std::string& id);
  void openChest(bool free);
  double headerBottom() const;
  double listTop() const;
  double listBottom() const;

  bool tabLock_ = false;
  bool cleared_ = false;
  double coinsBaseY_ = 0;
  double coinShift_ = 0;
};

// The screen module SHOP_CLASS: the menu opens and closes the shop through it.
class shopModule : public ScreenModule, public BottomPanelModule<ShopPanel> {
 public:
  shopModule();
  std::shared_ptr<ShopPanel> getInstace() override { return shopClass::getInstace(); }
  std::shared_ptr<ShopPanel> create(const PanelGroup& group) override {
    return shopClass::create(group);
  }
};

}  // namespace client
