// The progress-conflict dialog against the stand-in server over loopback: a guest at level 7
// links a Google account that only reached level 3, then keeps one of the two progresses. The
// Google sign-in is a scripted handler in place of the app's own.
#include <engine/input/Input.hpp>
#include <engine/input/TextField.hpp>

#include "app_flow_fixture.hpp"
#include "pictorio_server/DataHandlerAccounts.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/class/dbDealer.hpp"

namespace {

using client::loginClass;
using client::loginClassModule;
using nlohmann::json;
namespace ed = engine::display;

constexpr const char* kCopy = "connector.dataBaseHandler.updateCurrentProgress";
constexpr const char* kUpdateUid = "connector.entryHandler.updateUID";
constexpr const char* kDetails = "connector.dataBaseHandler.fetchDetailsNeedAtStart";

std::shared_ptr<ed::DisplayObject> named(const ed::DisplayObject& o, const std::string& name) {
  if (o.name() == name) return const_cast<ed::DisplayObject&>(o).shared_from_this();
  if (auto* g = dynamic_cast<const ed::Group*>(&o)) {
    for (const auto& c : g->children()) {
      if (auto found = named(*c, name)) return found;
    }
  }
  return nullptr;
}

class ConflictFlow : public appflow::AppFlowTest {
 protected:
  ConflictFlow() : AppFlowTest("conflict-flow") {}
  void TearDown() override {
    popup.reset();
    AppFlowTest::TearDown();
  }

  dbDealer& db() { return client::require<dbDealer>(); }
  // The level the server gives the stored account for the stored key (the level map's source).
  json levelOfStoredAccount() {
    json reply;
    db().getLevelDetails(nullptr, [&](const json& r) { reply = r; });
    EXPECT_TRUE(pump([&] { return !reply.is_null(); }));
    return reply.value("level", json());
  }

  // A guest at level 7 on the main menu and a Google account at level 3 on the server, whose
  // link reply shows the lower level. Through the link panel, or opened as its flow opens it.
  loginClass& openConflict(bool throughThePanel = false) {
    appflow::Launch how;
    how.overrides = [this](client::ModuleLoader& modules) {
      modules.override("scripts/authentication/GoogleHandler", [this] { return google; });
    };
    launch(how);
    profile().setLevel(7);
    server->call([&](pictorio::server::State& s) {
      pictorio::server::data_handler::Context ctx{s.data, "", nullptr};
      const json known = pictorio::server::data_handler::handle(
          "connector.dataBaseHandler.googleLogin", {{"code", "linked:0"}}, ctx);
      linked = known.value("uid", "");
      linkedKey = known.value("sK", "");
      json& a = s.data["accounts"];
      a[linked]["username"] = "Linked";
      a[linked]["profile"]["nametoview"] = "Linked";
      a[linked]["profile"]["level"] = 3;
      a[guest]["profile"]["level"] = 7;
      a[guest]["profile"]["coins"] = 4321;
    });
    EXPECT_EQ(linked.rfind('P', 0), 0u) << linked;
    EXPECT_NE(linkedKey, guestKey);

    auto* module = dynamic_cast<loginClassModule*>(client::config->ui.find("LOGIN_CLASS"));
    EXPECT_TRUE(module);
    client::LoginCreateOptions o;
    o.callingFrom = "endGameCalss";
    module->create(o);
    // Held for the whole test, so a popup torn down meanwhile can still be asked.
    popup = loginClassModule::getInstance();
    EXPECT_TRUE(popup);
    if (throughThePanel) {
      popup->loginPageFromEndGame(json::object());
      auto button = loginClass::googleLinkButton();
      EXPECT_TRUE(button && driver->tap(*button));
      driver->step();
      EXPECT_EQ(google->asked.size(), 1u);
      if (!google->asked.empty()) google->asked.back().cb(json{{"code", "linked:1"}});
      EXPECT_TRUE(pump([&] { return popup->loadPreviousGrp.exists(); }));
    } else {
      popup->removeLogin();
      popup->loadPreviousLevel(
          {{"uid", linked}, {"sK", linkedKey}, {"previousLevel", 3}, {"currentLevel", 7}});
    }
    return *popup;
  }
  bool press(const engine::display::Ref<ed::Group>& where, const std::string& name) {
    auto g = where.lock();
    auto b = g ? named(*g, name) : nullptr;
    if (!b) return false;
    const bool hit = driver->tap(*b);
    driver->step();
    return hit;
  }
  // The popup went on to the main menu as the linked account. The server's answers are waited
  // for with the clock still, so the copy and switch time-outs cannot overtake them.
  bool switched() {
    if (!pumpStill([&] { return profile().getUserID() == linked; })) return false;
    return pump([&] {
      return !loginClassModule::getInstance() && profile().getUserID() == linked &&
             client::currentSceneKey() == "MAINMENU_SCENE";
    });
  }
  void expectStillGuest() {
    EXPECT_EQ(profile().getUserID(), guest);
    EXPECT_EQ(profile().getsecretKey(), guestKey);
    EXPECT_TRUE(sent(kUpdateUid).size() <= 1u);  // the guest's own, at start-up
  }
  void expectNoKeyPrinted() {
    for (const auto& key : {guestKey, linkedKey}) {
      ASSERT_FALSE(key.empty());
      EXPECT_FALSE(rt().console().contains(key));
    }
  }

