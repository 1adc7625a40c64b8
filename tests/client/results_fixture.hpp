/*
 * Provides the base fixture for tests of the result screens: it swaps the neighbours held by
 * client::resultsHost() for small recording ports. Outgoing calls end up in the fixture's vectors,
 * and the values the screens read come from its plain fields, which a test sets beforehand.
 * Replies, ad outcomes and dialog answers are stored as functions and do not run by themselves;
 * the test calls them when it wants the flow to continue. The ports refer back to the fixture, so
 * they may be called only while it lives.
 */
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "assets_fixture.hpp"
#include "scripts/class/popupuiClass.hpp"
#include "scripts/class/resultsHost.hpp"

namespace results_test {

using nlohmann::json;

// A running game as the result screens see it, recorded.
struct FakeGame : ResultsGame {
  json score = json::array();
  json previous = json::array();
  // The array is handed out by shared pointer, so the screens and the test work on the same one: a
  // player added on either side is seen on the other.
  std::shared_ptr<json> players = std::make_shared<json>(json::array());
  std::shared_ptr<json> reported = std::make_shared<json>(json::array());
  // Both start as JSON null, which is what the screens get for drawer and guesser until a test
  // names them.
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
  // One outgoing call. reply is empty for the calls recorded with nullptr, so a test may invoke it
  // only for those that keep their callback: request and userReport.
  struct Sent {
    std::string route;
    json body;
    std::function<void(const json&)> reply;
  };

  // The neighbours, recorded into the fields below. The art keeps the real frames and font.
  struct Art : client::AppArtPort {
    ResultsTest& t;
    explicit Art(ResultsTest& owner) : t(owner) {}
    void fethUrl(const std::shared_ptr<engine::display::Group>&, const std::string& name,
                 const json&, double, double, double, double) override {
      t.pictures.push_back(name);
    }
  };
  struct Spinner : client::NullSpinnerPort {
    ResultsTest& t;
    explicit Spinner(ResultsTest& owner) : t(owner) {}
    // Returns the function that takes the spinner down again. spinners is therefore the number
    // still showing, while spinnerOptions keeps a record for each one ever made.
    std::function<void()> newSpinner(const client::SpinnerOptions& options,
                                     const std::shared_ptr<engine::display::Group>&) override {
      t.spinnerOptions.push_back(client::spinnerRecord(options));
      ++t.spinners;
      // The flag is shared because a std::function may be copied, and all copies must agree that
      // the spinner is gone. With two spinners up, calling one remover twice leaves 1, not 0.
      auto removed = std::make_shared<bool>(false);
      return [this, removed] {
        if (!*removed) --t.spinners;
        *removed = true;
      };
    }
  };
  struct Sound : client::NullSoundPort {
    ResultsTest& t;
    explicit Sound(ResultsTest& owner) : t(owner) {}
    void playSound(const std::string& key, double volume) override {
      // Key and volume are pushed together, so the entries at the same index of sounds and volumes
      // belong to one call.
      t.sounds.push_back(key);
      t.volumes.push_back(volume);
    }
  };
  struct Server : client::NullServerPort {
    ResultsTest& t;
    explicit Server(ResultsTest& owner) : t(owner) {}
    void request(const std::string& route, const json& msg, Callback reply) override {
      // The callback is moved into the record and left waiting, which lets a test look at the
      // state between request and answer.
      t.sent.push_back({route, msg, std::move(reply)});
    }
  };
  struct Data : client::NullDataHandlerPort {
    ResultsTest& t;
    explicit Data(ResultsTest& owner) : t(owner) {}
    void appreciationsCount(const json& uid) override {
      // Data handler calls are filed under full route names in the same list as plain server
      // requests, so sentTo finds both kinds and their relative order is kept.
      t.sent.push_back({"connector.dataBaseHandler.appreciationsCount", {{"uid", uid}}, nullptr});
    }
    // The callback is dropped, so a test can see this message but cannot answer it.
    void msgDifferentiator(const json& relay, Callback) override {
      t.sent.push_back({"connector.friendsHandler.msgDifferentiator", relay, nullptr});
    }
    void partyMessage(const json& relay) override {
      t.sent.push_back({"connector.friendsHandler.partyMessage", relay, nullptr});
    }
    void userReport(const json& msg, Callback reply) override {
      t.sent.push_back({"connector.dataBaseHandler.userReport", msg, std::move(reply)});
    }
    void fetchDetails(Callback) override { t.sent.push_back({"fetchDetails", nullptr, nullptr}); }
  };
  struct Profile : client::NullProfilePort {
    ResultsTest& t;
    explicit Profile(ResultsTest& owner) : t(owner) {}
    std::optional<std::string> getUserID() override { return t.me; }
    std::optional<std::string> getUserName() override { return t.userName; }
    std::string getUserNameToView(const json& uid) override {
      // A uid beginning with P gets the player's own name whichever P id it is: "P1" and "P2" both
      // give "Me", "G7" gives "Guest". The is_string test comes first because get would throw on a
      // null uid.
      return uid.is_string() && uid.get<std::string>().rfind("P", 0) == 0 && t.userName
                 ? *t.userName
                 : std::string("Guest");
    }
    json getfriends() override { return t.friendsStore; }
    void setfriends(const json& s) override { t.friendsStore = s; }
    std::optional<long long> getTrophyCount() override {
      return static_cast<long long>(t.trophies);
    }
    std::optional<long long> getCoinsCount() override { return static_cast<long long>(t.coins); }
    std::optional<std::string> getcurrentavatar() override { return "a3"; }
    double getCountDownAudioVolume() override { return 0.5; }
    bool getRemoveAdd() override { return t.removeAds; }
    double getAddsShownGameCount() override { return t.adCount; }
    // Writes the field that the getter reads, so a count changed by the screens is seen on their
    // next read and can be checked by the test.
    void setAddsShownGameCount(double n) override { t.adCount = n; }
    double getAdds_Visibility() override { return t.adVisibility; }
    void setFaceNGmailIsLive(bool on) override { t.outside.push_back(on); }
  };
  struct Catalogue : client::NullUnlocksPort {
    std::string getAvatarFrame(const std::optional<std::string>& id) override {
      // Drops the first letter: "a3" gives "3". A missing id, an id of one character and "a26"
      // fall back to "d1", which lets a test reach the default frame through a26.
      return id && id->size() > 1 && *id != "a26" ? id->substr(1) : std::string("d1");
    }
    std::string getTitleText(const std::optional<std::string>& id) override {
      return id ? "TITLE " + *id : std::string("NO TITLE");
    }
  };
  struct Platform : client::NullPlatformPort {
    ResultsTest& t;
    explicit Platform(ResultsTest& owner) : t(owner) {}
    bool isSimulator() override { return t.simulator; }
  };
  struct Ads : client::NullResultsAds {
    ResultsTest& t;
    explicit Ads(ResultsTest& owner) : t(owner) {}
    void showInterstitial(std::function<void()> done, std::function<void()> failed) override {
      // Neither outcome is run here. The test plays the ad's end by calling done or failed on the
      // recorded entry.
      t.ads.push_back({std::move(done), std::move(failed)});
    }
  };
  struct Screens : client::NullResultsScreens {
    ResultsTest& t;
    explicit Screens(ResultsTest& owner) : t(owner) {}
    std::shared_ptr<ResultsGame> game() override {
      // The pointer refers to the fixture's member without owning it, so releasing it deletes
      // nothing. It has no use count either: a weak_ptr made from it is expired at once, so such a
      // holder would not find the game.
      return t.gameLive ? std::shared_ptr<ResultsGame>(std::shared_ptr<ResultsGame>(), &t.game)
                        : nullptr;
    }
    void gotoScene(const std::string& key, const std::string& effect, double time,
                   const json& params) override {
      t.scenes.push_back({{"key", key}, {"effect", effect}, {"time", time}, {"params", params}});
    }
    void showSwapWord() override { ++t.swapWordShown; }
    void loginPrompt(const std::shared_ptr<engine::display::Group>&,
                     const std::string& msg) override {
      t.prompts.push_back(msg);
    }
  };
  // Overriding one createPopUp hides its overloads from the base class; the using line makes them
  // visible again.
  struct Dialogs : client::NullDialogPort {
    using client::NullDialogPort::createPopUp;
    ResultsTest& t;
    explicit Dialogs(ResultsTest& owner) : t(owner) {}
    void createPopUp(const std::string&, const client::popUpOptions& o) override {
      // The two handlers are copied into the record, since the options are only borrowed for this
      // call and the test answers the dialog later. A dialog without a message is stored with an
      // empty text.
      t.dialogs.push_back(
          {o.text("msg").value_or(""), [yes = o.yesFun] { yes(); }, [no = o.noFun] { no(); }});
    }
  };
  struct Chance : client::NullRandomClock {
    ResultsTest& t;
    explicit Chance(ResultsTest& owner) : t(owner) {}
    // The requested range is ignored, so a test must set pick to a value that is valid for the
    // choice at hand.
    int random(int, int) override { return t.pick; }
  };

