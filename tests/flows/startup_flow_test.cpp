// The whole app from launch to the main-menu scene against the stand-in server (game link and
// start-up files) over loopback sockets.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <engine/core/Runtime.hpp>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <testing/Driver.hpp>
#include <thread>

#include "AppEntry.hpp"
#include "CustomConfig.hpp"
#include "Globals.hpp"
#include "pictorio_server/Server.hpp"
#include "pictorio_server/StorageServer.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/SceneModule.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/popupuiClass.hpp"
#include "scripts/network/PomeloNetworker.hpp"
#include "scripts/network/pomelo_client_class.hpp"
#include "scripts/scenes/LoadingScene.hpp"
#include "scripts/scenes/MainmenuScene.hpp"
#include "scripts/scenes/ScenePorts.hpp"
#include "support/LoopbackPeers.hpp"
#include "support/TempDir.hpp"

namespace {

using nlohmann::json;
using pictorio::server::Received;
using pictorio::server::Server;
using pictorio::server::StorageServer;

constexpr const char* kEntry = "connector.entryHandler.entry";
constexpr const char* kGuest = "connector.dataBaseHandler.createNewGuestUser";
constexpr const char* kUpdateUid = "connector.entryHandler.updateUID";
constexpr const char* kDetails = "connector.dataBaseHandler.fetchDetailsNeedAtStart";
// Names the folder on the storage host that the start-up files live under, so a file set here as
// maintenance.txt is requested as /pct2-production/maintenance.txt.
constexpr const char* kProd = "pct2-production";

// Fixture in which the data directory and both servers outlive the app. Calling launch() again in
// one test therefore acts as closing the app and starting it once more over the same stored
// profile, while the servers keep what they have recorded until it is cleared.
class StartupFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The app's own sources: the profile store and the version code.
    pomelo_client_class::setSources({});
    // Both servers must be running before launch(), which reads their port and address to build
    // the app's settings.
    server = std::make_unique<Server>();
    server->start();
    storage.start();
  }
  // The app goes first, so no client is left running against servers that are being stopped.
  void TearDown() override {
    driver.reset();
    server->stop();
    storage.stop();
  }

  // Starts the app, closing an earlier one first so that two runtimes never share the data
  // directory. beforeStart runs when the new runtime exists but its entry module has not run yet,
  // which is the moment to replace a service or module the start-up will look up.
  void launch(const std::function<void()>& beforeStart = nullptr) {
    driver.reset();
    engine::RuntimeOptions o = engine::test::Driver::defaultOptions();
    o.dataDir = data.path();
    // A test redirects the app by setting gamePort or storageUrl before launch(); 0 and the empty
    // string mean the fixture's own servers.
    o.settings = {{"server", "127.0.0.1:" + std::to_string(gamePort ? gamePort : server->port())},
                  {"storageUrl", storageUrl.empty() ? storage.url() : storageUrl}};
    driver = std::make_unique<engine::test::Driver>(o);
    rt().console().setSink([](const std::string&) {});
    if (beforeStart) beforeStart();
    client::runEntryModule(rt());
    // Client time, in milliseconds: two virtual seconds pass at once, so a test that goes on to
    // advance the clock counts from there.
    driver->advance(2000);
    driver->step();
    driver->step();
  }
  engine::Runtime& rt() { return driver->runtime(); }
  client::AppState& state() { return rt().service<client::AppState>(); }
  std::string scene() { return client::currentSceneKey(); }
  // Returns false when realMs of wall time run out first, so callers assert on it and print
  // status() to show where the start-up stopped.
  bool reach(const std::string& key, double realMs = 8000) {
    return testsupport::pumpUntil(
        rt(), [&] { return scene() == key; }, realMs);
  }
  // The virtual clock kept in step with the wall clock, for tests whose stand-in delays are in
  // real time: the client's time-outs then never outrun them.
  bool pumpPaced(const std::function<bool()>& done, double realMs = 15000) {
    using Clock = std::chrono::steady_clock;
    // begin stays fixed for the overall limit, while last moves on each pass to measure the slice
    // of time to hand to the client.
    const auto begin = Clock::now();
    auto last = begin;
    while (!done()) {
      const auto now = Clock::now();
      if (now - begin > std::chrono::duration<double, std::milli>(realMs)) return false;
      driver->advance(std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  bool reachPaced(const std::string& key, double realMs = 15000) {
    return pumpPaced([&] { return scene() == key; }, realMs);
  }
  bool pump(const std::function<bool()>& done, double realMs = 8000) {
    return testsupport::pumpUntil(rt(), done, realMs);
  }
  // Gives an empty string once the loading scene is gone or while it has no status text, so it can
  // be called at any point, failure messages included.
  std::string status() {
    auto* s = client::LoadingScene::live();
    auto t = s ? s->statusText() : nullptr;
    return t ? t->text() : std::string();
  }
  ProfileManager& profile() { return client::require<ProfileManager>(); }
  // Copies the recorded requests in order of arrival. Entries with an empty route are dropped, so
  // link traffic does not shift the indices; an empty argument selects all routes.
  std::vector<Received> sent(const std::string& route = "") {
    std::vector<Received> out;
    for (auto& r : server->received()) {
      if (!r.route.empty() && (route.empty() || r.route == route)) out.push_back(r);
    }
    return out;
  }
  bool textShown(const std::string& t) {
    auto x = driver->findText(t);
    return x && x->exists();
  }

  // Declared ahead of the driver, hence destroyed after it: the directory is still there when the
  // app closes.
  testsupport::TempDir data{"startup-flow"};
  std::unique_ptr<Server> server;
  StorageServer storage;
  int gamePort = 0;
  std::string storageUrl;
  std::unique_ptr<engine::test::Driver> driver;
};

TEST_F(StartupFlow, NewPlayerIsAGuestThenComesBackWithTheStoredProfile) {
  launch();
  ASSERT_TRUE(reach("MAINMENU_SCENE")) << status();
  // The requests in order, with their bodies.
  std::vector<std::string> routes;
  for (auto& r : sent())
    routes.push_back(r.route);
  // Must be an assertion that stops the test, because the next check takes begin() + 4, which is
  // out of range for a shorter list.
  ASSERT_GE(routes.size(), 4u);
  // Compares the first four alone; requests the client sends after them do not matter here.
  EXPECT_EQ(std::vector<std::string>(routes.begin(), routes.begin() + 4),
            (std::vector<std::string>{kEntry, kGuest, kUpdateUid, kDetails}));
  auto entry = sent(kEntry)[0].body;
  // Before an account exists the client enters under a temporary id, a t and four digits such as
  // t0427.
  EXPECT_TRUE(std::regex_match(entry.value("uid", ""), std::regex("t[0-9]{4}"))) << entry;
  EXPECT_EQ(entry["VCode"], 1023);
  EXPECT_EQ(sent(kGuest)[0].body, (json{{"data", {{"platform", "android"}}}}));
  const std::string guest = profile().getUserID().value_or("");
  // rfind with position 0 can match at the first character alone, so this is a starts-with test: a
  // guest's id begins with G.
  ASSERT_EQ(guest.rfind('G', 0), 0u) << guest;
  // The new account's id replaces the temporary one on the open link, and the later details
  // request already carries it.
  EXPECT_EQ(sent(kUpdateUid)[0].body, (json{{"newUID", guest}, {"VCode", 1023}}));
  const auto details = sent(kDetails)[0].body;
  EXPECT_EQ(details["uid"], guest);
  EXPECT_TRUE(details.contains("sK"));
  auto files = storage.requested();
  // Sorted so the check does not depend on the order in which the files were asked for.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"/pct2-production/andriod_priceList.txt",
                                             "/pct2-production/dontdelete.txt",
                                             "/pct2-production/maintenance.txt"}));
  {
    testsupport::TempDir shots("startup-flow-shot");
    ASSERT_TRUE(driver->screenshot(shots / "menu.png"));
  }

  // Second launch: the stored guest, no new account.
  server->clearReceived();
  // With the record cleared, index 0 below means the second launch's first request. The entry now
  // carries the guest id read from the data directory, and no account is created.
  launch();
  ASSERT_TRUE(reach("MAINMENU_SCENE")) << status();
  EXPECT_EQ(profile().getUserID(), guest);
  EXPECT_EQ(sent(kEntry)[0].body["uid"], guest);
  EXPECT_TRUE(sent(kGuest).empty());
  EXPECT_EQ(sent(kDetails).size(), 1u);
}