  std::shared_ptr<loginClass> popup;
  std::shared_ptr<appflow::HandSignIn> google = std::make_shared<appflow::HandSignIn>();
  std::string linked, linkedKey;
};

TEST_F(ConflictFlow, LoadNewPutsTheGuestsProgressOnTheLinkedAccountAndPlaysAsIt) {
  auto& p = openConflict(true);
  ASSERT_TRUE(driver->findText(" lvl 3 ") && driver->findText(" lvl 7"));
  ASSERT_TRUE(press(p.loadPreviousGrp, "loadnewup"));
  ASSERT_TRUE(switched());
  auto copy = sent(kCopy);
  ASSERT_EQ(copy.size(), 1u);
  EXPECT_EQ(copy[0], (json{{"uid", linked}, {"guid", guest}, {"sK", guestKey}}));
  EXPECT_EQ(sent(kUpdateUid).back()["newUID"], linked);
  // Stored: the linked account's own key, not the one the copy was sent with.
  EXPECT_EQ(profile().getsecretKey(), linkedKey);
  auto details = sent(kDetails);
  EXPECT_EQ(details.back()["uid"], linked);
  EXPECT_EQ(details.back()["sK"], linkedKey);
  // The fetched details are the copied progress under the linked account's name.
  EXPECT_EQ(profile().getCoinsCount(), 4321);
  EXPECT_EQ(levelOfStoredAccount(), 7);
  EXPECT_EQ(profile().getUserName(), "Linked");
  expectNoKeyPrinted();
}

TEST_F(ConflictFlow, ACopyRefusedOrNeverAnsweredKeepsTheDialogAndTheGuest) {
  auto& p = openConflict();
  // The server refuses: its account is gone from under the copy.
  const auto original = server->routes().find(kCopy);
  ASSERT_TRUE(original);
  server->routes().add(kCopy, [](pictorio::server::Request&) -> std::optional<json> {
    return json{{"error", "busy"}};
  });
  ASSERT_TRUE(press(p.loadPreviousGrp, "loadnewup"));
  ASSERT_TRUE(pumpStill([&] { return p.conflictMessage() != nullptr; }));
  EXPECT_EQ(p.conflictMessage()->text(), loginClass::kCopyFailed);
  EXPECT_TRUE(p.loadPreviousGrp.exists());
  EXPECT_FALSE(p._spinnerObj);
  expectStillGuest();

  // The server never answers: the same after the time-out.
  server->routes().add(kCopy, original);
  server->setDelay(kCopy, -1);
  ASSERT_TRUE(press(p.loadPreviousGrp, "loadnewup"));
  ASSERT_TRUE(pumpStill([&] { return sent(kCopy).size() == 2; }));
  EXPECT_FALSE(p.conflictMessage());
  driver->advance(loginClass::kProgressCopyTimeoutMs + 100);
  ASSERT_TRUE(p.conflictMessage());
  EXPECT_EQ(p.conflictMessage()->text(), loginClass::kCopyFailed);
  EXPECT_FALSE(p._spinnerObj);
  expectStillGuest();

  // Once the server answers again the player gets through.
  server->setDelay(kCopy, 0);
  ASSERT_TRUE(press(p.loadPreviousGrp, "loadnewup"));
  ASSERT_TRUE(switched());
  EXPECT_EQ(profile().getCoinsCount(), 4321);
  expectNoKeyPrinted();
}

TEST_F(ConflictFlow, LoadOldPlaysAsTheLinkedAccountWithItsOwnProgress) {
  auto& p = openConflict();
  ASSERT_TRUE(press(p.loadPreviousGrp, "loadoldup"));
  ASSERT_TRUE(p.confirmField());
  ASSERT_TRUE(driver->tap(*p.confirmField()->view()));
  driver->step();
  driver->input().queueText("Confirm");
  driver->step();
  ASSERT_TRUE(press(p._loginPopOneGrp, "okayup"));
  ASSERT_TRUE(switched());
  EXPECT_TRUE(sent(kCopy).empty());
  EXPECT_EQ(profile().getsecretKey(), linkedKey);
  // The linked account's own progress, not the guest's 4321 coins and level 7.
  EXPECT_EQ(profile().getUserName(), "Linked");
  EXPECT_EQ(profile().getCoinsCount(), 1000);
  EXPECT_EQ(levelOfStoredAccount(), 3);
  expectNoKeyPrinted();
}

}  // namespace
