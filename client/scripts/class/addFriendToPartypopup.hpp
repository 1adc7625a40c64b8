#pragma once

#include <engine/display/DisplayObject.hpp>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "scripts/Module.hpp"

namespace client {

// The list of the player's friends with an invite button each, opened over the party screen
// by an add-more slot. An invite turns into a tick once sent.
class addFriendToPartypopup : public Module,
                              public std::enable_shared_from_this<addFriendToPartypopup> {
 public:
  static constexpr double kRowH = 153;
  static constexpr double kRowStep = 1.1;
  static constexpr double kViewRows = 8.8;
  static constexpr double kTopMargin = 90;
  static constexpr double kBottomMargin = 30;

  // Builds the popup in `group` (on the stage without one) and makes it the live one;
  // `onClosed` runs when it is destroyed (the screen that opened it shows its field again).
  static std::shared_ptr<addFriendToPartypopup> create(
      const std::shared_ptr<engine::display::Group>& group, std::function<void()> onClosed = {});
  static std::shared_ptr<addFriendToPartypopup> getInstace();
  ~addFriendToPartypopup() override;

  // Shows the party screen's chat field again, removes the popup and forgets the live one.
  void destroy();

  // ---- what tests look at
  struct Row {
    std::string uid;
    engine::display::Ref<engine::display::Group> group;
    engine::display::Ref<engine::display::Group> invite;
    engine::display::Ref<engine::display::DisplayObject> invite_sent;
    engine::display::Ref<engine::display::Text> name, title, trophies;
  };
  // Keyed by the friend's position in the stored list.
  const std::map<std::size_t, Row>& friendsDetails() const { return friendsDetails_; }
  std::shared_ptr<engine::display::Group> group() const { return _group.lock(); }
  std::shared_ptr<engine::display::Group> closeButton() const { return close_.lock(); }
  std::shared_ptr<engine::display::Group> content() const { return content_.lock(); }

 private:
  addFriendToPartypopup() = default;
  void build(const std::shared_ptr<engine::display::Group>& parent);
  void drawRow(engine::display::Group& content, std::size_t key, const nlohmann::json& record,
               double y);
  void invite(std::size_t key);

  engine::display::Ref<engine::display::Group> _group;
  engine::display::Ref<engine::display::Group> close_;
  engine::display::Ref<engine::display::Group> content_;
  std::function<void()> onClosed_;
  std::map<std::size_t, Row> friendsDetails_;
};

class addFriendToPartypopupModule : public ScreenModule {
 public:
  static constexpr const char* kPath = "scripts/class/addFriendToPartypopup";
  addFriendToPartypopupModule();
};

}  // namespace client