TEST_F(StartupFlow, LinkedPlayerWithoutANameReachesTheUserNameStep) {
  struct Login : client::ScreenModule, client::LoginClassModule {
    struct Screen : client::LoginClassScreen {
      // Points into the Login object that made the screen, so that object must outlive it; the
      // test's own shared pointer sees to that.
      json* chosen;
      void chooseUserName(const json& p) override { *chosen = p; }
    };
    std::shared_ptr<client::LoginClassScreen> create(const client::LoginCreateOptions& o) override {
      callingFrom = o.callingFrom;
      auto s = std::make_shared<Screen>();
      s->chosen = &chosen;
      return s;
    }
    std::string callingFrom;
    json chosen;
  };
  auto login = std::make_shared<Login>();
  // The override has to be in place before the entry module runs, hence the beforeStart hook. The
  // lambda returns the same instance each time, so the test can read what was recorded.
  launch([&] { state().modules.override("scripts/class/loginClass", [login] { return login; }); });
  profile().setUserID("P900");
  // The json starts as null and is filled by chooseUserName, so a value that is not null means the
  // step was reached.
  ASSERT_TRUE(pump([&] { return !login->chosen.is_null(); })) << status();
  EXPECT_EQ(login->callingFrom, "loadingScn");
  EXPECT_EQ(login->chosen, (json{{"uid", "P900"}}));
  EXPECT_EQ(status(), "Connected");
  EXPECT_TRUE(sent(kDetails).empty());
  EXPECT_EQ(scene(), "LOADING_SCENE");
}

