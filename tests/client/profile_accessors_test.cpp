/*
 * Checks ProfileManager's getters and setters against in-memory storage, with results compared as
 * JSON. The first test walks a table: each row gets its own storage and manager, its act changes
 * the record, and its read returns the value to compare. An empty optional is turned into JSON
 * null, so absent and present values go through the same comparison. The second test collects what
 * the setters report as user properties. Sinks are installed before initialize(), so they also
 * receive whatever it reports.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "client/fakes.hpp"
#include "scripts/class/ProfileManager.hpp"

using nlohmann::json;

namespace {

// One row of the table. Returning JSON from read lets a row check several results at once by
// packing them into an array.
struct Case {
  const char* name;
  // May be nullptr, which leaves the record as initialize() made it.
  std::function<void(ProfileManager&)> act;
  std::function<json(ProfileManager&)> read;
  // A nullptr here becomes JSON null, meaning that the value is expected to be absent.
  json expected;
};

// A default-made json is null, so an empty optional compares equal to an expected nullptr.
json opt(const std::optional<std::string>& v) {
  return v ? json(*v) : json();
}
json opt(const std::optional<long long>& v) {
  return v ? json(*v) : json();
}

}  // namespace

TEST(ProfileAccessors, FallbacksAndDerivedValues) {
  // Rows don't build on one another, so they can be added, moved or removed freely; anything a row
  // depends on belongs in its own act.
  const Case cases[] = {
      {"fresh level is 1", nullptr, [](ProfileManager& p) { return json(p.getLevel()); }, 1},
      {"fresh coins are absent", nullptr, [](ProfileManager& p) { return opt(p.getCoinsCount()); },
       nullptr},
      {"coins from text", [](ProfileManager& p) { p.setCoinsCount("250"); },
       [](ProfileManager& p) { return p.getprofiledata()["coins"]; }, 250},
      {"coins that are not a number are ignored",
       [](ProfileManager& p) {
         // The valid 10 comes first so that ignoring "lots" can be told from clearing the count:
         // the result stays 10 and is not null.
         p.setCoinsCount(10);
         p.setCoinsCount("lots");
       },
       [](ProfileManager& p) { return opt(p.getCoinsCount()); }, 10},
      {"titles text decoded on read, stored text kept",
       [](ProfileManager& p) { p.getprofiledata()["title"] = R"(["t1","tb"])"; },
       [](ProfileManager& p) {
         // Returns the decoded list and the raw field together. The field must still be text, so
         // reading does not rewrite the record.
         return json::array({p.getTitles(), p.getprofiledata()["title"]});
       },
       json::array({json::array({"t1", "tb"}), R"(["t1","tb"])"})},
      {"setTitles given text stores the list",
       [](ProfileManager& p) { p.setTitles(R"(["t1","tb"])"); },
       [](ProfileManager& p) { return p.getprofiledata()["title"]; }, json::array({"t1", "tb"})},
      {"undecodable owned list reads absent",
       [](ProfileManager& p) { p.getprofiledata()["avatar"] = "[oops"; },
       [](ProfileManager& p) { return p.getavatar(); }, nullptr},
      {"setLifeCount keeps lastTime",
       [](ProfileManager& p) {
         // The life record is JSON stored as text. Setting the count to 3 replaces the 0 and must
         // carry lastTime 1234 over.
         p.getprofiledata()["life"] = R"({"count":0,"lastTime":1234})";
         p.setLifeCount(3);
       },
       [](ProfileManager& p) {
         // Parsed before comparing, so spacing and key order in the stored text don't matter.
         return json::array(
             {p.getLifeCount(), json::parse(p.getprofiledata()["life"].get<std::string>())});
       },
       json::array({3, {{"count", 3}, {"lastTime", 1234}}})},
      {"setLifeCount without a record", [](ProfileManager& p) { p.setLifeCount(2); },
       [](ProfileManager& p) { return p.getprofiledata()["life"]; }, R"({"count":2})"},
      {"undecodable life counts 0", [](ProfileManager& p) { p.getprofiledata()["life"] = "{"; },
       [](ProfileManager& p) { return json(p.getLifeCount()); }, 0},
      {"badge counter true x3 then false",
       [](ProfileManager& p) {
         // Each true adds one, giving 3, and false resets the counter. A false that merely
         // subtracted would leave 2 instead of 0.
         p.setFriendCount(true);
         p.setFriendCount(true);
         p.setFriendCount(true);
         p.setFriendCount(false);
       },
       [](ProfileManager& p) { return json(p.getFriendCount()); }, 0},
      {"badge counter true x2",
       [](ProfileManager& p) {
         p.setChatCountForMain(true);
         p.setChatCountForMain(true);
       },
       [](ProfileManager& p) { return json(p.getChatCountForMain()); }, 2},
      {"setDay 5, 5",
       [](ProfileManager& p) {
         // The first call starts the day's count at 1 and repeating the same day raises it to 2.
         p.setDay(5);
         p.setDay(5);
       },
       [](ProfileManager& p) { return json(p.getSessionCountToday()); }, 2},
      {"setDay 5, 5, 6",
       [](ProfileManager& p) {
         // The count goes 1, 2 and then back to 1, because a different day starts over.
         p.setDay(5);
         p.setDay(5);
         p.setDay(6);
       },
       [](ProfileManager& p) { return json(p.getSessionCountToday()); }, 1},
      {"shared-game check true after setDay", [](ProfileManager& p) { p.setDay(5); },
       [](ProfileManager& p) { return json(p.getShareGameToday()); }, true},
      {"shared-game check false after setShareGameToday",
       [](ProfileManager& p) {
         // setDay() alone makes the check true, as the row above shows, so the false here comes
         // from setShareGameToday().
         p.setDay(5);
         p.setShareGameToday();
       },
       [](ProfileManager& p) { return json(p.getShareGameToday()); }, false},
      {"G user is not logged in", [](ProfileManager& p) { p.setUserID("G1"); },
       [](ProfileManager& p) {
         // The two checks are not opposites: a G user is neither logged in nor temporary. The
         // record's own field is read too, as setUserID() must keep it in step.
         return json::array({p.isLoggedinUser(), p.AmITempUser(), p.record()["IsloggedInUser"]});
       },
       json::array({false, false, false})},
      {"P user is logged in", [](ProfileManager& p) { p.setUserID("P1"); },
       [](ProfileManager& p) {
         return json::array({p.isLoggedinUser(), p.record()["IsloggedInUser"]});
       },
       json::array({true, true})},
      {"t user is temporary", [](ProfileManager& p) { p.setUserID("t1"); },
       [](ProfileManager& p) { return json(p.AmITempUser()); }, true},
      {"no user id: no account", nullptr,
       [](ProfileManager& p) {
         // Passes on the user id exactly as getUserID() returns it when none is set, and the name
         // shown must fall back to Guest.
         return json::array(
             {p.isLoggedinUser(), p.AmITempUser(), p.getUserNameToView(p.getUserID())});
       },
       json::array({false, false, "Guest"})},
      {"own G uid shows Guest despite a name",
       [](ProfileManager& p) {
         // A name is stored on purpose: for a G id it must not be shown.
         p.setUserID("G1");
         p.setUserName("Ann");
       },
       [](ProfileManager& p) { return json(p.getUserNameToView(std::string("G1"))); }, "Guest"},
      {"own P uid shows the name",
       [](ProfileManager& p) {
         p.setUserID("P1");
         p.setUserName("Ann");
       },
       [](ProfileManager& p) { return json(p.getUserNameToView(std::string("P1"))); }, "Ann"},
      {"own P uid without a name", [](ProfileManager& p) { p.setUserID("P1"); },
       [](ProfileManager& p) { return json(p.getUserNameToView(std::string("P1"))); }, "Guest"},
      {"another P uid shows Guest",
       [](ProfileManager& p) {
         // The stored name belongs to P1, so asking for P2 must not return it.
         p.setUserID("P1");
         p.setUserName("Ann");
       },
       [](ProfileManager& p) { return json(p.getUserNameToView(std::string("P2"))); }, "Guest"},
      {"other player linked", nullptr,
       [](ProfileManager&) {
         // Static calls that depend only on the id's text, so the row's manager goes unused. A
         // missing id counts as not logged in.
         return json::array({ProfileManager::isHeLoggedinUser(std::string("P9")),
                             ProfileManager::isHeLoggedinUser(std::string("G9")),
                             ProfileManager::isHeLoggedinUser(std::nullopt)});
       },
       json::array({true, false, false})},
      {"profile URL false before sign-in", nullptr,
       [](ProfileManager& p) { return opt(p.getProfileURL()); }, nullptr},
      {"lives timer false before a poll", nullptr,
       [](ProfileManager& p) { return p.getValOflifeTimer(); }, false},
      {"isBanned 0 when absent, 0 when given nothing",
       [](ProfileManager& p) { p.setisBanned(nullptr); },
       [](ProfileManager& p) { return json(p.getIsBanned()); }, 0},
      {"treasure count from nothing", [](ProfileManager& p) { p.increaseTreasureOpenedCount(); },
       [](ProfileManager& p) { return json(p.getTreasureOpenedCount()); }, 1},
      {"timers 0 when absent", nullptr,
       [](ProfileManager& p) {
         return json::array({p.getLifeTimerOne(), p.getLifeTimerTwo()});
       },
       json::array({0, 0})},
      {"adds shown game count default", nullptr,
       [](ProfileManager& p) { return json(p.getAddsShownGameCount()); }, 5},
      {"remove ads false when given nothing",
       [](ProfileManager& p) {
         // Set to true first, so the false at the end shows that null resets the flag and is not
         // simply ignored.
         p.setRemoveAdd(true);
         p.setRemoveAdd(nullptr);
       },
       [](ProfileManager& p) { return json(p.getRemoveAdd()); }, false},
      {"friends store empty when absent", [](ProfileManager& p) { p.record().erase("friends"); },
       [](ProfileManager& p) { return p.getfriends(); }, json::object()},
      {"getters share the stored table", [](ProfileManager& p) { p.getRewards()["hintCount"] = 4; },
       [](ProfileManager& p) { return p.record()["rewards"]["hintCount"]; }, 4},
      {"countdown volume", nullptr,
       [](ProfileManager& p) { return json(p.getCountDownAudioVolume()); }, 1},
      {"older table copy rows", nullptr,
       [](ProfileManager& p) {
         // Row 50 has a price and row 51 has none, so a lookup without a row yields null.
         return json::array({p.getCoinsToSkip(50), p.getText(1), p.getCoinsToSkip(51)});
       },
       json::array({10000, "Play 2 games", nullptr})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto storage = std::make_shared<MemoryProfileStorage>();
    ProfileManager p(storage);
    // Drops the log lines, including those written while rows store damaged text.
    p.setLogSink([](const std::string&) {});
    p.initialize();
    // Calling an empty std::function throws std::bad_function_call, so rows without an act have to
    // be skipped.
    if (c.act) c.act(p);
    EXPECT_EQ(c.read(p), c.expected);
  }
}

TEST(ProfileAccessors, UserPropertiesGoToAnalytics) {
  auto storage = std::make_shared<MemoryProfileStorage>();
  ProfileManager p(storage);
  // A list and not a map, so the order of the reports and repeated ones count in the comparison.
  std::vector<std::pair<std::string, std::string>> props;
  p.setUserPropertySink(
      [&](const std::string& n, const std::string& v) { props.emplace_back(n, v); });
  p.initialize();
  p.setCoinsCount("250");
  p.setTitles(R"(["t1","tb"])");
  p.setavatar(json::array({"a1"}));
  // Reports nothing: the expected list below has no entry for it.
  p.setDrawTools(json::array({"D1"}));
  using P = std::pair<std::string, std::string>;
  // Coins are reported by value, titles and avatars by length. The titles arrive as text, so the 2
  // is the length of the decoded list. An exact match also means that initialize() reported
  // nothing.
  EXPECT_EQ(props, (std::vector<P>{{"coins", "250"}, {"title_count", "2"}, {"avatar_count", "1"}}));
}
