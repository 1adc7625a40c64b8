/*
 * Holds fixed tables of avatars, titles, drawing tools and level tasks, joined by short string
 * ids. A level row names the title it awards by its id in the title table, and two separate id
 * lists repeat the avatar and title rows that are not marked dontShow, so a change to one table
 * often needs a matching change in another. The array sizes are written out: an extra row does not
 * compile until its count is raised, while a missing one leaves an empty entry at the end.
 */
#pragma once

#include <array>
#include <string_view>

// The unlock catalogues and the level-task table as shipped; plain data, so the profile store
// can build its defaults from it without reaching the unlock manager.
// One avatar: price in coins, frame in the "avathar" atlas (empty: none, the own picture).
struct avatarEntry {
  // The text lies in string literals, so these views stay valid for the whole run and can be
  // copied freely.
  std::string_view id;
  // 900, 1200 or 1500 for a1 to a19, and 0 for the remaining rows.
  int coinsToSkip;
  std::string_view frameName;
  // Set for a20 to a26 except the last: those six rows have frames d1 to d6 and price 0. The prize
  // card also falls back to frame d1 when it has no unlock manager.
  bool dontShow;
  // True only for a26, the one row without a frame, so code that draws an avatar has to test for
  // it before looking up an atlas frame.
  bool proflePic;
};

// One title: the text as shown, price in coins, frame in the "title" atlas.
struct titleEntry {
  std::string_view id;
  std::string_view text;
  // 0 for the titles won by a level as well as for "NO TITLE", so a zero price alone does not tell
  // them apart; showIfUnlocked does.
  int cost;
  // Has to be looked up, not derived from text: "INK SLINGER" uses "inkslinger", "POTTER HEAD"
  // keeps its capitals and space, and "SPECIAL AGENT" uses "special agent".
  std::string_view frame;
  bool dontShow;
  bool showIfUnlocked;  // won by a level, listed only once owned
};

// One drawing tool, action or colour set; the id is its wire id in draw messages.
struct drawToolEntry {
  std::string_view id;
  // Code looks tools up by this name as well: the chest reel asks the unlock manager for the ids
  // of "colorPack1" to "colorPack3", so renaming one of those means changing both places.
  std::string_view name;
  int coinsToUnlock;
  std::string_view frame;  // in the shop atlas "shopAssests"; empty for hidden tools
  // In this table it goes together with a price of 0 and an empty frame; a tool that becomes
  // visible needs both filled in.
  bool dontShow;
  // Marks DC, DD and DE. The first of them is hidden and costs nothing, so being a colour set does
  // not mean being on sale.
  bool colorPack;
};

// One row of the level-task table.
struct levelTask {
  // Levels run from 1 without a gap, so level n is at index n - 1: level 5 is row 4. Inserting a
  // row would shift that relation for the rows after it.
  int level;
  int coinsToSkip;
  std::string_view text;
  // Every fifth level up to 50 names a title, t1 at level 5 through ta at level 50, matching the
  // ten rows of kTitles with showIfUnlocked set.
  std::string_view title;  // empty: the level awards no title
  // Goes together with a non-zero tsrOpenedCount. Chests fall on levels ending in 3, 5, 8 and 0.
  bool treasure;
  // Counts up by one from chest to chest, from 1 at level 3 to 20 at level 50. A chest added in
  // between means renumbering the later ones.
  int tsrOpenedCount;  // the chest's number, 0 without one
  // Set for levels 17, 19, 31 and 46, whose tasks are about sending requests or gaining friends.
  // Playing with friends, as in level 32, does not set it.
  bool isFriendReq;
};

