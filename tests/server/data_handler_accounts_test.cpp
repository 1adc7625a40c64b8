#include <gtest/gtest.h>

#include <map>
#include <set>

#include "pictorio_server/DataHandlerAccounts.hpp"

using nlohmann::json;
namespace dh = pictorio::server::data_handler;

namespace {

struct Server {
  json state = json::object();
  std::map<std::string, std::vector<json>> pushed;  // uid -> bodies
  std::set<std::string> online;

  json call(const std::string& route, const json& body, const std::string& session = "") {
    dh::Context ctx{state, session,
                    [this](const std::string& uid, const std::string&, const json& b) {
                      if (!online.count(uid)) return false;
                      pushed[uid].push_back(b);
                      return true;
                    }};
    return dh::handle(route, body, ctx);
  }
  json guest() {
    return call("connector.dataBaseHandler.createNewGuestUser",
                {{"data", {{"platform", "android"}}}});
  }
};

const char* db(const char* r) {
  static std::string s;
  s = std::string("connector.dataBaseHandler.") + r;
  return s.c_str();
}

}  // namespace

TEST(DataHandlerAccounts, GuestsAndTheKeyCheck) {
  Server s;
  json g = s.guest();
  std::string uid = g["uid"];
  ASSERT_EQ(uid[0], 'G');
  ASSERT_EQ(g["sK"].get<std::string>().size(), 32u);
  EXPECT_NE(s.guest()["uid"], uid);
  json details = s.call(db("fetchDetailsNeedAtStart"), {{"uid", uid}, {"sK", g["sK"]}});
  EXPECT_EQ(details["profile"]["coins"], 1000);
  EXPECT_EQ(json::parse(details["friends"]["friends"].get<std::string>()), json::array());
  EXPECT_EQ(json::parse(details["chat"]["chat"].get<std::string>()), json::object());
  for (const json& body : {json{{"uid", uid}, {"sK", "wrong"}}, json{{"uid", uid}},
                           json{{"uid", "Gnone"}, {"sK", g["sK"]}}, json("text"), json()}) {
    EXPECT_EQ(s.call(db("fetchDetailsNeedAtStart"), body), json({{"sKMissMatch", true}}))
        << body.dump();
  }
  // Routes of the link's user check the key against that user.
  EXPECT_EQ(s.call(db("testFun"), {{"sK", g["sK"]}}, uid), json({{"ok", true}}));
  EXPECT_EQ(s.call(db("testFun"), {{"sK", g["sK"]}}, "Gother"), json({{"sKMissMatch", true}}));
  EXPECT_EQ(s.call(db("setNotificationIsOnorOF"), {{"params", {{"sK", "x"}}}}, uid),
            json({{"sKMissMatch", true}}));
  EXPECT_EQ(s.call("no.such.route", json::object()), json({{"error", "unknown route"}}));
}

TEST(DataHandlerAccounts, SkipLevelAndUnlocksSpendCoins) {
  Server s;
  json g = s.guest();
  std::string uid = g["uid"];
  json key = {{"uid", uid}, {"sK", g["sK"]}};
  EXPECT_EQ(s.call(db("fetchCoinsToSkipLevel"), key), json({{"level", 2}, {"coins", 0}}));
  EXPECT_EQ(s.call(db("fetchCoinsToSkipLevel"), key), json({{"msg", "N"}}));
  EXPECT_EQ(s.call(db("getLevelDetails"), key)["level"], 2);
  // A free title is claimed at no cost; a priced one is refused.
  json t = s.call("connector.gameHandler.unlockTitle", {{"titleId", "t1"}}, uid);
  EXPECT_EQ(json::parse(t["title"].get<std::string>()), json::array({"t1"}));
  EXPECT_EQ(s.call("connector.gameHandler.unlockTitle", {{"titleId", "tb"}}, uid), "NC");
  s.state["accounts"][uid]["profile"]["coins"] = 1600;
  json a = s.call("connector.gameHandler.unlockedAvatar", {{"aid", "a2"}}, uid);
  EXPECT_EQ(a["coins"], 100);
  EXPECT_EQ(json::parse(a["avatarDetails"].get<std::string>()), json::array({"a2"}));
  json d = s.call("connector.gameHandler.unlockeDrawingTool", {{"did", "D1"}}, uid);
  EXPECT_EQ(json::parse(d["tools"].get<std::string>()).size(), 8u);  // already owned: unchanged
  EXPECT_TRUE(
      s.call("connector.gameHandler.unlockTitle", {{"titleId", "t2"}}, "").contains("error"));
}