  ResultsTest() {
    // The clock moves before the ports are replaced, so anything due in these 100 ms does not
    // reach the recorders.
    driver.advance(100);
    auto& h = client::resultsHost();
    h.art = std::make_shared<Art>(*this);
    h.sound = std::make_shared<Sound>(*this);
    h.spinner = std::make_shared<Spinner>(*this);
    h.server = std::make_shared<Server>(*this);
    h.data = std::make_shared<Data>(*this);
    h.profile = std::make_shared<Profile>(*this);
    h.unlocks = std::make_shared<Catalogue>();
    h.ads = std::make_shared<Ads>(*this);
    h.platform = std::make_shared<Platform>(*this);
    h.screens = std::make_shared<Screens>(*this);
    h.dialogs = std::make_shared<Dialogs>(*this);
    h.chance = std::make_shared<Chance>(*this);
  }

  // Returns copies in sending order. A test can go on using them after calling a reply that sends
  // more, which may move the elements of sent itself.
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
    // An empty name is replaced by one made from the uid: entry("P2", 10) shows as "name P2".
    e["nametoview"] = name.empty() ? "name " + uid : name;
    return e;
  }

  using ResultsHost = client::ResultsHost;
  std::string me = "P1";
  // Clearing this makes even P ids show as "Guest".
  std::optional<std::string> userName = "Me";
  json friendsStore = json::object();
  double trophies = 40, coins = 300;
  bool removeAds = false, simulator = false;
  double adCount = 5, adVisibility = 1;
  int pick = 0;
  int spinners = 0;
  int swapWordShown = 0;
  // Set to false, this makes the screens port answer with no game, as when results are shown after
  // the game has gone.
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
