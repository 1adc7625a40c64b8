#include <engine/display/Display.hpp>
#include <engine/storage/Preferences.hpp>
#include <filesystem>
#include <fstream>

#include "assets_fixture.hpp"

namespace {

namespace display = engine::display;
using assets_test::AssetsTest;

class TextureManager : public AssetsTest {};

TEST_F(TextureManager, SameObjectUntilDestroyedThenANewOne) {
  auto a = textures->getTexture("mainmenu");
  auto b = textures->getTexture("mainmenu");
  ASSERT_TRUE(a && a->getImageSheet());
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->__atlas, "mainmenu");
  // Earlier output is dropped so that the message found below can only come from destroyTexture.
  rt().console().clearLines();
  textures->destroyTexture("mainmenu");
  EXPECT_TRUE(rt().console().contains("deleting this texture"));
  // The held pointer stays valid after the destroy, but its sheet is gone, so a holder has to ask
  // the manager again.
  EXPECT_EQ(a->getImageSheet(), nullptr);
  auto c = textures->getTexture("mainmenu");
  EXPECT_NE(c, a);
  EXPECT_NE(c->getImageSheet(), nullptr);
  // A key never loaded, or unknown, is released silently.
  rt().console().clearLines();
  textures->destroyTexture("friends");
  textures->destroyTexture("loadingScreen");
  EXPECT_FALSE(rt().console().contains("deleting"));
}

// Frame names match in full: case counts, and so does a folder prefix such as "tools/". A missing
// name gives an empty result and, as the last check shows, reports no event.
TEST_F(TextureManager, FrameLookupsAreExact) {
  auto title = textures->getTexture("title");
  EXPECT_TRUE(title->getFrameIndex("POTTER HEAD"));
  EXPECT_FALSE(title->getFrameIndex("potter head"));
  auto shop = textures->getTexture("shopAssests");
  EXPECT_TRUE(shop->getFrameIndex("tools/crayon"));
  EXPECT_FALSE(shop->getFrameIndex("coin"));
  auto skip = textures->getTexture("skiplevel");
  EXPECT_TRUE(skip->getFrameIndex("7"));
  auto size = textures->getTexture("mainmenu")->getWidthHeight("playup");
  ASSERT_TRUE(size);
  EXPECT_EQ(*size, std::make_pair(317.0, 265.0));
  // A trimmed frame answers its kept size.
  EXPECT_EQ(*textures->getTexture("mainmenu")->getWidthHeight("editavatardown"),
            std::make_pair(208.0, 220.0));
  const auto* frame = textures->getTexture("mainmenu")->getFrame("editavatardown");
  ASSERT_NE(frame, nullptr);
  // The kept width is 208 while the untrimmed source is 220 wide, so getWidthHeight must not be
  // used as the source size.
  EXPECT_EQ((*frame)["sourceWidth"], 220);
  EXPECT_TRUE(events.empty());
}

TEST_F(TextureManager, SameNameInTwoAtlasesIsTwoImages) {
  auto a = textures->display.newImageRect(
      {textures->getTexture("mainmenu"), std::string("closeup"), {}, {}, {}, {}, nullptr});
  auto b = textures->display.newImageRect(
      {textures->getTexture("outOfLifes"), std::string("closeup"), {}, {}, {}, {}, nullptr});
  // The cast tells a real image from the inert object that newImageRect returns on failure.
  auto ia = std::dynamic_pointer_cast<display::Image>(a);
  auto ib = std::dynamic_pointer_cast<display::Image>(b);
  ASSERT_TRUE(ia && ib);
  EXPECT_NE(ia->texture(), ib->texture());
}

TEST_F(TextureManager, NewImageRectSizesAndPlaces) {
  auto tex = textures->getTexture("mainmenu");
  auto group = display::newGroup();
  auto img =
      textures->display.newImageRect({tex, std::string("playup"), 100.0, {}, 0.0, 50.0, group});
  ASSERT_TRUE(img);
  // Width 100 was given and the height left empty, so the height falls back to the frame's own 265
  // and the picture is not scaled in proportion.
  EXPECT_EQ(img->width(), 100);
  EXPECT_EQ(img->height(), 265);
  EXPECT_EQ(img->x(), 0);
  EXPECT_EQ(img->y(), 50);
  EXPECT_EQ(img->parent(), group.get());
}

