#pragma once

#include <engine/core/Runtime.hpp>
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
#include "scripts/network/NetworkPorts.hpp"

namespace client {

class spinnerClass;
class profileClass;

// Which strip of the profile page the player touched last: a sideways drag on the page goes to
// it. Lives as long as the run, cleared with the screen.
enum class ProfileStrip { None, Avatars, Titles, Drawings };

// The profile screen of this run, and the strip marker.
struct ProfileRun {
  explicit ProfileRun(engine::Runtime&) {}
  static ProfileRun& current();
  std::shared_ptr<profileClass> live;
  ProfileStrip marked = ProfileStrip::None;
};

// The player's own profile: a bottom panel of the main menu with a header (title, name, avatar,
// trophies, coins, "+" to the shop, settings) over a vertical page of four sections: avatar and
// title pickers, stats, saved drawings. It shows what the profile store and the catalogues hold.
class profileClass : public Module,
                     public ProfileScreen,
                     public ProfilePanel,
                     public std::enable_shared_from_this<profileClass> {
 public:
  static constexpr const char* kPath = "scripts/class/profileClass";
  static constexpr double kSectionsMs = 350;
  static constexpr double kAvatarSpinnerMs = 200;
  // The avatar-selection spinner ends by itself when no confirmation comes.
  static constexpr double kSelectTimeoutMs = 10000;
  static constexpr std::size_t kDrawingsShown = 11;

  static constexpr const char* kNoTitle = "NO TITLE";
  static constexpr const char* kLoginMsg = "YOU MUST BE LOGGED IN TO CHAT WITH OTHER PLAYERS";
  static constexpr const char* kFacebookMsg = "YOU MUST BE LOGGED IN WITH FACEBOOK";
  static constexpr const char* kBuyAvatarText =
      " Are  you  sure  you  want  to   \n    purchase  this  avatar  ?";
  static constexpr const char* kBuyTitleText =
      " Are  you  sure  you  want  to   \n    purchase  this  title  ?";
  static constexpr const char* kNoDrawings = "  No games played   ";
  static constexpr const char* kShareMessage =
      "Checkout my awesome drawing in Pictorio 2 game! Join me now!";
  static constexpr const char* kShareRoute = "connector.gameHandler.shareGame";
  static constexpr const char* kShareLinkSetting = "drawingShareLink";
  static constexpr const char* kDefaultShareLink = "https://pictorio2.page.link/drawing";

  // Builds the screen in group; nothing while one is live. Always raises toMainmenu first.
  static std::shared_ptr<profileClass> create(const std::shared_ptr<engine::display::Group>& group);
  static std::shared_ptr<profileClass> getInstace();

  // What the strips list, in their order.
  static std::vector<std::string> avatarOrder(const nlohmann::json& owned);
  static std::vector<std::string> titleOrder(const nlohmann::json& owned);
  // Numbers of the saved drawings the strip shows, and whether "no drawing" text stands first.
  struct DrawingSet {
    bool noFirst = false;
    std::vector<int> numbers;
  };
  static DrawingSet drawingSet(const std::function<bool(int)>& exists);
  static std::string drawingFile(int n) { return "entireGroup" + std::to_string(n) + ".png"; }

  profileClass() = default;
  ~profileClass() override;

  // ProfilePanel (the main menu).
  void positionOfGroup() override;
  void show() override;
  void transitionFromBottomtoTop() override;
  void createScrollView() override;
  void destroy() override;
  void dropWithMenu() override { clearAll(); }
  // ProfileScreen (the sign-in flow); options {picChange}.
  void createProfile(const nlohmann::json& options) override;
  void createAvathars() override;

  void createTitles();
  void createStats();
  void createShareDrawings();
  void updateCoinsCount();
  void clearAll();

  bool live() const { return !cleared_ && _group && _group->exists(); }

  // One tile of a picker strip: buy (with the price), select, tick; at most one shows.
  struct Tile {
    std::shared_ptr<engine::display::Group> group;
    std::shared_ptr<menu::ImageButton> buy, select;
    std::shared_ptr<engine::display::DisplayObject> tick;
    void look(bool owned, bool current) const;
  };
  enum Section { kAvatars = 0, kTitles = 1, kStats = 2, kDrawings = 3 };

  // Fields (tests read them).
  std::shared_ptr<engine::display::Group> _group, _fbProfilegroup, _mainScrollGroup;
  std::shared_ptr<engine::display::DisplayObject> topBar, suggestedframe, avatarImage, loginBtn;
  std::shared_ptr<engine::display::Text> titleCurText, nameText, trophyText, coinscountTxt;
  std::function<void(const nlohmann::json&)> createProfileFn;
  std::shared_ptr<MainMenuPanelHost> menuLink;
  std::shared_ptr<engine::display::ScrollView> page;
  std::shared_ptr<engine::display::DisplayObject> sectionBg[4];
  std::shared_ptr<spinnerClass> sectionSpinner[4];
  std::shared_ptr<engine::display::Group> sectionGroup[4];
  std::shared_ptr<engine::display::ScrollView> avatarStrip, titleStrip, drawingStrip;
  std::map<std::string, Tile> avatarTiles, titleTiles;
  std::map<std::string, std::shared_ptr<menu::ImageButton>> shareButtons;  // by file name
  std::shared_ptr<engine::display::Text> noDrawingsText;
  std::string extraBold;
  engine::transition::Handle upTrans, downTrans;

 private:
  void build(const std::shared_ptr<engine::display::Group>& parent);
  void buildHeader();
  void drawAvatar(bool picChange);
  void dropHeaderLinks();
  void openShop();
  void fillSections();
  std::shared_ptr<engine::display::Group> newSection(Section s);
  std::shared_ptr<engine::display::ScrollView> newStrip(Section s, ProfileStrip which);
  // A drag that starts on a strip's button goes on as a scroll: sideways to the strip, up or
  // down to the page.
  void handDragsOn(menu::ImageButton& button,
                   const std::shared_ptr<engine::display::ScrollView>& strip);
  // The strip's sideways range once its tiles are in, its last tile ending at `right`.
  static void fitStrip(engine::display::ScrollView& strip, double right);
  void onPageScroll(const engine::display::ScrollEvent& e);
  void onStripScroll(const engine::display::ScrollEvent& e);
  std::shared_ptr<engine::display::ScrollView> markedStrip() const;
  double headerBottom() const;

  // Pickers.
  void buyAvatar(const std::string& id, int price);
  void selectAvatar(const std::string& id, bool fromButton);
  void avatarChanged(const std::string& id);
  void buyTitle(const std::string& id, int price);
  void selectTitle(const std::string& id);
  void titleChanged(const std::string& id);
  // Drawings.
  void share(const std::string& file);

  std::weak_ptr<engine::display::Group> parent_;
  bool cleared_ = false;
};

// The link's and the menu's views of the module both name their getter getInstace.
struct ProfileLinkSide : ProfileModule {
  std::shared_ptr<ProfileScreen> getInstace() override { return profileClass::getInstace(); }
};
struct ProfileMenuSide : BottomPanelModule<ProfilePanel> {
  std::shared_ptr<ProfilePanel> getInstace() override { return profileClass::getInstace(); }
  std::shared_ptr<ProfilePanel> create(const PanelGroup& group) override {
    return profileClass::create(group);
  }
};

// The screen module PROFILE_CLASS.
class profileClassModule : public ScreenModule, public ProfileLinkSide, public ProfileMenuSide {
 public:
  profileClassModule();
};

}  // namespace client