TEST_F(StartupFlow, StorageHostDownKeepsCheckingWithoutPilingUpRetries) {
  testsupport::BlackHole hole;
  storageUrl = "http://127.0.0.1:" + std::to_string(hole.port());
  launch();
  driver->advance(2100);
  EXPECT_EQ(status(), "Checking internet connection...");
  // Counted once the checking state is reached. If each retry left a timer behind, a minute of
  // client time would make the number climb; at most one more is allowed for a retry that happens
  // to be pending.
  const std::size_t timers = rt().timers().size();
  driver->advance(60000);
  EXPECT_EQ(status(), "Checking internet connection...");
  EXPECT_LE(rt().timers().size(), timers + 1);
  // The game link's entry request is held back as long as the storage check has not succeeded.
  EXPECT_TRUE(sent(kEntry).empty());
  EXPECT_EQ(scene(), "LOADING_SCENE");
}

TEST_F(StartupFlow, GameServerDownThenUp) {
  // The app is launched towards a port where nothing listens, and a second server later opens on
  // that same port, so the client has to recover by its own retries.
  gamePort = testsupport::refusedPort();
  launch();
  ASSERT_TRUE(pump([&] {
    return status() == "Checking internet connection..." || status() == "connecting to server!";
  })) << status();
  EXPECT_NE(scene(), "MAINMENU_SCENE");
  pictorio::server::ServerOptions o;
  o.port = static_cast<std::uint16_t>(gamePort);
  Server late(o);
  // Listening is checked separately, so a port taken in the meantime fails here and not as an
  // unexplained time-out below.
  ASSERT_TRUE(late.listen());
  late.start();
  ASSERT_TRUE(reach("MAINMENU_SCENE", 15000)) << status();
  late.stop();
}

TEST_F(StartupFlow, MandatoryUpdateShowsOnlyTheUpdateDialog) {
  // verCode 1024 is one above the 1023 the client reports, and criticalUpdate is the string
  // "true", not a boolean; together they make the update mandatory.
  storage.setFile(kProd, "maintenance.txt",
                  R"({"mMode":"false","verCode":1024,"criticalUpdate":"true"})");
  launch();
  ASSERT_TRUE(reach("MAINMENU_SCENE", 15000)) << status();
  EXPECT_TRUE(client::mandateUpdate);
  EXPECT_EQ(client::run().keyVerCode, 1024);
  EXPECT_TRUE(textShown("Mandatory Update"));
  EXPECT_TRUE(client::canExitApp);
}

TEST_F(StartupFlow, HostileStartupFilesAreRefusedAndThePlayerStillReachesTheMenu) {
  // One bad file on the storage host, and one in the data dir, must not brick the client.
  storage.setFile(kProd, "maintenance.txt",
                  "{\"mMode\":" + std::string(200000, '[') + std::string(200000, ']') + "}");
  launch();
  ASSERT_TRUE(reach("MAINMENU_SCENE", 15000)) << status();
  EXPECT_FALSE(client::mandateUpdate);
}