TEST_F(TextureManager, MisuseIsReportedAndGivesAnInertImage) {
  auto tex = textures->getTexture("mainmenu");
  // Missing frame option.
  auto noFrame = textures->display.newImageRect({tex, std::nullopt, {}, {}, 10.0, {}, nullptr});
  ASSERT_TRUE(noFrame);
  EXPECT_FALSE(noFrame->isVisible());
  ASSERT_EQ(eventCount("ImageSheet_Error"), 1u);
  // The x position of 10 passed above must appear in the report, which shows that the parameters
  // are included in it.
  EXPECT_NE(events.back().second.dump().find("10"), std::string::npos);
  // Unknown frame: no report beyond the simulator's console line, an inert image.
  auto unknown =
      textures->display.newImageRect({tex, std::string("nope"), {}, {}, {}, {}, nullptr});
  ASSERT_TRUE(unknown);
  // The result is non-null but not an Image, so callers can go on using it as a display object
  // without a check.
  EXPECT_EQ(std::dynamic_pointer_cast<display::Image>(unknown), nullptr);
  // A destroyed texture reports "texture is nil " on each frame lookup.
  textures->destroyTexture("mainmenu");
  EXPECT_FALSE(tex->getFrameIndex("playup"));
  EXPECT_FALSE(tex->getWidthHeight("playup"));
  // One report stands after the two lookups together; building an image from the same stale
  // texture brings the total to two.
  EXPECT_EQ(eventCount("imagesheetData_Error"), 1u);
  EXPECT_EQ(events.back().second["errorMessage"], "texture is nil ");
  auto stale =
      textures->display.newImageRect({tex, std::string("playup"), {}, {}, {}, {}, nullptr});
  ASSERT_TRUE(stale);
  EXPECT_EQ(eventCount("imagesheetData_Error"), 2u);
  // A parent that can no longer take children: the image is made outside it.
  auto gone = display::newGroup();
  gone->removeSelf();
  auto orphan = textures->display.newImageRect(
      {textures->getTexture("login"), std::string("loginup"), {}, {}, {}, {}, gone});
  ASSERT_TRUE(std::dynamic_pointer_cast<display::Image>(orphan));
  // With an unusable parent the image lands on the stage instead of being lost.
  EXPECT_EQ(orphan->parent(), &display().stage());
  EXPECT_EQ(events.back().second["errorMessage"], "params.parent.insert is nil ");
  // A key the registry lacks still gives a texture to ask, never nothing.
  auto none = textures->getTexture("bold_font");
  ASSERT_TRUE(none);
  EXPECT_FALSE(textures->isLoaded("bold_font"));
  EXPECT_EQ(none->getImageSheet(), nullptr);
}

TEST_F(TextureManager, FontFileByPlatform) {
  EXPECT_EQ(textures->getFontFileName("ExtraBold"), "data/font/DOSIS-EXTRABOLD.ttf");
  // A texture object answers the same font question as the manager, with the same path.
  EXPECT_EQ(textures->getTexture("popups")->getFontFileName("ExtraBold"),
            "data/font/DOSIS-EXTRABOLD.ttf");
  EXPECT_FALSE(textures->getFontFileName("bold_font"));
  engine::RuntimeOptions o = engine::test::Driver::defaultOptions();
  // On this platform the path comes back without the ".ttf" ending that the default options give.
  o.platform = "ios";
  {
    // A second driver brings its own runtime. The block ends the manager first and then the
    // driver, before the fixture is torn down.
    engine::test::Driver ios(o);
    client::textureManager tm(ios.runtime());
    EXPECT_EQ(tm.getFontFileName("ExtraBold"), "data/font/DOSIS-EXTRABOLD");
  }
}

