// The profile's stats grid and saved drawings: which files show, and sharing one.
#include <gtest/gtest.h>

#include <engine/plugins/providers/ShareSheet.hpp>
#include <fstream>
#include <set>
#include <testing/Driver.hpp>

#include "profile_fixture.hpp"

using client::profileClass;
using nlohmann::json;

namespace {

// Writes real files to the documents folder and looks at the tiles the profile makes of them.
// Files saved in a test stay there for its later steps.
class ProfileDrawings : public profile_test::ProfileTest {
 protected:
  std::filesystem::path documents(const std::string& name) {
    return display().pathFor(name, engine::display::BaseDir::Documents);
  }
  // A small picture saved as the canvas saves one.
  void savePicture(int n) {
    const auto file = documents(profileClass::drawingFile(n));
    // The picture's name may include a folder, which has to exist before the file can be written.
    std::filesystem::create_directories(file.parent_path());
    // The 16 colours fill 4 by 4 pixels. A failing ASSERT returns only from this helper, so the
    // calling test carries on.
    ASSERT_TRUE(engine::test::writePng(file, 4, 4, std::vector<std::uint32_t>(16, 0xff3366cc)));
  }
  // Looks up to 19, well past the highest number that should ever show, so a tile beyond the cap
  // would be noticed.
  std::vector<int> tilesShown() {
    std::vector<int> out;
    for (int n = 0; n < 20; ++n)
      if (driver.findByName("drawing_" + std::to_string(n))) out.push_back(n);
    return out;
  }
  engine::providers::ShareSheet& sheet() { return rt().service<engine::providers::ShareSheet>(); }
  // Shows the drawings section and taps the share button of drawing n.
  bool tapShare(const std::shared_ptr<profileClass>& p, int n) {
    // Scrolls to the end of the page, and the step lets the new position take effect before the
    // button is tapped.
    p->page->setContentPosition(0, p->page->minY());
    driver.step();
    return tapNamed("share_" + std::to_string(n));
  }
};

TEST_F(ProfileDrawings, WhichFilesShow) {
  struct Row {
    std::set<int> files;
    // True when file 0 is missing, whether or not any drawing shows.
    bool noFirst;
    std::vector<int> shown;
  };
  std::set<int> all;
  // Fifteen files, 0 to 14, of which only 0 to 10 may show: the strip is capped at eleven.
  for (int n = 0; n <= 14; ++n)
    all.insert(n);
  // Numbers run on until the first gap, so files 0, 1 and 3 show 0 and 1. With 0 missing the run
  // may start at 1, but file 2 alone shows nothing.
  const Row rows[] = {
      {all, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {{0, 1, 3}, false, {0, 1}},
      {{1, 2}, true, {1, 2}},
      {{2}, true, {}},
      {{}, true, {}},
  };
  for (const Row& r : rows) {
    // The callback answers from the row's set, so the selection rule is tested without touching
    // the disk.
    auto set = profileClass::drawingSet([&](int n) { return r.files.count(n) > 0; });
    EXPECT_EQ(set.noFirst, r.noFirst);
    EXPECT_EQ(set.numbers, r.shown);
  }
}

TEST_F(ProfileDrawings, StripFromTheDocumentsFolder) {
  // None saved: the text, and a strip that does not scroll.
  auto p = open();
  ASSERT_TRUE(p && p->noDrawingsText);
  EXPECT_EQ(p->noDrawingsText->text(), profileClass::kNoDrawings);
  EXPECT_TRUE(tilesShown().empty());
  p->clearAll();
  // File 0 missing, file 1 there: the text, the locked strip and one tile.
  savePicture(1);
  p = open();
  EXPECT_TRUE(p->noDrawingsText);
  EXPECT_EQ(tilesShown(), std::vector<int>{1});
  const double before = p->drawingStrip->contentX();
  const auto b = p->drawingStrip->contentBounds();
  p->page->setContentPosition(0, p->page->minY());
  driver.step();
  // Bounds are read again because scrolling the page moved the strip vertically. The earlier ones
  // still serve for x, which did not change.
  const double cy =
      (p->drawingStrip->contentBounds().yMin + p->drawingStrip->contentBounds().yMax) / 2;
  // A drag from near the right edge to near the left would move a free strip; the locked one must
  // stay where it was.
  driver.drag(b.xMax - 50, cy, b.xMin + 50, cy);
  EXPECT_DOUBLE_EQ(p->drawingStrip->contentX(), before);
  p->clearAll();
  // A gap ends the strip; a file that is no picture shows an empty frame, not a crash.
  savePicture(0);
  { std::ofstream(documents(profileClass::drawingFile(2))) << "not a picture"; }
  // The folder now holds 0, 1, the broken 2 and 4. File 3 is missing, so 4 stays hidden while 2
  // keeps its tile.
  savePicture(4);
  p = open();
  EXPECT_FALSE(p->noDrawingsText);
  EXPECT_EQ(tilesShown(), (std::vector<int>{0, 1, 2}));
  p->page->setContentPosition(0, p->page->minY());
  driver.step();
  EXPECT_TRUE(driver.screenshot(shotPath("profile_drawings")));
}

TEST_F(ProfileDrawings, StatsUnderTheirLabels) {
  // The last two counts are a floating-point number and a text on purpose: they must appear as "2"
  // and "5".
  profile->getStats() =
      json{{"gamesCount", 12}, {"gamewonCount", 3},   {"guessCount", 40},
           {"drawCount", 9},   {"friendsCount", 2.0}, {"appreciationsCount", "5"}};
  auto p = open();
  ASSERT_TRUE(p);
  const std::pair<const char*, const char*> cells[] = {
      {"gamesCount", "12"}, {"gamewonCount", "3"}, {"guessCount", "40"},
      {"drawCount", "9"},   {"friendsCount", "2"}, {"appreciationsCount", "5"},
  };
  for (auto [field, value] : cells) {
    auto label = driver.findByName(std::string("statLabel_") + field);
    auto shown = std::dynamic_pointer_cast<engine::display::Text>(
        driver.findByName(std::string("stat_") + field));
    ASSERT_TRUE(label && shown) << field;
    EXPECT_EQ(shown->text(), value) << field;
    EXPECT_GT(shown->y(), label->y()) << field;  // the value under its label
    EXPECT_NEAR(shown->x(), label->x(), 0.5) << field;
  }
  auto label = [&](const char* f) { return driver.findByName(std::string("statLabel_") + f); };
  EXPECT_TRUE(driver.findText("Games Played") && driver.findText("Drawings drawn"));
  // The first three cells run from left to right, and drawCount starts lower down.
  EXPECT_LT(label("gamesCount")->x(), label("gamewonCount")->x());
  EXPECT_LT(label("gamewonCount")->x(), label("guessCount")->x());
  EXPECT_LT(label("guessCount")->y(), label("drawCount")->y());
  // A record missing a count shows 0 there.
  profile->getStats() = json{{"gamesCount", 1}};
  // Builds the grid again from the changed record while the same profile stays open, so the cell
  // is looked up afresh afterwards.
  p->createStats();
  auto won =
      std::dynamic_pointer_cast<engine::display::Text>(driver.findByName("stat_gamewonCount"));
  ASSERT_TRUE(won);
  EXPECT_EQ(won->text(), "0");
}

TEST_F(ProfileDrawings, SharingShowsTheSheetThenTellsTheServer) {
  savePicture(0);
  savePicture(1);
  // Both outcomes go through the same checks: the server is told even when the user cancels.
  for (const char* outcome : {"success", "cancel"}) {
    engine::providers::Answer a;
    a.outcome = outcome;
    // The delay keeps the sheet up long enough to check the state in between; advancing by 600
    // then passes it.
    a.delayMs = 500;
    sheet().script().queued["socialPopup"].push_back(a);
    auto p = open();
    // The sheet keeps its calls from the previous round, so the new one is counted from here.
    const std::size_t calls = sheet().calls().size();
    ASSERT_TRUE(tapShare(p, 1)) << outcome;
    // The event count is not reset between rounds: 1 after the first and 2 after the second.
    EXPECT_EQ(eventCount("mainmenu_profile_share"), outcome == std::string("success") ? 1u : 2u);
    ASSERT_EQ(sheet().calls().size(), calls + 1);
    const std::string call = sheet().calls().back();
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(call.rfind(std::string("socialPopup:facebook:") + profileClass::kShareMessage, 0),
              0u);
    EXPECT_NE(call.find(":image=" + documents("entireGroup1.png").string()), std::string::npos);
    EXPECT_NE(call.find(profileClass::kDefaultShareLink), std::string::npos);
    // While the sheet is up the link is kept on suspend.
    EXPECT_TRUE(profile->getFaceNGmailIsLive());
    EXPECT_TRUE(sentOn(profileClass::kShareRoute).empty());
    driver.advance(600);
    EXPECT_FALSE(profile->getFaceNGmailIsLive());
    auto sent = sentOn(profileClass::kShareRoute);
    ASSERT_EQ(sent.size(), 1u) << outcome;
    EXPECT_EQ(net.sent[sent[0]].msg, json::object());
    const int updates = mapUpdates();
    // The reply's content is arbitrary; that it arrives is enough for one map update.
    net.answer(sent[0], json{{"whatever", 1}});
    EXPECT_EQ(mapUpdates(), updates + 1);
    // Without this the second round would find the first round's message and fail the check that
    // nothing was sent yet.
    net.sent.clear();
    p->clearAll();
  }
}

}  // namespace
