// Checks the generated sheet definitions against the catalogue of frames the screens use.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "../../tools/assetgen/Catalogue.hpp"

namespace {

// The build has to define PICTORIO_ASSET_DIR; the asset paths in these tests are relative to it.
std::filesystem::path assets() {
  return PICTORIO_ASSET_DIR;
}

// With exceptions switched off, bad JSON gives a discarded value. A file that cannot be opened
// reads as empty text and ends the same way, so an is_object check catches both cases.
nlohmann::json load(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream ss;
  ss << in.rdbuf();
  return nlohmann::json::parse(ss.str(), nullptr, false);
}

// Frame counts as the catalogue lists them, kept apart from the generator's table.
const std::map<std::string, int> kCounts{
    {"texture1", 3},      {"texture2", 3},   {"texture3", 3},         {"texture4", 32},
    {"mainmenu", 74},     {"login", 26},     {"outOfLifes", 11},      {"skiplevel", 16},
    {"popups", 18},       {"settings", 12},  {"friends", 28},         {"chat", 29},
    {"party", 10},        {"profile", 19},   {"shopAssests", 42},     {"avathar", 25},
    {"title", 20},        {"treasure", 11},  {"levelup_num", 10},     {"lobby", 9},
    {"gameScreen", 61},   {"swapWord", 13},  {"interScoreboard", 24}, {"scoreboard", 19},
    {"reportplayer", 17}, {"finalRound", 11}};

// Follows each catalogued name the way a lookup goes: the name gives a position in frameIndex, the
// position gives a rectangle in frames, and the rectangle has to lie inside the sheet.
TEST(SpriteSheets, EveryCataloguedFrameIsInItsAtlasAtItsListedSize) {
  // A new atlas needs this number raised and an entry in kCounts, because at() below throws for a
  // key that is not listed.
  ASSERT_EQ(assetgen::kAtlases.size(), 26u);
  for (const auto& a : assetgen::kAtlases) {
    SCOPED_TRACE(std::string(a.key));
    auto def = load(assets() / (std::string(a.path) + ".json"));
    ASSERT_TRUE(def.is_object());
    ASSERT_TRUE(std::filesystem::is_regular_file(assets() / (std::string(a.path) + ".png")));
    const auto& sheet = def["sheet"];
    EXPECT_EQ(sheet["sheetContentWidth"], a.width);
    EXPECT_EQ(sheet["sheetContentHeight"], a.height);
    const auto& frames = sheet["frames"];
    const auto& index = def["frameIndex"];
    EXPECT_EQ(static_cast<int>(frames.size()), kCounts.at(std::string(a.key)));
    // frameIndex is a bijection onto 1..n.
    std::set<int> positions;
    for (auto& [name, pos] : index.items())
      positions.insert(pos.get<int>());
    // As many distinct positions as frames, with lowest 1 and highest n, leaves no room for a gap
    // or a repeat. For three frames {1, 2, 3} passes, while 1, 3, 3 collapses to a set of two and
    // fails.
    EXPECT_EQ(positions.size(), frames.size());
    EXPECT_EQ(index.size(), frames.size());
    if (!positions.empty()) {
      EXPECT_EQ(*positions.begin(), 1);
      EXPECT_EQ(*positions.rbegin(), static_cast<int>(frames.size()));
    }
    for (const auto& spec : assetgen::parseFrames(a.frames)) {
      SCOPED_TRACE(spec.name);
      ASSERT_TRUE(index.contains(spec.name));
      // Positions count from 1 and the array from 0, so position 1 is frames[0].
      const auto& f = frames[index[spec.name].get<int>() - 1];
      // A zero width in the catalogue skips the exact comparison; such a frame is still checked
      // against the sheet's bounds below.
      if (spec.w) {
        EXPECT_EQ(f["width"], spec.w);
        EXPECT_EQ(f["height"], spec.h);
      }
      // A frame with a source size has to fit inside it together with its offset: a width of 40 at
      // sourceX 5 needs a sourceWidth of at least 45.
      if (spec.sourceW) {
        EXPECT_EQ(f["sourceWidth"], spec.sourceW);
        EXPECT_EQ(f["sourceHeight"], spec.sourceH);
        EXPECT_LE(f["width"].get<int>() + f["sourceX"].get<int>(), spec.sourceW);
      }
      EXPECT_GE(f["x"].get<int>(), 0);
      EXPECT_GE(f["y"].get<int>(), 0);
      // A frame may touch the right or bottom edge, so the sum may equal the sheet's size.
      EXPECT_LE(f["x"].get<int>() + f["width"].get<int>(), a.width);
      EXPECT_LE(f["y"].get<int>() + f["height"].get<int>(), a.height);
    }
  }
}

TEST(SpriteSheets, FramesOfASheetDoNotOverlap) {
  for (const auto& a : assetgen::kAtlases) {
    // Plain auto copies the array, which therefore outlives the temporary definition returned by
    // load.
    auto frames = load(assets() / (std::string(a.path) + ".json"))["sheet"]["frames"];
    for (std::size_t i = 0; i < frames.size(); ++i)
      for (std::size_t j = i + 1; j < frames.size(); ++j) {
        const auto &p = frames[i], &q = frames[j];
        // Two frames are apart if one ends at or before the start of the other along x or along y.
        // Touching is allowed: x 0 with width 10 is apart from a frame at x 10, but a frame at x 9
        // must then be apart along y.
        bool apart = p["x"].get<int>() + p["width"].get<int>() <= q["x"].get<int>() ||
                     q["x"].get<int>() + q["width"].get<int>() <= p["x"].get<int>() ||
                     p["y"].get<int>() + p["height"].get<int>() <= q["y"].get<int>() ||
                     q["y"].get<int>() + q["height"].get<int>() <= p["y"].get<int>();
        // Numbers are printed from 1, to match the positions in frameIndex.
        EXPECT_TRUE(apart) << a.key << " frames " << i + 1 << " and " << j + 1;
      }
  }
}

TEST(SpriteSheets, NamesAreExactPerSheet) {
  auto sheet = [](const char* path) { return load(assets() / path)["frameIndex"]; };
  auto mainmenu = sheet("images/mainmenuAssets.json");
  auto shop = sheet("images/shop/shopAssests/shopassets.json");
  auto title = sheet("images/shop/title/title.json");
  EXPECT_TRUE(mainmenu.contains("coin"));
  EXPECT_FALSE(shop.contains("coin"));
  EXPECT_TRUE(title.contains("POTTER HEAD"));
  EXPECT_FALSE(title.contains("potter head"));
  // The slash is part of the frame's name; contains looks it up as one plain key, not as a path
  // into the JSON.
  EXPECT_TRUE(shop.contains("tools/paint"));
  EXPECT_TRUE(shop.contains("off_buttons/treasureup"));
  auto inter = load(assets() / "images/ingame/inter_scoreboard/inter_score.json");
  auto board = load(assets() / "images/ingame/scoreboard/scoreBoard.json");
  // Both score sheets hold a frame called myframe, with heights 250 and 175, so mixing up the two
  // definitions would show in the height.
  auto frameOf = [](const nlohmann::json& d, const char* n) {
    return d["sheet"]["frames"][d["frameIndex"][n].get<int>() - 1];
  };
  EXPECT_EQ(frameOf(inter, "myframe")["height"], 250);
  EXPECT_EQ(frameOf(board, "myframe")["height"], 175);
}

// The font is listed with and without its extension, and both files have to exist.
TEST(GeneratedAssets, SingleImagesSoundsFontAndEffectsExist) {
  for (const char* f :
       {"BG.png", "images/mask/Profilepicmask.jpg", "images/mask/partyprofilemask.jpg",
        "data/font/DOSIS-EXTRABOLD.ttf", "data/font/DOSIS-EXTRABOLD"})
    EXPECT_TRUE(std::filesystem::is_regular_file(assets() / f)) << f;
  int wavs = 0;
  // Goes through the subfolders too; each comparison adds 1 for a .wav file and 0 for another.
  for (auto& e : std::filesystem::recursive_directory_iterator(assets() / "data/audio"))
    wavs += e.path().extension() == ".wav";
  EXPECT_EQ(wavs, 31);
  // Every effect that the game plays, with the animations it asks for; "idle" leads each.
  const std::map<std::string, std::vector<std::string>> effects{
      {"progress_circle/spinner", {"progress2"}},
      {"loading/loadingbar", {"loading"}},
      {"buttonEffect/buttoneffect", {"buttoneffect"}},
      {"heartFill/heartfill", {"heartfill"}},
      {"levelCompleted/completed", {"completed"}},
      {"levelup_num/levelupfinal", {"levelup"}},
      {"title_anim/titlefinal", {"title_animation"}},
      {"titleChange/titlechange", {"titlechange"}},
      {"pichange/picchange", {"picchange"}},
      {"wordGuess/wordguessed_final", {"wordguessed", "drawingguessed"}},
      {"wordGuess/wordnotguessed_final", {"wordnotguessed"}},
      {"time's up/timesup_final", {"timesup"}},
      {"winnerAnim/youwintext", {"you_win_animation"}},
      {"winnerAnim/cornereffect", {"cornereffect"}},
      {"menuTutorial/menututorialanimation", {"welcome"}},
      {"yourTurn/yourturn", {"blinkanimation"}},
      {"treasure/anim/Treasure", {"treasure_shake", "treasure_open", "treasure_glow"}},
      {"treasure/anim/popupglow", {"treasure_final"}},
  };
  for (const auto& [path, anims] : effects) {
    SCOPED_TRACE(path);
    auto base = assets() / "images/spine_assets" / path;
    // The extension is appended to the text of the path, since the / operator would add a new path
    // component instead.
    EXPECT_TRUE(std::filesystem::is_regular_file(base.string() + ".atlas"));
    auto skel = load(base.string() + ".json");
    // A missing or broken skeleton ends the test here, because the lookups below need an object;
    // the effects after it are then not checked in that run.
    ASSERT_TRUE(skel.is_object());
    ASSERT_TRUE(skel["animations"].contains("idle"));
    EXPECT_LE(skel["animations"]["idle"]["duration"].get<double>(), 0.2);
    for (const auto& a : anims)
      EXPECT_TRUE(skel["animations"].contains(a)) << a;
  }
  // The three chests are skins of a single skeleton, so the animation checks above do not cover
  // them.
  auto chest = load((assets() / "images/spine_assets/treasure/anim/Treasure.json").string());
  for (const char* skin : {"treasurebox_1", "treasurebox_2", "treasurebox_3"})
    EXPECT_TRUE(chest["skins"].contains(skin)) << skin;
}

}  // namespace
