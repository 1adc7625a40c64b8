/*
 * Scene changes are checked as one ordered list of strings: LoggingScene adds a line for each
 * phase, for destroy and for its own destructor, and a test compares the whole list. The fixture
 * registers two such scenes, a and b, on the Driver's SceneManager. A test asks for a switch or a
 * removal, which takes effect when d.step or d.advance runs the loop, then reads the list and the
 * manager's state. Clearing the list between steps keeps each comparison to one switch.
 */
#include <gtest/gtest.h>

#include <string>
#include <testing/Driver.hpp>
#include <vector>

namespace {

using namespace engine;

// Kept outside the scenes because their destructors write to it too, so it has to outlive them.
std::vector<std::string> gLog;

class LoggingScene : public scene::Scene {
 public:
  explicit LoggingScene(std::string tag) : tag_(std::move(tag)) {}
  void create(const scene::SceneEvent& e) override {
    // Logged before the hook runs, so a hook that throws still leaves its line.
    gLog.push_back(tag_ + ":create");
    params = e.params;
    box = display::newRect(view(), 100, 100, 10, 10);
    if (onCreate) onCreate(*this);
  }
  void show(const scene::SceneEvent& e) override {
    gLog.push_back(tag_ + ":show:" + scene::phaseName(e.phase));
    if (onShow) onShow(*this, e);
  }
  void hide(const scene::SceneEvent& e) override {
    gLog.push_back(tag_ + ":hide:" + scene::phaseName(e.phase));
    if (onHide) onHide(*this, e);
  }
  void destroy(const scene::SceneEvent&) override { gLog.push_back(tag_ + ":destroy"); }
  // Apart from the destroy line, this shows when the object itself is released, not just told of
  // its end.
  ~LoggingScene() override { gLog.push_back(tag_ + ":freed"); }

