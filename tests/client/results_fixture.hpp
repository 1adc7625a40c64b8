#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "assets_fixture.hpp"
#include "scripts/class/resultsHost.hpp"

namespace results_test {

using nlohmann::json;

// A running game as the result screens see it, recorded.
struct FakeGame : ResultsGame {
  json score = json::array();
  json previous = json::array();
  std::shared_ptr<json> players = std::make_shared<json>(json::array());
  std::shared_ptr<json> reported = std::make_shared<json>(json::array());
  json drawerUid, guesserUid;
  std::vector<bool> keyboard;
  int gameOvers = 0;
  json getScore() override { return score; }
  json getPreviousRoundScore() override { return previous; }
  std::shared_ptr<json> userDetails() override { return players; }
  std::shared_ptr<json> reportedPlayers() override { return reported; }
  json drawer() override { return drawerUid; }
  json guesser() override { return guesserUid; }
  void setKeyBoardVisibility(bool v) override { keyboard.push_back(v); }
  void GameOver() override { ++gameOvers; }
};

// The result screens over the real art, font and analytics, with everything else recorded.
class ResultsTest : public assets_test::AssetsTest {
 protected:
  struct Sent {
    std::string route;
    json body;
    std::function<void(const json&)> reply;
  };

  ResultsTest() {
    driver.advance(100);
    auto& h = client::resultsHost();
    h.fethUrl = [this](const std::shared_ptr<engine::display::Group>&, const std::string& name,
                       const json&, double, double, double, double) { pictures.push_back(name); };
    h.newSpinner = [this](const json& options, const std::shared_ptr<engine::display::Group>&) {
      spinnerOptions.push_back(options);
      ++spinners;
      auto removed = std::make_shared<bool>(false);
      return std::function<void()>([this, removed] {
        if (!*removed) --spinners;
        *removed = true;
      });
    };
    h.random = [this](int) { return pick; };
    h.playSound = [this](const std::string& key, double volume) {
      sounds.push_back(key);
      volumes.push_back(volume);
    };
    h.request = [this](const std::string& route, const json& msg, ResultsHost::Reply reply) {
      sent.push_back({route, msg, std::move(reply)});
    };
    h.appreciationsCount = [this](const json& uid) {
      sent.push_back({"connector.dataBaseHandler.appreciationsCount", {{"uid", uid}}, nullptr});
    };
    h.msgDifferentiator = [this](const json& relay) {
      sent.push_back({"connector.friendsHandler.msgDifferentiator", relay, nullptr});
    };
    h.partyMessage = [this](const json& relay) {
      sent.push_back({"connector.friendsHandler.partyMessage", relay, nullptr});
    };
    h.userReport = [this](const json& msg, ResultsHost::Reply reply) {
      sent.push_back({"connector.dataBaseHandler.userReport", msg, std::move(reply)});
    };
    h.fetchDetails = [this] { sent.push_back({"fetchDetails", nullptr, nullptr}); };
    h.getUserID = [this] { return me; };
    h.getUserName = [this]() -> std::optional<std::string> { return userName; };
    h.getUserNameToView = [this](const json& uid) {
      return uid.is_string() && uid.get<std::string>().rfind("P", 0) == 0 && userName
                 ? *userName
                 : std::string("Guest");
    };
    h.getfriends = [this] { return friendsStore; };
    h.setfriends = [this](const json& s) { friendsStore = s; };
    h.getTrophyCount = [this] { return trophies; };
    h.getCoinsCount = [this] { return coins; };
    h.getcurrentavatar = []() -> std::optional<std::string> { return "a3"; };
    h.getCountDownAudioVolume = [] { return 0.5; };
    h.getRemoveAdd = [this] { return removeAds; };
    h.getAddsShownGameCount = [this] { return adCount; };
    h.setAddsShownGameCount = [this](double n) { adCount = n; };
    h.getAdds_Visibility = [this] { return adVisibility; };
    h.setFaceNGmailIsLive = [this](bool on) { outside.push_back(on); };
    h.getAvatarFrame = [](const json& id) {
      return id.is_string() && id.get<std::string>().size() > 1 && id != "a26"
                 ? id.get<std::string>().substr(1)
                 : std::string("d1");
    };
    h.getTitleText = [](const json& id) {
      return id.is_string() ? "TITLE " + id.get<std::string>() : std::string("NO TITLE");
    };
    h.isSimulator = [this] { return simulator; };
    h.showInterstitial = [this](std::function<void()> done, std::function<void()> failed) {
      ads.push_back({std::move(done), std::move(failed)});
    };
    h.gotoScene = [this](const std::string& key, const std::string& effect, double time,
                         const json& params) {
      scenes.push_back({{"key", key}, {"effect", effect}, {"time", time}, {"params", params}});
    };
    h.game = [this]() -> std::shared_ptr<ResultsGame> {
      return gameLive ? std::shared_ptr<ResultsGame>(std::shared_ptr<ResultsGame>(), &game)
                      : nullptr;
    };
    h.showSwapWord = [this] { ++swapWordShown; };
    h.quitDialog = [this](const std::string& msg, std::function<void()> yes,
                          std::function<void()> no) {
      dialogs.push_back({msg, yes, no});
    };
    h.loginPrompt = [this](const std::shared_ptr<engine::display::Group>&, const std::string& msg) {
      prompts.push_back(msg);
    };
  }

  std::vector<Sent> sentTo(const std::string& route) const {
    std::vector<Sent> out;
    for (const auto& s : sent)
      if (s.route == route) out.push_back(s);
    return out;
  }
  std::size_t soundCount(const std::string& key) const {
    std::size_t n = 0;
    for (const auto& s : sounds)
      n += s == key;
    return n;
  }
  static json entry(const std::string& uid, double score, const std::string& name = "") {
    json e = {{"uid", uid}, {"score", score}, {"currentAvatar", "a2"}, {"currentTitle", "t1"}};
    e["nametoview"] = name.empty() ? "name " + uid : name;
    return e;
  }

  using ResultsHost = client::ResultsHost;
  std::string me = "P1";
  std::optional<std::string> userName = "Me";
  json friendsStore = json::object();
  double trophies = 40, coins = 300;
  bool removeAds = false, simulator = false;
  double adCount = 5, adVisibility = 1;
  int pick = 0;
  int spinners = 0;
  int swapWordShown = 0;
  bool gameLive = true;
  FakeGame game;
  std::vector<json> spinnerOptions;
  std::vector<std::string> pictures, sounds, prompts;
  std::vector<double> volumes;
  std::vector<Sent> sent;
  std::vector<bool> outside;
  std::vector<json> scenes;
  struct Ad {
    std::function<void()> done, failed;
  };
  std::vector<Ad> ads;
  struct Dialog {
    std::string msg;
    std::function<void()> yes, no;
  };
  std::vector<Dialog> dialogs;
};

}  // namespace results_test
