#pragma once

#include <engine/core/Timers.hpp>
#include <engine/display/DisplayObject.hpp>
#include <engine/input/TextField.hpp>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "scripts/Module.hpp"
#include "scripts/class/bottomPanel.hpp"
#include "scripts/class/privateChatClass.hpp"
#include "scripts/network/NetworkPorts.hpp"

namespace client {

// The friends screen: requests and friends as one list, the search box and the strip of
// suggested players, the guest panel; one of the main menu's bottom panels.
class friendsClass : public Module,
                     public FriendsScreen,
                     public FriendsPanel,
                     public ChatOpener,
                     public std::enable_shared_from_this<friendsClass> {
 public:
  static constexpr double kRebuildMs = 30;
  static constexpr double kSlideMs = 300;
  static constexpr double kSearchWaitMs = 500;
  static constexpr double kRequestSpinnerMs = 9000;
  static constexpr double kLevelSpinnerMs = 1000;
  // Field texts of this many bytes or more change nothing; longer than kServerSearch goes out.
  static constexpr std::size_t kSearchTooLong = 17;
  static constexpr std::size_t kServerSearch = 3;
  static constexpr std::size_t kCardNameBytes = 6;
  static constexpr const char* kLoginMsg = "YOU MUST BE LOGGED IN TO CHAT WITH OTHER PLAYERS";
  static constexpr const char* kRequestText = "Friend request recieved";
  static constexpr const char* kStripTitle = "People you may know";
  static constexpr const char* kPlaceholder = "Find friends";

  // The list's entries: every request, then the friends (recent first), or the friends that
  // match a search. Each a friendRecord with friend_req set.
  static nlohmann::json buildEntries(const nlohmann::json& store, const nlohmann::json& recent,
                                     const std::optional<std::string>& searchText);
  // The strip's entries of a reply: stored friends and entries without uid left out.
  static nlohmann::json stripEntries(const nlohmann::json& entries, const nlohmann::json& store);

  static std::shared_ptr<friendsClass> getInstace();
  // Null (and nothing built) while one is live.
  static std::shared_ptr<friendsClass> create(const PanelGroup& group);

  ~friendsClass() override;

  // FriendsScreen (the push dispatcher, the dialogs).
  void transition() override;
  void friends_list() override { friends_list(nlohmann::json::object()); }
  void chatCountFunc() override;
  // FriendsPanel (the main menu).
  void friends_list(const nlohmann::json& options) override;
  void getSuggestedFriends() override;
  void positionOfGroup() override;
  void show() override;
  void transitionFromBottomtoTop() override;
  void destroy() override;
  void dropWithMenu() override;
  // ChatOpener (the chat it opened).
  void closeWithChat() override { destroy(); }
  void backFromChat() override;

  void chatCountFunc(const nlohmann::json& list);
  void search_result(const nlohmann::json& entries);
  void transitiontoRight(const nlohmann::json& record);
  void transitiontoLeft();
  void clearAll();
  void loginPerks();
  // Forgets the chat panel it opened.
  void forgetChat() { chatClass.reset(); }

  // ---- what tests look at
  std::shared_ptr<engine::display::Group> group() const { return _group.lock(); }
  std::shared_ptr<engine::display::Group> friendGroup() const { return friend_group.lock(); }
  std::shared_ptr<engine::input::TextField> searchField() const { return textbox; }
  std::shared_ptr<engine::display::Text> placeholder() const { return placeholder_.lock(); }
  std::shared_ptr<engine::display::Group> clearSearchButton() const { return _close_search.lock(); }
  // The drawn rows in list order (user ids) and one row's parts (a request row first).
  const std::vector<std::string>& rowOrder() const { return rowOrder_; }
  struct Row {
    engine::display::Ref<engine::display::Group> group;
    engine::display::Ref<engine::display::DisplayObject> base;
    engine::display::Ref<engine::display::Text> name;
    engine::display::Ref<engine::display::Group> invite, accept, decline;
    engine::display::Ref<engine::display::DisplayObject> tick, badge;
    engine::display::Ref<engine::display::Text> badgeText;
    nlohmann::json record;
  };
  const Row* row(const std::string& uid) const;
  struct Card {
    engine::display::Ref<engine::display::Group> add;
    engine::display::Ref<engine::display::DisplayObject> sent;
    engine::display::Ref<engine::display::Text> name;
    std::string uid;
  };
  const std::vector<Card>& cards() const { return searchDetails; }
  std::shared_ptr<engine::display::Text> stripNotice() const { return notice_.lock(); }
  bool spinnerShown() const { return static_cast<bool>(_spinnerObj); }
  int rebuilds() const { return rebuilds_; }
  std::shared_ptr<privateChatClass> chat() const { return chatClass.lock(); }

 private:
  friendsClass() = default;
  void build(const PanelGroup& parent);
  void buildTopBar(engine::display::Group& g);
  void createSearchField();
  void onSearchField(const engine::input::TextFieldEvent& e);
  void clearSearch();
  void rebuildList(const nlohmann::json& options);
  void drawRow(engine::display::Group& content, const nlohmann::json& entry, double y);
  void openChat(const nlohmann::json& record);
  void accept(const std::string& uid);
  void decline(const std::string& uid);
  void invite(const std::string& uid);
  void sendRequest(std::size_t card);
  void replaceSpinner(double x, double y, const std::shared_ptr<engine::display::Group>& group,
                      bool nomask);
  void removeSpinner();
  void setClearEnabled(bool enabled);
  void hideSearchField();
  void refreshBadge(const std::string& uid, const nlohmann::json& counts);
  bool loggedIn() const;
  std::weak_ptr<const engine::Lifetime> owner() const;

  engine::display::Ref<engine::display::Group> _group;
  engine::display::Ref<engine::display::Group> friend_group;
  engine::display::Ref<engine::display::Container> listView_;
  engine::display::Ref<engine::display::Group> listContent_;
  engine::display::Ref<engine::display::Group> _main_group;
  engine::display::Ref<engine::display::Group> _close_search;
  engine::display::Ref<engine::display::Text> placeholder_;
  engine::display::Ref<engine::display::Text> notice_;
  std::shared_ptr<engine::input::TextField> textbox;
  std::weak_ptr<privateChatClass> chatClass;
  std::map<std::string, Row> friendsDetails;  // friend rows, by user id
  std::map<std::string, Row> requestRows_;
  std::vector<std::string> rowOrder_;
  std::vector<Card> searchDetails;
  nlohmann::json lastEntries_ = nlohmann::json::array();
  engine::TimerHandle friendsListTimer;
  engine::TimerHandle searchTimer_;
  std::function<void()> _spinnerObj;
  std::string searchText_;
  double top_ = 0;
  double stripY_ = 0, stripLeft_ = 0, stripWidth_ = 0;
  double _text_X = 0, _text_Y = 0;
  double rowH_ = 153;
  double listTop_ = 0;
  bool closing_ = false;
  int rebuilds_ = 0;
};

// The link's and the menu's views of the module both name their getter getInstace.
struct FriendsLinkSide : FriendsModule {
  std::shared_ptr<FriendsScreen> getInstace() override { return friendsClass::getInstace(); }
};
struct FriendsMenuSide : BottomPanelModule<FriendsPanel> {
  std::shared_ptr<FriendsPanel> getInstace() override { return friendsClass::getInstace(); }
  std::shared_ptr<FriendsPanel> create(const PanelGroup& group) override {
    return friendsClass::create(group);
  }
};

class friendsClassModule : public ScreenModule, public FriendsLinkSide, public FriendsMenuSide {
 public:
  static constexpr const char* kPath = "scripts/class/friendsClass";
  friendsClassModule();
};

}  // namespace client
