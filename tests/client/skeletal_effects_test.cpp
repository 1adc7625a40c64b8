/*
 * Plays skeletal effects on a simulated clock and checks what exists just before and just after
 * each timed step. The first tests drive spineCustomLib directly: create it, call updateWorld,
 * start an animation, then end it with destroySpine or by removing its parent. The parser test
 * feeds strings to the atlas and skeleton readers and needs no asset files. The later tests create
 * button, heart, level-up and word effects that remove themselves. Time moves through driver.step
 * and driver.advance, so a check depends on the sum of all advances before it.
 */
#include <cmath>
#include <engine/display/Display.hpp>
#include <engine/skeleton/Skeleton.hpp>

#include "assets_fixture.hpp"
#include "scripts/class/anim/buttonEffectAnim.hpp"
#include "scripts/class/anim/heartFill.hpp"
#include "scripts/class/anim/levelup.hpp"
#include "scripts/class/anim/titleAnim.hpp"
#include "scripts/class/anim/wordGuess.hpp"
#include "scripts/class/spineCustomLib.hpp"

namespace {

namespace display = engine::display;
using assets_test::AssetsTest;
using client::spineCustomLib;

class Skeletal : public AssetsTest {
 protected:
  // Effects are made in a running app: the first update then finishes the lead-in at once.
  Skeletal() { driver.advance(60000); }
  // extra is merged over the name and path, so it can override them. The object check matters: a
  // caller that passes {} hands over a null json, and update throws on anything but an object.
  std::shared_ptr<spineCustomLib> make(const std::string& name, const std::string& folder,
                                       nlohmann::json extra = nlohmann::json::object(),
                                       std::shared_ptr<display::Group> parent = nullptr) {
    nlohmann::json p{{"name", name}, {"filePath", "images/spine_assets/" + folder + "/"}};
    if (extra.is_object()) p.update(extra);
    return spineCustomLib::create(p, std::move(parent));
  }
  // Returns a plain pointer into the animation state. Starting another animation can change the
  // current entry, so the tests ask again and do not keep it.
  const engine::skeleton::TrackEntry* track(const std::shared_ptr<spineCustomLib>& s) {
    return s->var.state->current();
  }
};

TEST_F(Skeletal, FirstUpdateCatchesUpWithTheAppsRunningTime) {
  auto s = make("heartfill", "heartFill");
  int idleDone = 0;
  s->updateWorld();
  // The callback starts the next animation from inside the first one's completion. With 60 s of
  // app time behind it, one frame is enough to finish idle, yet the leftover time must not run
  // into heartfill.
  s->playAnimation({"idle", false, [&] {
                      ++idleDone;
                      s->playAnimation({"heartfill", false, {}});
                    }});
  driver.step();
  EXPECT_EQ(idleDone, 1);
  ASSERT_TRUE(track(s));
  EXPECT_EQ(track(s)->animation->name, "heartfill");
  EXPECT_EQ(track(s)->time, 0);  // starts from its beginning on the following frames
  driver.step();
  // One driver step is a thirtieth of a second, so heartfill has moved by exactly one frame.
  EXPECT_NEAR(track(s)->time, 1.0 / 30, 1e-6);
  s->destroySpine();
}

TEST_F(Skeletal, SpeedDividesElapsedTime) {
  auto s = make("buttoneffect", "buttonEffect", {{"speed", 1.5}});
  s->updateWorld();
  driver.step();  // the catch-up frame
  int done = 0;
  s->playAnimation({"buttoneffect", false, [&] { ++done; }});  // 0.8 s authored
  // At speed 1.5 the 0.8 s become 1.2 s. The checks at 1150 ms and 1250 ms sit on either side of
  // that.
  driver.advance(1150);
  EXPECT_EQ(done, 0);
  driver.advance(100);
  EXPECT_EQ(done, 1);
  driver.advance(1000);
  EXPECT_EQ(done, 1);  // a non-looping animation completes once
  s->destroySpine();
}

TEST_F(Skeletal, LoopsCompleteEveryLoopAndListenersStayUntilReplaced) {
  auto s = make("spinner", "progress_circle");
  s->updateWorld();
  driver.step();
  int loops = 0;
  s->playAnimation({"progress2", true, [&] { ++loops; }});  // 1 s loop
  driver.advance(3050);
  EXPECT_EQ(loops, 3);
  // An empty callback does not clear the old one, so the count goes on from 3 to 4 after another
  // 1050 ms.
  s->playAnimation({"progress2", true, {}});  // keeps the listener
  driver.advance(1050);
  EXPECT_EQ(loops, 4);
  EXPECT_THROW(s->playAnimation({"nope", false, {}}), engine::skeleton::SkeletonError);
  s->destroySpine();
  s->destroySpine();
}

TEST_F(Skeletal, RemovedParentStopsTheUpdatesOnTheNextFrame) {
  auto screen = display::newGroup();
  auto s = make("spinner", "progress_circle", {}, screen);
  s->updateWorld();
  s->playAnimation({"progress2", true, {}});
  driver.step();
  EXPECT_NE(s->group, nullptr);
  // Removing the parent does not clear the effect at once. Its own update notices on the next
  // frame and lets go of the group, which is why a step is needed before the check.
  screen->removeSelf();
  driver.step();
  EXPECT_EQ(s->group, nullptr);
  driver.advance(500);  // nothing more happens, nothing breaks
}

TEST_F(Skeletal, FlipsAndLoadErrors) {
  auto upright = make("yourturn", "yourTurn");
  auto flipped = make("yourturn", "yourTurn", {{"flipy", false}});
  auto mirrored = make("yourturn", "yourTurn", {{"flipx", true}});
  EXPECT_TRUE(upright->var.skeleton->flipY());
  EXPECT_FALSE(upright->var.skeleton->flipX());
  EXPECT_FALSE(flipped->var.skeleton->flipY());
  EXPECT_TRUE(mirrored->var.skeleton->flipX());
  // A mirrored image has a negative determinant; upright it reads unturned.
  auto imageOf = [](const std::shared_ptr<spineCustomLib>& s) {
    s->var.skeleton->updateWorldTransform();
    auto slot = std::dynamic_pointer_cast<display::Group>(s->getGroup()->child(0));
    return slot->child(0);
  };
  auto up = imageOf(upright);
  // The sign of the product of both scales tells whether the image is mirrored: one negative
  // factor mirrors it, two give a half turn.
  EXPECT_GT(up->xScale() * up->yScale(), 0);
  EXPECT_NEAR(std::fmod(up->rotation() + 360, 360), 0, 1e-9);
  EXPECT_LT(imageOf(flipped)->xScale() * imageOf(flipped)->yScale(), 0);
  EXPECT_LT(imageOf(mirrored)->xScale() * imageOf(mirrored)->yScale(), 0);
  mirrored->destroySpine();
  EXPECT_THROW(make("missing", "yourTurn"), engine::skeleton::SkeletonError);
  EXPECT_THROW(make("yourturn", "yourTurn", {{"skin", "nope"}}), engine::skeleton::SkeletonError);
  auto chest = make("Treasure", "treasure/anim", {{"skin", "treasurebox_2"}});
  EXPECT_EQ(chest->var.skeleton->skin(), "treasurebox_2");
  upright->destroySpine();
  flipped->destroySpine();
  chest->destroySpine();
}

TEST_F(Skeletal, MalformedFilesAreErrorsNotCrashes) {
  namespace sk = engine::skeleton;
  // Ignores its arguments and returns an empty sheet, so parsing can be tested without image
  // files.
  auto loader = [](const std::string&, std::vector<display::SheetFrame>) {
    return std::make_shared<display::ImageSheet>(nullptr, std::vector<display::SheetFrame>{});
  };
  // In order: a region before its page, a negative number in a region, a page without its details,
  // and an unknown line.
  for (const char* bad :
       {"region a 0 0 1 1", "page p.png 4 4\nregion a 0 0 -1 1", "page", "bogus line"})
    EXPECT_THROW(sk::Atlas::parse(bad, loader), sk::SkeletonError) << bad;
  // A valid atlas with the single region a, so the failures below come from the skeleton text.
  // They are broken JSON, no bones, a second bone without a parent, a slot on an unknown bone, an
  // attachment z that the atlas lacks, a string in place of a number, and an animation of an
  // unknown bone.
  auto atlas = sk::Atlas::parse("page p.png 8 8\nregion a 0 0 4 4\n", loader);
  for (
      const char* bad :
      {"[", "{}", R"({"bones":[{"name":"r"},{"name":"b"}]})",
       R"({"bones":[{"name":"r"}],"slots":[{"name":"s","bone":"x"}]})",
       R"({"bones":[{"name":"r"}],"slots":[{"name":"s","bone":"r"}],"skins":{"default":{"s":{"z":{}}}}})",
       R"({"bones":[{"name":"r","x":"1"}]})",
       R"({"bones":[{"name":"r"}],"animations":{"a":{"bones":{"q":{}}}}})"})
    EXPECT_THROW(sk::SkeletonData::parse(bad, atlas, 1), sk::SkeletonError) << bad;
}

TEST_F(Skeletal, ButtonBurstsRemoveThemselvesAndBlockTouches) {
  auto under = display::newRect(nullptr, 540, 960, 1080, 1920);
  under->setHitTestable(true);
  int touches = 0;
  under->addTapListener([&](const engine::input::TapEvent&) { return ++touches, true; });
  auto first = client::buttonEffectAnim::create({{"x", 300}, {"y", 400}});
  driver.advance(500);
  auto second = client::buttonEffectAnim::create({{"x", 300}, {"y", 400}});
  driver.tap(100, 100);
  EXPECT_EQ(touches, 0);
  // The first burst is now 1020 ms old and the second 520 ms, so each runs on its own timer. The
  // tap at 100, 100 was away from both bursts and still blocked, so the block reaches beyond the
  // burst's own position.
  driver.advance(520);
  EXPECT_TRUE(first->removed());
  EXPECT_FALSE(second->removed());
  driver.advance(500);
  EXPECT_TRUE(second->removed());
  driver.tap(100, 100);
  EXPECT_EQ(touches, 1);
  first->removeSelf();  // after its timer: harmless
}

TEST_F(Skeletal, HeartFillLastsAsLongAsItsAnimation) {
  const auto before = display().stage().numChildren();
  // The test keeps a weak pointer, so nothing here owns the effect. It has to stay alive by itself
  // until its animation ends, and be freed afterwards.
  std::weak_ptr<client::heartFill> weak = client::heartFill::create({{"x", 200}, {"y", 200}});
  driver.advance(900);
  ASSERT_FALSE(weak.expired());
  EXPECT_FALSE(weak.lock()->removed());
  driver.advance(200);
  // Gone, and nothing left behind once the updates stop.
  driver.step();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(display().stage().numChildren(), before);
}

TEST_F(Skeletal, LevelUpWithoutTitleShowsDigitsFadesAndCallsBackOnce) {
  int calls = 0;
  auto fx = client::levelup::create({{"level", 12}, {"previousLevel", 11}}, [&] { ++calls; });
  EXPECT_EQ(audio->records().count("MAINMENU_LEVEL_UP"), 1u);
  driver.advance(800);
  EXPECT_TRUE(fx->digits.empty());
  driver.advance(60);
  ASSERT_EQ(fx->digits.size(), 2u);
  auto one = fx->digits[0].lock(), two = fx->digits[1].lock();
  EXPECT_LT(one->x(), display().contentCenterX());
  EXPECT_GT(two->x(), one->x());
  EXPECT_EQ(one->y(), two->y());
  EXPECT_EQ(one->xScale(), 2);
  // Checks are placed on a running total: 860 ms so far plus 2680 gives 3540, which is 90 ms after
  // the fade starts at 3450. The next advance adds 880 and reaches 4420, 70 ms past the end at
  // 4350.
  driver.advance(3450 - 860 + 90);
  EXPECT_LT(fx->group->alpha(), 1);  // the fade has begun
  EXPECT_EQ(calls, 0);
  driver.advance(4350 - 3540 + 70);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(fx->removed());
  driver.advance(5000);
  EXPECT_EQ(calls, 1);
}

TEST_F(Skeletal, SingleDigitLevelSitsAtTheCentre) {
  auto fx = client::levelup::create({{"level", 7}, {"previousLevel", 6}}, [] {});
  driver.advance(900);
  ASSERT_EQ(fx->digits.size(), 1u);
  // Two digits are spread around the centre, but a single one must sit on it exactly, with no
  // offset left over.
  EXPECT_EQ(fx->digits[0].lock()->x(), display().contentCenterX());
}

TEST_F(Skeletal, WordGuessVariantsRemoveThemselvesOnTime) {
  // removalMs is the effect's whole life and wordMs the moment its word appears. Rows without a
  // word use wordMs to check that none appears at that time.
  struct Row {
    nlohmann::json params;
    double removalMs;
    double wordMs;
  };
  const Row rows[] = {
      {{{"isGuessed", true}, {"word", "APPLE"}}, 4500, 1500},
      {{{"word", "apple"}}, 4000, 960},
      {{{"isDrawer", true}}, 6000, 1440},
      {{{"drawingNotGuessed", true}}, 6000, 1440},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.params.dump());
    double start = rt().now();
    auto fx = client::wordGuess::create(row.params);
    // Checks 40 ms before and 40 ms after the moment. For APPLE that is no text at 1460 ms and
    // text at 1540 ms.
    driver.advance(row.wordMs - 40);
    EXPECT_TRUE(fx->wordText.expired());
    driver.advance(80);
    if (row.params.contains("word")) {
      auto text = fx->wordText.lock();
      ASSERT_TRUE(text);
      EXPECT_EQ(text->text(), row.params["word"]);
      EXPECT_EQ(text->fontSize(), 90);
    } else {
      EXPECT_TRUE(fx->wordText.expired());
    }
    // The rest is measured from start and not from the sum of the advances, so the check falls 40
    // ms before removal however far the clock really moved. For APPLE that is about 4460 ms, and
    // 4540 ms after the next advance.
    driver.advance(row.removalMs - (rt().now() - start) - 40);
    EXPECT_FALSE(fx->removed());
    driver.advance(80);
    EXPECT_TRUE(fx->removed());
  }
}

}  // namespace
