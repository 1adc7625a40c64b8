// The busy spinner, the progress bar and the profile-picture loader.
#include <chrono>
#include <engine/display/Display.hpp>
#include <filesystem>
#include <fstream>
#include <thread>
#include "support/LoopbackPeers.hpp"

#include "CustomConfig.hpp"
#include "assets_fixture.hpp"
#include "libs/custom_libs/progress_bar.hpp"
#include "scripts/SpinnerPort.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/fetchProfilePic.hpp"
#include "scripts/class/spinnerClass.hpp"
#include "scripts/paths.hpp"

namespace {

namespace display = engine::display;
using assets_test::AssetsTest;

class Widgets : public AssetsTest {
 protected:
  Widgets() { driver.advance(1000); }
  client::spinnerModule& spinners() { return client::spinnerModule::get(); }
};

// Being on screen and being listed are separate: a spinner's own removal takes it off the display,
// but only removeAllInstance empties the list. getInstace answers the spinner made last.
TEST_F(Widgets, SpinnerListRules) {
  EXPECT_EQ(spinners().getInstace(), nullptr);
  auto a = spinners().new_();
  auto b = spinners().new_({{"loadingSpinner", true}});
  EXPECT_EQ(spinners().getInstace(), b);
  EXPECT_EQ(spinners().instance(), b);  // what the registry answers as the live instance
  EXPECT_EQ(a->spine_->var.skeleton->data().name, "spinner");
  EXPECT_EQ(b->spine_->var.skeleton->data().name, "loadingbar");
  EXPECT_EQ(b->spine_->var.state->current()->animation->name, "loading");
  b->removeSelf();
  b->removeSelf();
  EXPECT_EQ(spinners().getInstace(), b);  // still listed after its own removal
  spinners().removeAllInstance();
  EXPECT_EQ(spinners().getInstace(), nullptr);
  EXPECT_EQ(spinners().instance(), nullptr);
  // Only b was removed by hand, so a has lost its group through removeAllInstance, which therefore
  // reaches older spinners as well as the newest.
  EXPECT_EQ(a->getGroup(), nullptr);
}

TEST_F(Widgets, SpinnerSwallowsTouchesEvenWithoutMask) {
  auto under = display::newRect(nullptr, 540, 960, 1080, 1920);
  under->setHitTestable(true);
  int taps = 0;
  // The comma expression counts the tap and then returns true, which marks the event as handled.
  under->addTapListener([&](const engine::input::TapEvent&) { return ++taps, true; });
  auto s = spinners().new_({{"nomask", true}});
  // A whole tap and a separate touch are both tried, since either could slip through to the
  // rectangle underneath.
  driver.tap(300, 300);
  driver.touch("began", 200, 200);
  driver.touch("ended", 200, 200);
  EXPECT_EQ(taps, 0);
  s->removeSelf();
  // The same tap now lands, which proves that the earlier zero came from the spinner and not from
  // a point that misses the rectangle.
  driver.tap(300, 300);
  EXPECT_EQ(taps, 1);
}

TEST_F(Widgets, SpinnerInAGroupStopsWithIt) {
  auto screen = display::newGroup();
  auto s = spinners().new_({}, screen);
  driver.step();
  // The spinner is not told directly: its parent goes away, and by the next step its inner group
  // must be gone too.
  screen->removeSelf();
  driver.step();
  EXPECT_EQ(s->spine_->group, nullptr);
  // Removing the screen does not go through the module's list, so the list is emptied here, which
  // must also work for a spinner whose group has already gone.
  spinners().removeAllInstance();
}

// The shared spinner interface as the app wires it: where a spinner shows, what its remover
// removes, and the module's list behind getInstace and removeAllInstance.
TEST_F(Widgets, AppSpinnerPortShowsListsAndRemoves) {
  // The screens by their keys, as the app's port finds the spinner module.
  client::config->ui =
      client::ScreenRegistry({client::paths::_UI.begin(), client::paths::_UI.end()});
  client::AppSpinnerPort port;
  EXPECT_FALSE(port.getInstace());
  auto screen = display::newGroup();
  // The returned function removes just the spinner made by this call. This one has a position and
  // a parent; the next has neither and must land in the centre of the content area.
  auto removeAt = port.newSpinner({.x = 100, .y = 200, .nomask = true}, screen);
  auto removeCentred = port.newSpinner({}, nullptr);
  ASSERT_TRUE(removeAt && removeCentred);
  ASSERT_EQ(spinners().count(), 2u);
  EXPECT_TRUE(port.getInstace());
  auto at = spinners().getInstace();  // the centred one, made last
  EXPECT_EQ(at->spine_->getGroupXY(), std::make_pair(display::current().contentCenterX(),
                                                     display::current().contentCenterY()));
  removeCentred();
  removeCentred();  // a second call is harmless
  EXPECT_EQ(at->getGroup(), nullptr);
  EXPECT_TRUE(port.getInstace());  // removing one keeps it listed
  // The spinner placed in the screen is untouched, because the remover called above belongs to the
  // centred one.
  EXPECT_EQ(screen->numChildren(), 1u);
  port.removeAllInstance();
  EXPECT_FALSE(port.getInstace());
  EXPECT_EQ(screen->numChildren(), 0u);
  removeAt();  // after removal of all: nothing left to do
}

// Only the options that are set reach the module, which keeps its defaults for the rest.
TEST(SpinnerRecord, HoldsOnlyTheOptionsThatAreSet) {
  using nlohmann::json;
  // With no options the result must be an empty object, which in this JSON library is not equal to
  // the null that a default-made value holds.
  EXPECT_EQ(client::spinnerRecord({}), json::object());
  EXPECT_EQ(client::spinnerRecord({.x = 1, .y = 2}), (json{{"x", 1.0}, {"y", 2.0}}));
  EXPECT_EQ(client::spinnerRecord({.x = 1, .y = 2, .scale = 0.7}),
            (json{{"x", 1.0}, {"y", 2.0}, {"scale", 0.7}}));
  // A false value is still passed on: what counts is whether the option was set, not whether it is
  // true.
  EXPECT_EQ(client::spinnerRecord({.x = 3, .y = 4, .nomask = false}),
            (json{{"x", 3.0}, {"y", 4.0}, {"nomask", false}}));
}

class Bars : public AssetsTest {
 protected:
  // Builds a bar in container form at 100, 200. An empty progress leaves the default unset, which
  // is not the same as 0: unset shows the bar full, 0 shows it empty.
  std::shared_ptr<client::progress_bar> bar(std::optional<double> progress) {
    client::progress_bar::Params p;
    p.texture = textures->getTexture("mainmenu");
    p.empty = "levelprogressbase";
    p.full = "levelprogressbar";
    p.useContainer = true;
    p.x = 100;
    p.y = 200;
    p.defaultProgress = progress;
    return client::progress_bar::new_(p);
  }
};

TEST_F(Bars, ContainerFormShowsFullUnlessGivenAProgress) {
  auto full = bar(std::nullopt);
  EXPECT_EQ(full->form(), client::progress_bar::Form::Container);
  // The full image's x is 438 * (1 - progress / 100), with 438 as the image width: 0 when full,
  // 219 at half and 438 when empty.
  EXPECT_EQ(full->getChangeFull()->x(), 0);
  EXPECT_EQ(full->getProgressGroup()->x(), 100);
  auto empty = bar(0.0);
  EXPECT_EQ(empty->getChangeFull()->x(), 438);  // the whole width out of the window
  EXPECT_EQ(empty->getProgress(), 0);
}

TEST_F(Bars, HalfwayShiftsTheImageAndTheWindowAtOnce) {
  auto b = bar(0.0);
  // Taken at progress 0, so that the later check measures the container's move from its empty
  // position.
  const double window = b->container()->x();
  b->setProgress(50);
  EXPECT_EQ(b->getChangeFull()->x(), 219);
  // The container moves right by 219 while the image inside it moves left by 219. The sum of the
  // two x values stays at window + 438, so the picture holds its place while the window slides
  // over it.
  EXPECT_EQ(b->container()->x(), window - 219 + 438);
  EXPECT_EQ(b->getProgress(), 50);
}

TEST_F(Bars, AnimatedProgressCallsBackOnceAndReadsAtOnce) {
  auto b = bar(0.0);
  int done = 0;
  // Even with both times at 0, the callback is only checked after the clock has moved on.
  b->setProgress(100, 0.0, 0, [&] { ++done; });
  EXPECT_EQ(b->getProgress(), 100);
  driver.advance(100);
  EXPECT_EQ(done, 1);
  b->setProgress(40, 500.0, 100, [&] { ++done; });
  // The new target is readable at once, while the image is still on its way there.
  EXPECT_EQ(b->getProgress(), 40);
  // The two times add up to 600 ms, so the callback must be absent after 400 ms and present after
  // 700 ms.
  driver.advance(400);
  EXPECT_EQ(done, 1);
  driver.advance(300);
  EXPECT_EQ(done, 2);
  // At 40 percent, 60 percent of the width stays shifted out, which is 262.8. The small tolerance
  // allows for rounding in the animation.
  EXPECT_NEAR(b->getChangeFull()->x(), 438 * 0.6, 1e-6);
}

TEST_F(Bars, ProgressAfterTheScreenWentIsRefused) {
  auto screen = display::newGroup();
  client::progress_bar::Params p;
  p.group = screen;
  p.texture = textures->getTexture("mainmenu");
  p.empty = "heartempty";
  p.full = "heartfilled";
  p.useContainer = true;
  auto b = client::progress_bar::new_(p);
  screen->removeSelf();
  // The bar object outlives its screen because b still holds it. The call answers true and leaves
  // a console message, so a true result here does not mean that the progress was applied.
  EXPECT_TRUE(b->setProgress(30));
  EXPECT_TRUE(
      rt().console().contains("to -w nill value problem ==>> PROGRESS_BAR_CLASS:setProgress"));
}

TEST_F(Bars, MaskFormMovesTheMask) {
  client::progress_bar::Params p;
  p.texture = textures->getTexture("mainmenu");
  p.empty = "levelprogressbase";
  p.full = "levelprogressbar";
  p.mask = "images/mask/watchadmask.jpg";
  p.glow = "rewardadshine";
  auto b = client::progress_bar::new_(p);
  // In this form the offset is 438 * progress / 100 - 438, so it starts at -438 for an empty bar
  // and reaches -328.5 at 25 percent.
  EXPECT_EQ(b->getTheWidthHeight().first, -438);
  b->setProgress(25);
  EXPECT_EQ(b->getTheWidthHeight().first, 438 * 0.25 - 438);
  driver.advance(2000);  // the glow pulses without trouble
  b->removeSelf();
}

// The picture loader against a loopback HTTP server.
class Pictures : public AssetsTest {
 protected:
  Pictures() {
    loader = state().modules.require<client::fetchProfilePic>(client::fetchProfilePic::kPath);
    // A real picture from the assets serves as the download body, because the loader has to decode
    // what it receives. Binary mode keeps the bytes exact.
    std::ifstream in(std::filesystem::path(PICTORIO_ASSET_DIR) / "images/stamps/Stampsun.png",
                     std::ios::binary);
    png.assign(std::istreambuf_iterator<char>(in), {});
  }
  client::fetchProfilePic::Request request(const std::string& name,
                                           std::optional<std::string> url) {
    client::fetchProfilePic::Request r;
    r.width = r.height = 150;
    r.x = 100;
    r.y = 100;
    // Each request gets its own group, so child counts in the tests start from nothing.
    r.group = display::newGroup();
    r.name = name;
    r.url = std::move(url);
    r.id = "pic";
    return r;
  }
  // Downloads complete in real time: step the loop until the flag rises, at most 10 s.
  void waitFor(const bool& flag) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Running out of time is not reported here: the loop just ends, so callers have to check the
    // flag afterwards.
    while (!flag && std::chrono::steady_clock::now() < until) {
      driver.step();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  static testsupport::HttpReply reply(int status, std::string body, int delayMs = 0) {
    testsupport::HttpReply r;
    r.status = status;
    r.body = std::move(body);
    r.delayMs = delayMs;
    return r;
  }
  // The texture path of the picture shown last in the group.
  static std::string lastPicture(const display::Group& g) {
    // The last child is the topmost one. If it is not an image, or has no texture yet, the result
    // is an empty string and a search in it finds nothing. The group must have at least one child.
    auto img = std::dynamic_pointer_cast<display::Image>(g.child(g.numChildren() - 1));
    return img && img->texture() ? img->texture()->path() : "";
  }
  static std::string maskOf(const display::Group& g) {
    auto m = g.child(g.numChildren() - 1)->mask();
    return m ? m->path() : "";
  }

  std::shared_ptr<client::fetchProfilePic> loader;
  testsupport::HttpTestServer server;
  std::string png;
};

TEST_F(Pictures, NoUrlShowsTheDefaultAtOnce) {
  auto r = request("G123", std::nullopt);
  bool done = false;
  // No download is involved, so the callback runs before fethUrl returns and the test needs no
  // waiting.
  loader->fethUrl(r, [&] { done = true; });
  EXPECT_TRUE(done);
  ASSERT_EQ(r.group->numChildren(), 2u);  // placeholder under the default picture
  // The mask tells the two outcomes apart: partyprofilemask goes with the default picture,
  // Profilepicmask with a downloaded one.
  EXPECT_NE(maskOf(*r.group).find("partyprofilemask"), std::string::npos);
  EXPECT_EQ(r.group->child(1)->id(), "pic");
  EXPECT_EQ(r.group->child(1)->width(), 150);
}

TEST_F(Pictures, ADownloadedPictureReplacesTheFileAndShowsUnderItsMask) {
  server.route("/p.png", reply(200, png));
  auto r = request("P42", server.url("/p.png"));
  bool done = false;
  loader->fethUrl(r, [&] { done = true; });
  waitFor(done);
  ASSERT_TRUE(done);
  EXPECT_TRUE(std::filesystem::is_regular_file(driver.dataDir() / "documents" / "P42.png"));
  EXPECT_NE(lastPicture(*r.group).find("P42.png"), std::string::npos);
  EXPECT_NE(maskOf(*r.group).find("Profilepicmask"), std::string::npos);
}

TEST_F(Pictures, FailuresFallBackToTheDefaultAndKeepTheOldFile) {
  std::filesystem::create_directories(driver.dataDir() / "documents");
  // The temporary stream closes at the end of this statement, so the old file is complete on disk
  // before the loader runs.
  std::ofstream(driver.dataDir() / "documents" / "P7.png", std::ios::binary) << png;
  // The status is 200 but the body cannot be decoded, so a successful status alone must not
  // replace the old file. The other path has no route on the server.
  server.route("/text", reply(200, "<html>not a picture</html>"));
  for (const std::string path : {"/missing", "/text"}) {
    SCOPED_TRACE(path);
    auto r = request("P7", server.url(path));
    bool done = false;
    loader->fethUrl(r, [&] { done = true; });
    waitFor(done);
    ASSERT_TRUE(done);
    EXPECT_NE(maskOf(*r.group).find("partyprofilemask"), std::string::npos);
  }
  std::ifstream in(driver.dataDir() / "documents" / "P7.png", std::ios::binary);
  std::string kept((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(kept, png);
}

TEST_F(Pictures, GroupRemovedBeforeTheEndDrawsNothingButCallsBack) {
  // The delay of 300 ms leaves time to remove the group before the reply arrives.
  server.route("/slow.png", reply(200, png, 300));
  auto r = request("P9", server.url("/slow.png"));
  bool done = false;
  loader->fethUrl(r, [&] { done = true; });
  r.group->removeSelf();
  // The count is taken after the removal, so anything drawn later would show as a difference. The
  // request still holds the group, which keeps it readable.
  const auto before = r.group->numChildren();
  waitFor(done);
  EXPECT_TRUE(done);
  EXPECT_EQ(r.group->numChildren(), before);  // nothing drawn into the removed group
}

TEST_F(Pictures, HostileUserIdsStayInsideTheDocumentsFolder) {
  // Dots and slashes each become an underscore: the six characters of "../../" give six
  // underscores, and the slash before passwd gives one more.
  EXPECT_EQ(client::fetchProfilePic::safeFileName("../../etc/passwd"), "______etc_passwd");
  EXPECT_EQ(client::fetchProfilePic::safeFileName("a/b\\c"), "a_b_c");
  // An empty id still yields a usable name, so the file is never called just ".png".
  EXPECT_EQ(client::fetchProfilePic::safeFileName(""), "_");
  server.route("/p.png", reply(200, png));
  auto r = request("../evil", server.url("/p.png"));
  bool done = false;
  loader->fethUrl(r, [&] { done = true; });
  waitFor(done);
  EXPECT_TRUE(std::filesystem::is_regular_file(driver.dataDir() / "documents" / "___evil.png"));
  EXPECT_FALSE(std::filesystem::exists(driver.dataDir().parent_path() / "evil.png"));
}

TEST_F(Pictures, ShopRequestsWithoutUrlFollowTheSignInKind) {
  // No profile store: no sign-in kind, so the group hides and nothing is called.
  auto r = request("somename", std::nullopt);
  // Without this flag, a request with no URL would show the default picture and call back at once.
  r.fromShop = true;
  bool done = false;
  loader->fethUrl(r, [&] { done = true; });
  EXPECT_FALSE(done);
  EXPECT_FALSE(r.group->isVisible());
}

}  // namespace
