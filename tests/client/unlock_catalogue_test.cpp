/*
 * Holds the unlock catalogue's constant tables to rules written out separately here, then checks
 * how an unlockManager answers from them. The level table is compared row by row with the task
 * texts and a price rule, and the avatar, title and tool tables are checked for rules that tie one
 * field of a row to another. The remaining tests each build a fresh Fixture over an in-memory
 * profile, so prices or owned items set in one do not reach the next. Ownership follows what the
 * profile holds, while prices start from the tables and can be overridden by a price list.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "client/fakes.hpp"
#include "scripts/class/unlockManager.hpp"

using nlohmann::json;
namespace uc = unlock_catalogue;

namespace {

// The task texts as the level map shows them, spacing included.
const char* const kTexts[51] = {
    "Play 2 games",
    "Draw 2 drawings",
    "Guess 2 drawings",
    "Your drawings guessed 2 times",
    "Win 1 game",
    "Draw 5 drawings",
    "Swap your words 2 times",
    "Your drawings guessed 5 times",
    "Appreciate 2 other players in-game",
    "Share your drawing once",
    "Guess 5 drawing",
    "Use hint 2 times",
    "Guess 5 drawings within 30 sec",
    "Extend time 2 times in-game",
    "Win 1 game w/o using hint",
    "Choose your title",
    "Send 5 friend requests",
    "Change avatar once",
    "Add 1 friend",
    "Appreciating 10 other players",
    "draw 15 drawings",
    "Make others guess your drawing w/o using eraser tool",
    "Play 15 games",
    "Get your drawings guessed within 30 sec",
    "Use different drawing tools while drawing and win the game",
    "Use Hint to win 5 games",
    "Use word swap and win 5 games",
    "Use Extend Time in all the rounds",
    "Appreciate 30 players",
    "Somehow win 3 games consecutively",
    "Have 5 more friends",
    "Invite and play with friends 2 games",
    "Play 1 game with 3 or more friends",
    "Share your drawing 2 times",
    "Win 1 game with friends",
    "Win 5 games w/o using hint",
    "Win 5 games w/o using word swap",
    "Earn 100 trophies",
    "Guess 10 drawings within 30 sec",
    "Guessing all drawings in 1 game",
    "Win 5 number of games",
    "Guess all drawings in 2 games",
    "Play atleast 1 game 5 consecutive days",
    "Earn 200 trophies",
    "Win 5 party games ",
    "Have 15 more friends",
    "Get 100 appreciations",
    "Win 50 game",
    "Earn 500 coins",
    "Earn 300 trophies",
    "completed",
};

// The upper bounds are inclusive and tested in rising order, so the first match decides: level 7
// fails the first test and costs 2000, level 43 costs 7000 and level 44 costs 8000. The bands are
// five levels wide up to 40, then three, three and four. Level 51 lies past the last band and
// costs 0.
int skipPriceRule(int level) {
  if (level <= 5) return 1000;
  if (level <= 10) return 2000;
  if (level <= 15) return 2500;
  if (level <= 20) return 3000;
  if (level <= 25) return 3500;
  if (level <= 30) return 4000;
  if (level <= 35) return 5000;
  if (level <= 40) return 6000;
  if (level <= 43) return 7000;
  if (level <= 46) return 8000;
  if (level <= 50) return 10000;
  return 0;
}

// Members are initialised in declaration order, so storage must stay above profile and profile
// above unlock, as each is passed to the next.
struct Fixture {
  std::shared_ptr<MemoryProfileStorage> storage = std::make_shared<MemoryProfileStorage>();
  ProfileManager profile{storage};
  unlockManager unlock{profile, nullptr};
  Fixture() {
    // Both log sinks are replaced before initialize() runs, so what these objects log from there
    // on is dropped.
    profile.setLogSink([](const std::string&) {});
    unlock.setLogSink([](const std::string&) {});
    profile.initialize();
  }
};

}  // namespace

TEST(LevelTasks, FiftyOneRowsFollowTheRules) {
  int chest = 0;
  for (int level = 1; level <= 51; ++level) {
    SCOPED_TRACE(level);
    const levelTask& t = uc::kLevelTasks[level - 1];
    EXPECT_EQ(t.level, level);
    EXPECT_EQ(t.text, kTexts[level - 1]);
    EXPECT_EQ(t.coinsToSkip, skipPriceRule(level));
    int last = level % 10;
    bool hasChest = level <= 50 && (last == 3 || last == 5 || last == 8 || last == 0);
    EXPECT_EQ(t.treasure, hasChest);
    // The counter moves only on chest levels, because the increment sits in the taken branch:
    // levels 3, 5, 8 and 10 expect 1 to 4, level 13 expects 5 and level 14 expects 0.
    EXPECT_EQ(t.tsrOpenedCount, hasChest ? ++chest : 0);
    std::string title;
    // Level 5 takes index 0 of the title ids, level 35 index 6 and level 50 index 9.
    if (level % 5 == 0 && level <= 50) title = std::string(uc::kTitleIds[level / 5 - 1]);
    EXPECT_EQ(t.title, title);
    EXPECT_EQ(t.isFriendReq, level == 17 || level == 19 || level == 31 || level == 46);
  }
  EXPECT_EQ(chest, 20);
}

TEST(Catalogues, AvatarsTitlesAndTools) {
  std::set<std::string_view> ids;
  for (const auto& a : uc::kAvatars)
    ids.insert(a.id);
  // A set keeps one copy of a repeated id, so two rows sharing an id would count once.
  EXPECT_EQ(ids.size(), 26u);
  for (const auto& a : uc::kAvatars) {
    std::string n(a.id.substr(1));
    // Dropping the leading letter leaves the number that decides the frame: "a12" must have "12",
    // while "a23" must have "d4", since 23 - 19 = 4.
    int num = std::stoi(n);
    if (num <= 19) {
      EXPECT_EQ(a.frameName, n);
      EXPECT_FALSE(a.dontShow);
    } else if (num <= 25) {
      EXPECT_EQ(a.frameName, "d" + std::to_string(num - 19));
      EXPECT_TRUE(a.dontShow);
      EXPECT_EQ(a.coinsToSkip, 0);
    } else {
      EXPECT_TRUE(a.frameName.empty());
      EXPECT_TRUE(a.proflePic);
    }
    EXPECT_EQ(a.proflePic, a.id == "a26");
  }
  // Titles: texts exactly as shown, level-won ones free.
  const std::pair<const char*, const char*> texts[] = {
      {"t1", "BEGINNER"},      {"t2", "INK SLINGER"}, {"tb", "CHEERLEADER"}, {"th", "POTTER HEAD"},
      {"ti", "SPECIAL AGENT"}, {"tk", "VENGEFUL"},    {"tl", "NO TITLE"}};
  for (auto [id, text] : texts) {
    // Without this flag a missing id would pass, as the inner loop would then compare nothing.
    bool found = false;
    for (const auto& t : uc::kTitles) {
      if (t.id != id) continue;
      found = true;
      EXPECT_EQ(t.text, text);
    }
    EXPECT_TRUE(found) << id;
  }
  for (const auto& t : uc::kTitles) {
    EXPECT_EQ(t.showIfUnlocked, t.cost == 0 && t.id != "tl") << t.id;
    EXPECT_EQ(t.dontShow, t.id == "tl");
  }
  // This row is found by position, so inserting a row above it in the table breaks the check.
  EXPECT_EQ(uc::kTitles[17].frame, "special agent");
  for (const auto& t : uc::kDrawTools) {
    // Price, visibility and frame go together: a tool costing 0 is hidden and has no frame, and a
    // priced one is shown and must have a frame.
    EXPECT_EQ(t.dontShow, t.coinsToUnlock == 0) << t.id;
    EXPECT_EQ(t.frame.empty(), t.dontShow) << t.id;
  }
}

TEST(Catalogues, LookupsAndFallbacks) {
  Fixture f;
  auto& u = f.unlock;
  // The a26 row has an empty frame name, so its lookup gives d1, the same answer as for no avatar
  // at all.
  EXPECT_EQ(u.getAvatarFrame("a26"), "d1");
  EXPECT_EQ(u.getAvatarFrame(std::nullopt), "d1");
  EXPECT_EQ(u.getAvatarFrame("a12"), "12");
  EXPECT_EQ(u.getAvatarFrame("a23"), "d4");
  EXPECT_TRUE(unlockManager::amIChooseedMyPicAsAvatar("a26"));
  EXPECT_FALSE(unlockManager::amIChooseedMyPicAsAvatar("a2"));
  EXPECT_EQ(u.getTitleText(std::nullopt), "NO TITLE");
  EXPECT_EQ(u.getTitleText("zz"), "NO TITLE");
  EXPECT_EQ(u.getTitleText("th"), "POTTER HEAD");
  // An empty frame and no frame are different answers: the id tl gives an empty string, an absent
  // id gives no value.
  EXPECT_EQ(u.getTitleFrame("tl"), "");
  EXPECT_EQ(u.getTitleFrame(std::nullopt), std::nullopt);
  EXPECT_EQ(unlockManager::getIdofDrawTool("highLighter"), "D8");
  EXPECT_EQ(unlockManager::getIdofDrawTool("erasor"), "DB");
  EXPECT_EQ(unlockManager::getIdofDrawTool("eraser"), std::nullopt);
  EXPECT_EQ(u.getDrawToolFrame("D9"), "tools/paint");
  EXPECT_EQ(u.getDrawToolFrame("D1"), std::nullopt);
  EXPECT_EQ(u.MaximumTreasureopenedTillThisLevel(48), 19);
  // The count comes from the level's own row and is not carried forward: 48 is the nineteenth
  // chest level, but 49 has no chest and so answers 0.
  EXPECT_EQ(u.MaximumTreasureopenedTillThisLevel(49), 0);
  EXPECT_TRUE(u.didIgotTreasureByCompleteingLevel(13));
  EXPECT_FALSE(u.didIgotTreasureByCompleteingLevel(14));
  EXPECT_EQ(u.didIgotTitleByCompleteingLevel(35), "t7");
  EXPECT_EQ(u.didIgotTitleByCompleteingLevel(36), std::nullopt);
  EXPECT_EQ(u.getCoinsToSkip(43), 7000);
  EXPECT_EQ(u.getCoinsToSkip(44), 8000);
  EXPECT_EQ(u.getCoinsToSkip(51), 0);
  EXPECT_EQ(u.getText(51), "completed");
  // Levels outside the table take the nearest end: 60 reads as level 51 and 0 as level 1.
  EXPECT_EQ(u.getText(60), "completed");
  EXPECT_EQ(u.getText(0), "Play 2 games");
  EXPECT_TRUE(u.didIneedToFetchLevelDetails(46));
  EXPECT_EQ(u.getPriceToHint(), 100);
  EXPECT_EQ(u.getPriceToExtendTime(), 50);
  EXPECT_EQ(u.getPriceForTreasure(), 800);
  EXPECT_EQ(u.getAvatarIds().back(), "a26");
  EXPECT_EQ(u.getTiTleIds().back(), "tk");
}

TEST(Catalogues, OwnershipTests) {
  Fixture f;
  auto& u = f.unlock;
  EXPECT_FALSE(u.checkAvatarisUnlocked("a1"));  // nothing owned yet
  // This is written straight into the profile data as the text of a JSON array, so the ownership
  // check has to cope with that stored form; the later steps go through the setters.
  f.profile.getprofiledata()["drawingTools"] = R"(["DD"])";
  EXPECT_TRUE(u.checkDrawingToolsisUnlocked("DD"));
  EXPECT_FALSE(u.checkAllColorsUnlocked());
  f.profile.setDrawTools(json::array({"DD", "DE"}));
  EXPECT_TRUE(u.checkAllColorsUnlocked());
  EXPECT_FALSE(u.checkAllToolsUnlocked());
  f.profile.setDrawTools(json::array({"D4", "D5", "D6", "D7", "D8", "D9"}));
  EXPECT_TRUE(u.checkAllToolsUnlocked());

  // The hidden avatars a20 to a25 are never added, so owning them is not needed for the "all"
  // answer, while a26 is.
  json avatars = json::array();
  for (int i = 1; i <= 19; ++i)
    avatars.push_back("a" + std::to_string(i));
  f.profile.setavatar(avatars);
  EXPECT_FALSE(u.checkAllAvatarUnlocked());
  avatars.push_back("a26");
  f.profile.setavatar(avatars);
  EXPECT_TRUE(u.checkAllAvatarUnlocked());

  json titles = json::array({"tb", "tc", "td", "te", "tf", "tg", "th", "ti", "tj"});
  f.profile.setTitles(titles);
  EXPECT_FALSE(u.checkAllTitlesUnlocked());
  titles.push_back("tk");
  f.profile.setTitles(titles);
  EXPECT_TRUE(u.checkAllTitlesUnlocked());
  EXPECT_TRUE(u.checkTitleisUnlocked("tk"));
  // All titles have just counted as unlocked although t1 is not owned, so that total leaves it
  // out.
  EXPECT_FALSE(u.checkTitleisUnlocked("t1"));
}

TEST(PriceList, OverridesApplyAndBadEntriesAreIgnored) {
  Fixture f;
  auto& u = f.unlock;
  // Prices may come as numbers or as digit strings. Unknown ids, empty or non-numeric text, a
  // boolean and a negative price are mixed with good entries, to show that a bad entry neither
  // changes its own price nor stops the others from applying.
  u.updateCost(json::parse(R"({
    "avatarCost": {"a1": "950", "a2": 1600, "a3": "", "zz": 5, "a4": "cheap", "a5": true},
    "toolsCost": {"D4": 1400, "DX": 1},
    "titleCost": "",
    "levelCost": {"7": "2500", "52": 1, "x": 1, "8": -3},
    "priceOfHint": 120,
    "priceOfextnd": "60",
    "treasureCost": {"coins": 900}
  })"));
  EXPECT_EQ(u.getAvatarCoins("a1"), 950);
  EXPECT_EQ(u.getAvatarCoins("a2"), 1600);
  EXPECT_EQ(u.getAvatarCoins("a3"), 1200);
  EXPECT_EQ(u.getAvatarCoins("a4"), 900);
  EXPECT_EQ(u.getAvatarCoins("a5"), 1500);
  EXPECT_EQ(u.getDrawToolCoins("D4"), 1400);
  EXPECT_EQ(u.getTitleCoins("tb"), 1000);
  EXPECT_EQ(u.getCoinsToSkip(7), 2500);
  EXPECT_EQ(u.getCoinsToSkip(8), 2000);
  EXPECT_EQ(u.getPriceToHint(), 120);
  EXPECT_EQ(u.getPriceToExtendTime(), 60);
  EXPECT_EQ(u.getPriceForTreasure(), 900);
  // Another price list without hint or extend puts those back; a treasure without coins keeps.
  u.updateCost(json::parse(R"({"avatarCost": {}, "treasureCost": {}, "priceOfHint": "x"})"));
  // An unreadable hint price counts as a missing one: 120 goes back to the default 100, and the
  // absent extend price goes from 60 to 50.
  EXPECT_EQ(u.getPriceToHint(), 100);
  EXPECT_EQ(u.getPriceToExtendTime(), 50);
  EXPECT_EQ(u.getPriceForTreasure(), 900);
  // Avatar prices behave otherwise: an empty list leaves the earlier override of 950 in force.
  EXPECT_EQ(u.getAvatarCoins("a1"), 950);
  // The compile-time defaults never change.
  EXPECT_EQ(uc::kAvatars[0].coinsToSkip, 900);
}