TEST(DataHandlerAccounts, FriendsRelaysAndBacklog) {
  Server s;
  json a = s.guest(), b = s.guest();
  std::string ua = a["uid"], ub = b["uid"];
  // A friend request and its acceptance make both players friends.
  s.online.insert(ub);
  s.call("connector.friendsHandler.msgDifferentiator",
         {{"msgType", "fr"}, {"msg", "Request"}, {"friendUid", ub}}, ua);
  ASSERT_EQ(s.pushed[ub].size(), 1u);
  EXPECT_EQ(s.pushed[ub][0]["uid"], ua);
  EXPECT_EQ(s.state["accounts"][ub]["friends"]["pending"], json::array({ua}));
  s.call("connector.friendsHandler.msgDifferentiator",
         {{"msgType", "af"}, {"msg", "AcceptRequest"}, {"friendUid", ua}}, ub);
  EXPECT_EQ(s.state["accounts"][ub]["friends"]["pending"], json::array());
  EXPECT_EQ(s.state["accounts"][ua]["friends"]["friends"], json::array({ub}));
  // A chat message to a player without a link waits in the backlog, delivered once.
  s.online.clear();
  s.call("connector.friendsHandler.msgDifferentiator",
         {{"msgType", "m"}, {"msg", "hi"}, {"friendUid", ub}, {"uid", ua}}, ua);
  json details = s.call(db("fetchDetailsNeedAtStart"), {{"uid", ub}, {"sK", b["sK"]}});
  EXPECT_EQ(json::parse(details["chat"]["chat"].get<std::string>()),
            json({{ua, json::array({"hi"})}}));
  details = s.call(db("fetchDetailsNeedAtStart"), {{"uid", ub}, {"sK", b["sK"]}});
  EXPECT_EQ(json::parse(details["chat"]["chat"].get<std::string>()), json::object());
  // Batches resolve known uids under the kind asked and skip unknown ones.
  json batch =
      s.call(db("fetchFriendsNeedAtStart"), {{"friends", json::array({ua, "Gnobody"}).dump()},
                                             {"pending", "[]"},
                                             {"removed", "[]"},
                                             {"blocked", "bad"}});
  ASSERT_EQ(batch["friends"].size(), 1u);
  EXPECT_EQ(batch["friends"][0]["uid"], ua);
  EXPECT_EQ(batch["blocked"], json::array());
  // Party messages reach every other listed member that has a link.
  s.online = {ua, ub};
  s.call("connector.friendsHandler.partyMessage",
         {{"msgType", "pm"}, {"friendsUid", json::array({ua, ub})}, {"msg", "yo"}}, ua);
  EXPECT_EQ(s.pushed[ub].back()["msg"], "yo");
  EXPECT_EQ(s.pushed[ua].size(), 0u);
}

TEST(DataHandlerAccounts, SignInAndProgress) {
  Server s;
  json g = s.guest();
  json first = s.call(db("facebookLogin"), {{"sid", "42"}, {"username", "x"}, {"fbToken", "t"}});
  EXPECT_EQ(first["uid"], "Pf42");
  EXPECT_EQ(first["askUsername"], true);
  s.state["accounts"]["Pf42"]["profile"]["nametoview"] = "Zed";
  json again = s.call(db("facebookLogin"), {{"sid", "42"}});
  EXPECT_EQ(again["isPresent"], true);
  EXPECT_EQ(again["sK"], first["sK"]);
  EXPECT_EQ(s.call(db("googleLogin"), {{"code", true}, {"gToken", "tok"}})["uid"], "Pgtok");
  EXPECT_TRUE(s.call(db("googleLogin"), json::object()).contains("error"));
  s.state["accounts"][g["uid"].get<std::string>()]["profile"]["level"] = 9;
  EXPECT_EQ(
      s.call(db("updateCurrentProgress"), {{"uid", "Pf42"}, {"guid", g["uid"]}, {"sK", g["sK"]}}),
      json({{"updated", true}}));
  EXPECT_EQ(s.state["accounts"]["Pf42"]["profile"]["level"], 9);
  EXPECT_EQ(
      s.call(db("updateCurrentProgress"), {{"uid", "Pf42"}, {"guid", g["uid"]}, {"sK", "no"}}),
      json({{"sKMissMatch", true}}));
}