namespace unlock_catalogue {

inline constexpr std::array<avatarEntry, 26> kAvatars{{
    {"a1", 900, "1", false, false},    {"a2", 1500, "2", false, false},
    {"a3", 1200, "3", false, false},   {"a4", 900, "4", false, false},
    {"a5", 1500, "5", false, false},   {"a6", 900, "6", false, false},
    {"a7", 1200, "7", false, false},   {"a8", 1200, "8", false, false},
    {"a9", 1500, "9", false, false},   {"a10", 900, "10", false, false},
    {"a11", 1500, "11", false, false}, {"a12", 1200, "12", false, false},
    {"a13", 1200, "13", false, false}, {"a14", 1500, "14", false, false},
    {"a15", 1500, "15", false, false}, {"a16", 900, "16", false, false},
    {"a17", 1200, "17", false, false}, {"a18", 1500, "18", false, false},
    {"a19", 900, "19", false, false},  {"a20", 0, "d1", true, false},
    {"a21", 0, "d2", true, false},     {"a22", 0, "d3", true, false},
    {"a23", 0, "d4", true, false},     {"a24", 0, "d5", true, false},
    {"a25", 0, "d6", true, false},     {"a26", 0, "", false, true},
}};

// The avatar rows without dontShow, in table order: a1 to a19, then a26 for the own picture. The
// hidden a20 to a25 are left out, so a position here does not match the table beyond a19.
inline constexpr std::array<std::string_view, 20> kAvatarIds{
    "a1",  "a2",  "a3",  "a4",  "a5",  "a6",  "a7",  "a8",  "a9",  "a10",
    "a11", "a12", "a13", "a14", "a15", "a16", "a17", "a18", "a19", "a26"};

inline constexpr std::array<titleEntry, 21> kTitles{{
    {"t1", "BEGINNER", 0, "beginner", false, true},
    {"t2", "INK SLINGER", 0, "inkslinger", false, true},
    {"t3", "GRADUATE", 0, "graduate", false, true},
    {"t4", "DAZZLER", 0, "dazzler", false, true},
    {"t5", "WHIZART", 0, "whizart", false, true},
    {"t6", "CHEESER", 0, "cheeser", false, true},
    {"t7", "ROCKSTAR", 0, "rockstar", false, true},
    {"t8", "SHERLOCK", 0, "sherlock", false, true},
    {"t9", "IMMORTAL", 0, "immortal", false, true},
    {"ta", "CELEBRITY", 0, "celebrity", false, true},
    {"tb", "CHEERLEADER", 1000, "CHEERLEADER", false, false},
    {"tc", "DIVINE", 2000, "DIVINE", false, false},
    {"td", "DJ", 2500, "DJ", false, false},
    {"te", "EMPEROR", 3000, "EMPEROR", false, false},
    {"tf", "HIPSTER", 3500, "HIPSTER", false, false},
    {"tg", "KAWAII", 4000, "KAWAII", false, false},
    {"th", "POTTER HEAD", 5000, "POTTER HEAD", false, false},
    {"ti", "SPECIAL AGENT", 6000, "special agent", false, false},
    {"tj", "SMELLY", 8000, "SMELLY", false, false},
    {"tk", "VENGEFUL", 10000, "VENGEFUL", false, false},
    {"tl", "NO TITLE", 0, "", true, false},
}};

// The ids of kTitles except tl, the hidden "NO TITLE" row. As tl is last, positions here match the
// table as long as it stays there.
inline constexpr std::array<std::string_view, 20> kTitleIds{
    "t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9", "ta",
    "tb", "tc", "td", "te", "tf", "tg", "th", "ti", "tj", "tk"};

// Ids count D1 to D9 and go on with DA to DG. Because they travel in draw messages, giving an
// existing id to another tool would change what those messages mean.
inline constexpr std::array<drawToolEntry, 16> kDrawTools{{
    {"D1", "pen", 0, "", true, false},
    {"D2", "pencil", 0, "", true, false},
    {"D3", "brush", 0, "", true, false},
    {"D4", "crayon", 1500, "tools/crayon", false, false},
    {"D5", "marker", 1000, "tools/marker", false, false},
    {"D6", "spray", 1500, "tools/spray", false, false},
    {"D7", "paintRoller", 2000, "tools/paintroller", false, false},
    {"D8", "highLighter", 3000, "tools/highlighter", false, false},
    {"D9", "backGround", 3000, "tools/paint", false, false},
    {"DA", "sizeChooser", 0, "", true, false},
    {"DB", "erasor", 0, "", true, false},
    {"DC", "colorPack1", 0, "", true, true},
    {"DD", "colorPack2", 1500, "color/colourset1", false, true},
    {"DE", "colorPack3", 1500, "color/colourset2", false, true},
    {"DF", "undoLastStroke", 0, "", true, false},
    {"DG", "clearAll", 0, "", true, false},
}};

// clang-format off
inline constexpr std::array<levelTask, 51> kLevelTasks{{
    {1, 1000, "Play 2 games", "", false, 0, false},
    {2, 1000, "Draw 2 drawings", "", false, 0, false},
    {3, 1000, "Guess 2 drawings", "", true, 1, false},
    {4, 1000, "Your drawings guessed 2 times", "", false, 0, false},
    {5, 1000, "Win 1 game", "t1", true, 2, false},
    {6, 2000, "Draw 5 drawings", "", false, 0, false},
    {7, 2000, "Swap your words 2 times", "", false, 0, false},
    {8, 2000, "Your drawings guessed 5 times", "", true, 3, false},
    {9, 2000, "Appreciate 2 other players in-game", "", false, 0, false},
    {10, 2000, "Share your drawing once", "t2", true, 4, false},
    {11, 2500, "Guess 5 drawing", "", false, 0, false},
    {12, 2500, "Use hint 2 times", "", false, 0, false},
    {13, 2500, "Guess 5 drawings within 30 sec", "", true, 5, false},
    {14, 2500, "Extend time 2 times in-game", "", false, 0, false},
    {15, 2500, "Win 1 game w/o using hint", "t3", true, 6, false},
    {16, 3000, "Choose your title", "", false, 0, false},
    {17, 3000, "Send 5 friend requests", "", false, 0, true},
    {18, 3000, "Change avatar once", "", true, 7, false},
    {19, 3000, "Add 1 friend", "", false, 0, true},
    {20, 3000, "Appreciating 10 other players", "t4", true, 8, false},
    {21, 3500, "draw 15 drawings", "", false, 0, false},
    {22, 3500, "Make others guess your drawing w/o using eraser tool", "", false, 0, false},
    {23, 3500, "Play 15 games", "", true, 9, false},
    {24, 3500, "Get your drawings guessed within 30 sec", "", false, 0, false},
    {25, 3500, "Use different drawing tools while drawing and win the game", "t5", true, 10, false},
    {26, 4000, "Use Hint to win 5 games", "", false, 0, false},
    {27, 4000, "Use word swap and win 5 games", "", false, 0, false},
    {28, 4000, "Use Extend Time in all the rounds", "", true, 11, false},
    {29, 4000, "Appreciate 30 players", "", false, 0, false},
    {30, 4000, "Somehow win 3 games consecutively", "t6", true, 12, false},
    {31, 5000, "Have 5 more friends", "", false, 0, true},
    {32, 5000, "Invite and play with friends 2 games", "", false, 0, false},
    {33, 5000, "Play 1 game with 3 or more friends", "", true, 13, false},
    {34, 5000, "Share your drawing 2 times", "", false, 0, false},
    {35, 5000, "Win 1 game with friends", "t7", true, 14, false},
    {36, 6000, "Win 5 games w/o using hint", "", false, 0, false},
    {37, 6000, "Win 5 games w/o using word swap", "", false, 0, false},
    {38, 6000, "Earn 100 trophies", "", true, 15, false},
    {39, 6000, "Guess 10 drawings within 30 sec", "", false, 0, false},
    {40, 6000, "Guessing all drawings in 1 game", "t8", true, 16, false},
    {41, 7000, "Win 5 number of games", "", false, 0, false},
    {42, 7000, "Guess all drawings in 2 games", "", false, 0, false},
    {43, 7000, "Play atleast 1 game 5 consecutive days", "", true, 17, false},
    {44, 8000, "Earn 200 trophies", "", false, 0, false},
    {45, 8000, "Win 5 party games ", "t9", true, 18, false},
    {46, 8000, "Have 15 more friends", "", false, 0, true},
    {47, 10000, "Get 100 appreciations", "", false, 0, false},
    {48, 10000, "Win 50 game", "", true, 19, false},
    {49, 10000, "Earn 500 coins", "", false, 0, false},
    {50, 10000, "Earn 300 trophies", "ta", true, 20, false},
    {51, 0, "completed", "", false, 0, false},
}};
// clang-format on

inline constexpr int kPriceToHint = 100;
inline constexpr int kPriceToExtendTime = 50;
inline constexpr int kPriceForTreasure = 800;

}  // namespace unlock_catalogue