TEST_F(StartupFlow, BanNoticeOverTheMenu) {
  auto original = server->routes().find(kDetails);
  ASSERT_TRUE(original);
  server->routes().add(kDetails, [original](pictorio::server::Request& req) {
    auto reply = original(req);
    // The ban mark goes on a normal details reply alone: a missing reply, one that is not an
    // object, or one reporting sKMissMatch passes through unchanged.
    if (reply && reply->is_object() && !reply->contains("sKMissMatch")) (*reply)["isBanned"] = 1;
    return reply;
  });
  launch();
  ASSERT_TRUE(reach("MAINMENU_SCENE")) << status();
  driver->step();
  EXPECT_TRUE(textShown("Banned"));
  EXPECT_TRUE(textShown(client::MainmenuScene::kBannedText));
}

// An optional update (1030 against the client's 1023, not critical) arrives in the middle of the
// start-up. The client enters a second time and still gets to the menu.
TEST_F(StartupFlow, OptionalUpdateAfterTheEntryReplyStillReachesTheMenu) {
  // The notice leaves only once the entry request has come in, however slow the machine.
  auto entered = std::make_shared<std::atomic<bool>>(false);
  storage.setHeldFile(kProd, "maintenance.txt",
                      R"({"mMode":"false","verCode":1030,"criticalUpdate":"false"})", entered, 100);
  auto entry = server->routes().find(kEntry);
  ASSERT_TRUE(entry);
  server->routes().add(kEntry, [entry, entered](pictorio::server::Request& req) {
    auto reply = entry(req);
    *entered = true;
    return reply;
  });
  // The details reply is held for 1.5 real seconds, which is why the wait for the menu further
  // down is paced: a freely running client clock could reach its time-out before the reply comes.
  server->setDelay(kDetails, 1500);
  launch();
  ASSERT_TRUE(pump([] { return !client::optionalUpdate; })) << status();
  EXPECT_GE(sent(kEntry).size(), 1u);
  ASSERT_TRUE(reachPaced("MAINMENU_SCENE")) << status();
  EXPECT_EQ(client::run().keyVerCode, 1030);
  // Two entries but one account: the second pass reuses the guest made in the first instead of
  // creating another.
  EXPECT_EQ(sent(kGuest).size(), 1u);
  EXPECT_GE(sent(kEntry).size(), 2u);
  EXPECT_TRUE(textShown("Update Available!"));
}

// Each start-up request swallowed once by the stand-in (never answered): the time-out drops the
// link, connects again and the second try reaches the menu.
TEST_F(StartupFlow, StartUpRequestsNeverAnsweredOnceStillReachTheMenu) {
  // Both rounds share the data directory, so the second one starts with the guest stored by the
  // first.
  for (const char* route : {kEntry, kDetails}) {
    SCOPED_TRACE(route);
    auto original = server->routes().find(route);
    ASSERT_TRUE(original);
    auto swallowed = std::make_shared<std::atomic<int>>(0);
    server->routes().add(route, [original, swallowed](pictorio::server::Request& req) {
      // fetch_add gives the count before adding: the first request sees 0 and gets no reply, the
      // second sees 1 and goes to the real handler. The counter is atomic and shared because the
      // handler and the test both use it.
      if (swallowed->fetch_add(1) == 0) return std::optional<json>();
      return original(req);
    });
    server->clearReceived();
    launch();
    // Client time in step with the wall clock: no time-out overtakes a reply (or the stores'
    // writes ahead of the entry) on its way, however slow the machine; only the swallowed
    // request's time-out is brought forward.
    ASSERT_TRUE(pumpPaced([&] { return swallowed->load() >= 1; })) << status();
    // Then a frame at a time until the time-out has dropped that link and a new one speaks.
    const std::uint64_t first = sent(route).at(0).session;
    auto newLink = [&] {
      for (const auto& r : server->received())
        if (r.session != first) return true;
      return false;
    };
    // At most 3000 frames of 50 ms, or 150 seconds of client time, pass in little wall time. The
    // short sleep lets the server's side run between frames.
    for (int frame = 0; frame < 3000 && !newLink(); ++frame) {
      driver->advance(50);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(newLink()) << status();
    ASSERT_TRUE(reachPaced("MAINMENU_SCENE")) << status();
    EXPECT_GE(swallowed->load(), 2);
    // A new link starts with its own entry, so two are expected even when the details request was
    // the one swallowed.
    EXPECT_GE(sent(kEntry).size(), 2u);
    server->routes().add(route, original);
  }
}

}  // namespace
