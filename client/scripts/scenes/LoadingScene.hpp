#pragma once

#include <engine/core/Liveness.hpp>
#include <engine/core/Timers.hpp>
#include <engine/display/DisplayObject.hpp>
#include <engine/scene/SceneManager.hpp>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

class ProfileManager;

namespace client {

class spinnerClass;

// The status text of the loading scene, when it exists.
void setText(const std::string& text);
// Decimal digits made from the clock; 7 of them unless told otherwise.
std::string generateRandomString(int length = 7);

// The first scene of every run: starts analytics and the profile, preloads the menu atlases,
// reads the start-up text files, connects to the game server with a watchdog and retries, and
// leads a guest, a linked player or a new player to the main-menu scene.
class LoadingScene : public engine::scene::Scene {
 public:
  static constexpr const char* kPath = "scripts/scenes/LoadingScene";
  static constexpr const char* kKey = "LOADING_SCENE";

  static constexpr double kStatusDelayMs = 2000;  // unreachable: status, then
  static constexpr double kRetryDelayMs = 1000;   // a new attempt
  static constexpr double kLateRetryMs = 20000;   // and one more without dropping the link
  static constexpr double kWatchdogMs = 20000;    // an attempt that heard nothing
  static constexpr double kLossStatusMs = 1000;   // "Checking internet connection..." after a loss
  static constexpr double kToMenuDelayMs = 500;   // details fetched -> main menu
  static constexpr double kGuestRetryMs = 3000;   // a guest reply without a user id
  static constexpr double kGuestStallMs = 20000;  // guest creation or updateUID unanswered
  static constexpr double kDetailsStallMs = 20000;  // fetchDetailsNeedAtStart unanswered
  static constexpr double kStatusTextSize = 33;
  static constexpr double kStatusBottomGap = 35;
  static constexpr double kSpinnerAboveText = 200;

  // The atlases loaded so that the menus open without loading.
  static constexpr const char* kMenuAtlases[] = {
      "mainmenu",    "outOfLifes", "login",    "friends",  "chat",     "party",    "profile",
      "shopAssests", "avathar",    "texture1", "texture2", "texture3", "texture4", "title"};
  // Starts decoding those atlases' pixels off the loop thread, while the splash shows, so the
  // scene's first frame (drawn on the menu atlas) does not wait for them.
  static void decodeAtlasesAhead();

  LoadingScene();
  ~LoadingScene() override;

  void create(const engine::scene::SceneEvent& event) override;
  void show(const engine::scene::SceneEvent& event) override;
  void hide(const engine::scene::SceneEvent& event) override;
  void destroy(const engine::scene::SceneEvent& event) override;

  // The scene now on screen, or null.
  static LoadingScene* live();

  // The connect step (the scene's connect hook).
  void connectStep();
  bool alive() const { return static_cast<bool>(hook_); }
  bool probeDone() const { return probeDone_; }
  bool attempting() const { return attempt_; }
  bool joined() const { return joined_; }
  std::shared_ptr<engine::display::Text> statusText() const { return status_.lock(); }
  std::shared_ptr<engine::display::Group> layer() const { return layer_.lock(); }

  // The folder of the start-up files on the storage host.
  static std::string folder();
  // The URL of one start-up file.
  static std::string fileUrl(const std::string& file);

  // Handlers of the three text files (public for tests of their rules).
  // Answers whether an update notice was shown (which drops the link).
  // whenClosedOffline: run when the optional notice is closed while the link is down.
  static bool applyMaintenanceNotice(const nlohmann::json& notice,
                                     std::function<void()> whenClosedOffline = nullptr);
  static void applyPriceList(const nlohmann::json& prices);

 private:
  // The steps of create, in their order.
  void clearBadgeAndHiddenScenes();
  void startAnalyticsAndSignIn();
  void initializeProfile(ProfileManager* profile);
  void loadMenuAtlases();
  void applyAudioSetting(ProfileManager* profile);
  void giveTemporaryId(ProfileManager* profile);
  void buildDisplay();
  void issueRequests();
  void startRemoteSettings();
  void onNotice(int status, bool isError, const std::string& body);
  void afterNotice(bool showedUpdate);
  engine::TimerHandle later(double ms, std::function<void(LoadingScene&)> fn);
  void arm(engine::TimerHandle& slot, double ms, std::function<void(LoadingScene&)> fn);
  void cancel(engine::TimerHandle& slot);
  // Every write the scene's start deferred is on disk.
  static void syncStores();
  void onJoin(const nlohmann::json& reply);
  void onLoss();
  void onStatus(const std::string& text);
  void createGuest();
  void fetchStep();
  void restartAttempt();

  // Renewed when the scene hides or goes: what it started before then finds nothing to do.
  engine::Liveness liveness_;
  std::function<void()> hook_;  // the connect hook; cleared when the scene hides
  std::weak_ptr<engine::display::Group> layer_;
  std::weak_ptr<engine::display::Text> status_;
  std::shared_ptr<spinnerClass> spinner_;
  bool probeDone_ = false;
  bool attempt_ = true;
  bool leaving_ = false;
  // The entry of the current attempt was answered. The watchdog keys on this, not on attempt_:
  // a loss or a status ends attempt_, yet the facade's own reconnect may send an entry that is
  // never answered either.
  bool joined_ = false;
  // One retry slot and one watchdog slot: every connect step cancels and re-arms them.
  engine::TimerHandle retry_;
  engine::TimerHandle watchdog_;
  // The late connect step after an unreachable start: its own slot, so the retry's connect step
  // (which re-arms the watchdog) does not cancel it.
  engine::TimerHandle late_;
  // Counts guest creations, so an answer to an older one is not taken.
  std::uint64_t guestRun_ = 0;
};

}  // namespace client
