#pragma once

// The pieces of the main menu: its buttons, the lives display, the free treasure with its
// cooldown, the badges; and the lookups of the services they use.

#include <engine/core/Timers.hpp>
#include <engine/display/Display.hpp>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "libs/others/Note.hpp"

class PartyDealer;
class ProfileManager;
class PomeloNetworker;
class dbDealer;

namespace client {

class mainMenuUiClass;
class progress_bar;
class textureManager;

namespace ed = engine::display;

namespace menuui {

ProfileManager* profile();
PomeloNetworker* network();
dbDealer* data();
void playSound(const std::string& key, const nlohmann::json& options = nullptr);
void buttonPress(const std::string& event, const std::optional<nlohmann::json>& value = {});
void setUserProperty(const std::string& name, const nlohmann::json& value);
inline const Note note{"mainMenuUiClass"};
std::string fontFile();
// An image of the "mainmenu" atlas (a grey placeholder when the frame is missing).
std::shared_ptr<ed::DisplayObject> art(ed::Group& parent, const std::string& frame, double x,
                                       double y, std::optional<double> w = std::nullopt,
                                       std::optional<double> h = std::nullopt);
std::shared_ptr<ed::Text> label(ed::Group& parent, const std::string& text, double size, double x,
                                double y, ed::Color color = {1, 1, 1, 1});
// The live party state, or null (no party module, or none made).
std::shared_ptr<PartyDealer> party();
// Two digits, a leading 0 below 10.
std::string twoDigits(int n);
// A number or numeric text as a number; nothing for anything else.
std::optional<double> numberOf(const nlohmann::json& v);

}  // namespace menuui

// An image button of the menu: its up frame at rest, the down frame while held, its sound on
// press and its action on release inside it, while enabled.
class MenuButton {
 public:
  MenuButton(ed::Group& parent, const std::string& name, const std::string& up,
             const std::string& down, double x, double y, std::string sound,
             std::function<void()> onRelease);
  ~MenuButton();
  void setEnabled(bool on) { *enabled_ = on; }
  bool enabled() const { return *enabled_; }
  const std::shared_ptr<ed::Group>& group() const { return group_; }
  void setVisible(bool on);
  bool visible() const;
  void setPosition(double x, double y);

 private:
  std::shared_ptr<ed::Group> group_;
  std::shared_ptr<bool> enabled_ = std::make_shared<bool>(true);
};

// Lives display and refill polling.
class MenuLives {
 public:
  static constexpr double kPollMs = 5000;
  static constexpr double kCountdownMs = 1000;
  static constexpr const char* kRoute = "connector.gameHandler.getLifeCountAndTime";
  static constexpr int kSlots = 5;

  MenuLives(mainMenuUiClass& menu, ed::Group& parent, int maxLives, std::string uid);
  ~MenuLives();
  // The first poll and the poll timer.
  void start();
  void stop();
  void onReply(const nlohmann::json& reply);

  const std::shared_ptr<ed::Group>& group() const { return group_; }
  const std::shared_ptr<ed::Text>& rowText() const { return text_; }
  const std::shared_ptr<ed::Group>& row() const { return row_; }
  const std::vector<std::shared_ptr<progress_bar>>& hearts() const { return hearts_; }
  bool polling() const;
  bool counting() const;
  bool filledOnce() const { return *filledOnce_; }

 private:
  void poll();
  void startCountdown(int m, int s);
  void stopCountdown();
  void tick();
  void ordinaryFill(int n);
  void fullRefill();

  std::weak_ptr<mainMenuUiClass> menu_;
  std::shared_ptr<ed::Group> group_, row_;
  std::shared_ptr<ed::Text> text_;
  std::vector<std::shared_ptr<progress_bar>> hearts_;
  int max_;
  std::string uid_;
  int minutes_ = 0, seconds_ = 0;
  std::shared_ptr<bool> filledOnce_ = std::make_shared<bool>(false);
  engine::TimerHandle pollTimer_, countdownTimer_;
  std::vector<engine::TimerHandle> delays_;
};

// The free-treasure button with its claimed image and the cooldown that the server keeps.
class MenuFreeTreasure {
 public:
  static constexpr double kPollMs = 10000;
  static constexpr double kCountdownMs = 1000;
  static constexpr double kAfterAdMs = 250;

  MenuFreeTreasure(mainMenuUiClass& menu, ed::Group& topBar, double x, double y,
                   std::function<void()> onPress);
  ~MenuFreeTreasure();
  // One poll now, and the poll timer (restarted when it runs).
  void startPolling();
  void stop();
  void refresh();
  // What a press does after the lock-free part: record the play, show the video.
  void play();

  MenuButton* button() const { return button_.get(); }
  const std::shared_ptr<ed::DisplayObject>& claimed() const { return claimed_; }
  const std::shared_ptr<ed::Text>& text() const { return text_; }
  bool polling() const;
  bool counting() const;
  // The button and its sweep move together (gain bubbles).
  void slideBy(double dy, double ms);

 private:
  void poll();
  void startCountdown(int m, int s);
  void stopCountdown();

  std::weak_ptr<mainMenuUiClass> menu_;
  std::unique_ptr<MenuButton> button_;
  std::shared_ptr<ed::Group> holder_;
  std::shared_ptr<ed::DisplayObject> claimed_, shine_;
  std::shared_ptr<ed::Text> text_;
  int minutes_ = 0, seconds_ = 0;
  engine::TimerHandle pollTimer_, countdownTimer_, sweepTimer_;
};

}  // namespace client