  std::string tag_;
  nlohmann::json params;
  std::shared_ptr<display::Rect> box;
  std::function<void(LoggingScene&)> onCreate;
  std::function<void(LoggingScene&, const scene::SceneEvent&)> onShow, onHide;
};

struct SceneTest : ::testing::Test {
  test::Driver d;
  // Bound to the driver's manager, so d must be declared first.
  scene::SceneManager& sm = d.scenes();
  std::function<void(LoggingScene&, const scene::SceneEvent&)> bHide;
  void SetUp() override {
    gLog.clear();
    sm.registerScene("a", [] { return std::make_unique<LoggingScene>("a"); });
    sm.registerScene("b", [this] {
      auto s = std::make_unique<LoggingScene>("b");
      // Copied when the factory runs: a test sets bHide before b is created, and a later change
      // reaches only a b that is created anew.
      s->onHide = bHide;
      return s;
    });
  }
};

TEST_F(SceneTest, PhasesInOrderAndSwitchesDeferredToTheEndOfThePass) {
  scene::GotoOptions o;
  o.params = {{"level", 3}};
  sm.gotoScene("a", o);
  EXPECT_TRUE(gLog.empty());  // nothing until the pass ends
  EXPECT_EQ(sm.getSceneName(), "");
  d.step();
  EXPECT_EQ(gLog, (std::vector<std::string>{"a:create", "a:show:will", "a:show:did"}));
  EXPECT_EQ(static_cast<LoggingScene*>(sm.getScene("a"))->params["level"], 3);
  EXPECT_EQ(sm.getSceneName("current"), "a");
  gLog.clear();
  sm.gotoScene("b");
  d.step();
  // The new scene is created before the old one hears of its hiding, and both "will" phases come
  // before either "did".
  EXPECT_EQ(gLog, (std::vector<std::string>{"b:create", "a:hide:will", "b:show:will", "a:hide:did",
                                            "b:show:did"}));
  EXPECT_EQ(sm.getSceneName(), "b");
  EXPECT_EQ(sm.getSceneName("previous"), "a");
  // The hidden scene keeps its view, invisible; going back shows it without a new create.
  ASSERT_NE(sm.getScene("a"), nullptr);
  EXPECT_FALSE(sm.getScene("a")->view().isVisible());
  gLog.clear();
  sm.gotoScene("a");
  d.step();
  EXPECT_EQ(gLog,
            (std::vector<std::string>{"b:hide:will", "a:show:will", "b:hide:did", "a:show:did"}));
  // An unknown name throws from the call itself, without waiting for the end of the pass.
  EXPECT_THROW(sm.gotoScene("nowhere"), std::invalid_argument);
}

TEST_F(SceneTest, FadeTakesItsTimeAndBlocksTouches) {
  sm.gotoScene("a");
  d.step();
  gLog.clear();
  scene::GotoOptions o;
  o.effect = "fade";
  o.time = 400;
  sm.gotoScene("b", o);
  d.step();
  // Both "did" phases are held back until the fade is over.
  EXPECT_EQ(gLog, (std::vector<std::string>{"b:create", "a:hide:will", "b:show:will"}));
  EXPECT_TRUE(sm.transitioning());
  EXPECT_TRUE(d.input().touchBlocked());
  d.advance(150);
  // At about 150 of 400 ms the old scene is more than half gone while the new one is still at 0:
  // one fades out before the other fades in. Another 300 ms passes the end.
  EXPECT_LT(sm.getScene("a")->view().alpha(), 0.5);
  EXPECT_EQ(sm.getScene("b")->view().alpha(), 0);
  d.advance(300);
  EXPECT_EQ(gLog.back(), "b:show:did");
  EXPECT_EQ(sm.getScene("b")->view().alpha(), 1);
  EXPECT_FALSE(sm.transitioning());
  EXPECT_FALSE(d.input().touchBlocked());
  // A switch asked for during a fade runs after it.
  sm.gotoScene("a", o);
  d.step();
  sm.gotoScene("b");
  d.advance(100);
  // The incoming scene already counts as the current one while its fade runs.
  EXPECT_EQ(sm.getSceneName(), "a");
  d.advance(400);
  EXPECT_EQ(sm.getSceneName(), "b");
}

TEST_F(SceneTest, RemoveSceneDuringItsOwnHideAndRemoveHidden) {
  // b removes itself while it is being hidden: the common way out of a scene.
  bHide = [this](LoggingScene& s, const scene::SceneEvent& e) {
    // The removal is asked for during b's last hide phase, yet the list below has b:destroy after
    // a:show:did: the switch finishes first.
    if (e.phase == scene::Phase::Did) sm.removeScene(s.sceneName());
  };
  sm.gotoScene("b");
  d.step();
  // A weak pointer watches the box without keeping it alive, so it can show that removing the
  // scene freed its display objects.
  std::weak_ptr<display::Rect> box = static_cast<LoggingScene*>(sm.getScene("b"))->box;
  gLog.clear();
  sm.gotoScene("a");
  d.step();
  EXPECT_EQ(gLog, (std::vector<std::string>{"a:create", "b:hide:will", "a:show:will", "b:hide:did",
                                            "a:show:did", "b:destroy", "b:freed"}));
  EXPECT_EQ(sm.getScene("b"), nullptr);
  d.step();
  EXPECT_TRUE(box.expired());
  // removeHidden keeps the current scene only; removing the current one leaves none.
  bHide = nullptr;
  sm.gotoScene("b");
  d.step();
  sm.removeHidden();
  d.step();
  EXPECT_EQ(sm.getScene("a"), nullptr);
  ASSERT_NE(sm.getScene("b"), nullptr);
  gLog.clear();
  // Both requests fall in one pass and run in the order made. The current scene goes without hide
  // phases, and a is created again because removeHidden had dropped it.
  sm.removeScene("b");
  sm.gotoScene("a");
  d.step();
  EXPECT_EQ(gLog, (std::vector<std::string>{"b:destroy", "b:freed", "a:create", "a:show:will",
                                            "a:show:did"}));
  EXPECT_EQ(sm.getSceneName(), "a");
}

TEST_F(SceneTest, RemovingAFadingSceneEndsTheFade) {
  sm.gotoScene("a");
  d.step();
  scene::GotoOptions o;
  o.effect = "fade";
  o.time = 1000;
  sm.gotoScene("b", o);
  d.step();
  // One step after the removal, far short of the 1000 ms, the transition and the touch block must
  // both be gone; otherwise input would stay dead. Going to b again then works.
  sm.removeScene("b");
  d.step();
  EXPECT_FALSE(sm.transitioning());
  EXPECT_FALSE(d.input().touchBlocked());
  sm.gotoScene("b");
  d.step();
  EXPECT_EQ(sm.getSceneName(), "b");
}

TEST_F(SceneTest, ErrorsInPhasesAreReportedAndTheSceneStillShows) {
  std::vector<std::string> errors;
  d.runtime().setUnhandledErrorListener([&](const ErrorEvent& e) {
    errors.push_back(e.errorMessage);
    return true;
  });
  sm.registerScene("bad", [] {
    auto s = std::make_unique<LoggingScene>("bad");
    // The throw leaves create after the box is made. The error reaches the listener once, and the
    // switch still completes.
    s->onCreate = [](LoggingScene&) { throw std::runtime_error("create failed"); };
    return s;
  });
  sm.gotoScene("bad");
  d.step();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "create failed");
  EXPECT_EQ(sm.getSceneName(), "bad");
}

TEST_F(SceneTest, OverlayObjectsSurviveSceneChangesAndDrawAbove) {
  sm.gotoScene("a");
  d.step();
  // The overlay lies outside any scene's view, so neither the switch nor removeHidden takes the
  // spinner along. It is centred on the same point as the scene's box, so the pixel tells which
  // one is on top.
  auto spinner = display::newRect(d.display().overlay(), 100, 100, 40, 40);
  spinner->setFillColor(0, 1, 0);
  sm.gotoScene("b");
  d.step();
  sm.removeHidden();
  d.step();
  EXPECT_TRUE(spinner->exists());
  EXPECT_EQ(d.pixel(100, 100), 0xFF00FF00u);  // above b's white box at the same place
}

}  // namespace
