#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include <engine/display/DisplayObject.hpp>

#include "Globals.hpp"  // popIsActive: true exactly while a promotional image is on screen

namespace client {

// What the promotional popups reach outside themselves; every member may be left empty.
struct DeciderHost {
  std::function<void(const std::string& event, const nlohmann::json& value)> buttonPress;
  std::function<nlohmann::json()> getAllPopUpsFile;
  std::function<bool()> getnewUserOrNot;
  std::function<bool()> isLoggedinUser;
  std::function<double()> getPopUpShownTimer;  // seconds, 0 before the first record
  std::function<void()> setPopUpShownTimer;
  std::function<bool()> getShareGameToday;
  std::function<int()> getSessionCountToday;
  std::function<void(bool)> setFaceNGmailIsLive;
  // The main menu is up and no waiting room, word choice, score board or game is.
  std::function<bool()> isOtherSceneExist;
  std::function<bool()> levelMapUp;
  std::function<void()> showRateUs;
  // {width, height, ...} of a PNG in the documents folder; throws for a file that is not one.
  std::function<nlohmann::json(const std::string& file)> getPngInfo;
  // The share sheet; `done` runs when it reports back.
  std::function<void(const std::string& service, const std::string& message, const std::string& url,
                     std::function<void()> done)>
      share;
  std::function<std::string()> storeLink;
  // The login popup with its message and the callback it runs when it is done.
  std::function<void(const std::string& msg, std::function<void()> cb)> openLogin;
  std::function<int(int lo, int hi)> random;  // uniform, both ends included
  std::function<double()> now;                // seconds since the epoch
  std::function<std::shared_ptr<engine::display::DisplayObject>(
      engine::display::Group& parent, const std::string& atlas, const std::string& frame)>
      image;
};

// The promotional-popup decider: shows the register and share prompts of the remote popups
// file one after the other, with the rate-us decision as the fallback.
class popUpDecider : public std::enable_shared_from_this<popUpDecider> {
 public:
  using Continuation = std::function<void()>;

  // `new`: a fresh decider that becomes the current one.
  static std::shared_ptr<popUpDecider> create(const nlohmann::json& params = nullptr);
  // The current decider, or null (the module's false).
  static popUpDecider* getInstance();
  static void setHost(DeciderHost host);
  static DeciderHost& host();

  void decidingFunc();
  bool isOtherSceneExist() const;
  void popUp1();
  void popUp3(const nlohmann::json& params = nullptr, Continuation callBack = nullptr);
  void detailsForPopUp(const nlohmann::json& params, Continuation mainCb = nullptr);
  nlohmann::json variantName(const nlohmann::json& section) const;
  void showPopUp(const nlohmann::json& params, Continuation callBack);
  bool doesFileExist(const std::string& path) const;
  void removePopUp();
  void destroy();
  bool isPopUpBeingShown() const { return showingPopUp; }

  bool isPopUp1Shown = false;
  bool isPopUp3Shown = false;
  bool showingPopUp = true;
  bool _fromLoadingScene = false;
  bool _fromEndGame = false;
  nlohmann::json _allPopsInof;
  std::shared_ptr<engine::display::Group> _group;
  engine::display::Ref<engine::display::Group> _popUpGroup;
  std::function<void()> _destroyCallBack;

 private:
  void after(double ms, std::function<void()> fn);
  void markDone(const std::string& from);
};

}  // namespace client