TEST_F(TextureManager, EveryAtlasLoads) {
  for (const auto& f : client::textureManager::allGuiFilenames()) {
    // The checks do not stop the loop, so one run names each atlas that fails to load.
    auto t = textures->getTexture(f.key);
    EXPECT_NE(t->getImageSheet(), nullptr) << f.key;
  }
}

}  // namespace

namespace {

TEST_F(TextureManager, PreloadKeepsAnOffScreenImageUntilRemoved) {
  rt().console().clearLines();
  textures->preLoad("lobby");
  EXPECT_TRUE(rt().console().contains("PRELOADING : lobby"));
  EXPECT_TRUE(textures->isLoaded("lobby"));
  textures->removePreLoad("lobby");
  EXPECT_TRUE(rt().console().contains("UNLOADING : lobby"));
  textures->removePreLoad("lobby");  // twice: only the line
}

TEST_F(TextureManager, ExplicitFilesAndReplacedSources) {
  // The index depends on the order of the file list. The key check that follows stops the test if
  // that order changes, before wrong files are used.
  const auto& lobby = textures->allGuiFilenames()[8];
  ASSERT_STREQ(lobby.key, "lobby");
  // An uncached texture from explicit files.
  auto loose = textures->getTextureFromImageAndDataFiles({lobby.image, lobby.data});
  ASSERT_TRUE(loose->getImageSheet());
  // A texture made from explicit files has no atlas key and is a different object from the cached
  // "lobby".
  EXPECT_FALSE(loose->__atlas);
  EXPECT_NE(loose, textures->getTexture("lobby"));
  ASSERT_NE(loose->getImageSheetData(), nullptr);
  EXPECT_TRUE(loose->getImageSheetData()->contains("frames"));

  // Pointing a loaded atlas at other files rebuilds it into the object screens hold.
  auto held = textures->getTexture("party");
  const auto& popups = textures->allGuiFilenames()[12];
  ASSERT_STREQ(popups.key, "popups");
  // "okayup" must exist in only one of the two atlases, otherwise the comparison after the swap
  // could not show that the frames changed.
  const bool hadFrame = held->getFrameIndex("okayup").has_value();
  textures->setTextureSource("party", {popups.image, popups.data});
  // The object keeps its identity, so screens that hold the pointer see the new frames without
  // asking again.
  EXPECT_EQ(textures->getTexture("party"), held);
  EXPECT_EQ(held->getFrameIndex("okayup").has_value(),
            textures->getTexture("popups")->getFrameIndex("okayup").has_value());
  EXPECT_NE(hadFrame, held->getFrameIndex("okayup").has_value());
  held->destroy();
  EXPECT_EQ(held->getImageSheetData(), nullptr);
}

TEST_F(TextureManager, RemovesOnlyTheAtlasNumberedPictures) {
  // Of these six files only the name followed by digits and ".png" goes: lobby1.png and
  // lobby23.png, hence the count of 2. No digits, a letter, another extension or another name each
  // protect a file.
  auto dir = engine::storage::documentsDir(rt());
  for (const char* name :
       {"lobby1.png", "lobby23.png", "lobby.png", "lobbyx.png", "lobby2.jpg", "other1.png"})
    std::ofstream(dir / name) << "x";
  EXPECT_EQ(textures->removeImageFromTemp("lobby"), 2);
  for (const char* gone : {"lobby1.png", "lobby23.png"})
    EXPECT_FALSE(std::filesystem::exists(dir / gone)) << gone;
  for (const char* kept : {"lobby.png", "lobbyx.png", "lobby2.jpg", "other1.png"})
    EXPECT_TRUE(std::filesystem::exists(dir / kept)) << kept;
  // A name that steps out of the directory, or an empty one, removes nothing and returns 0.
  EXPECT_EQ(textures->removeImageFromTemp("../lobby"), 0);
  EXPECT_EQ(textures->removeImageFromTemp(""), 0);
  EXPECT_FALSE(textures->getMaskFileName("lobby"));
  EXPECT_FALSE(textures->getPhysicsFileName("lobby"));
}

}  // namespace
