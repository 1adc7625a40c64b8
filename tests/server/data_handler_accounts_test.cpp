/*
 * Drives the account routes of `dh::handle` in process, with no socket. Each test owns a `Server`
 * whose JSON `state` is the account store shared by its calls, and tests also write into it to set
 * coins, levels or names that no route call has produced. A call names its link by the `session`
 * string, and pushes come back through a callback that records them per uid. Accounts must exist
 * before they can be used: a guest or provider sign-in returns the uid and `sK` that later calls
 * present.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "pictorio_server/DataHandlerAccounts.hpp"

using nlohmann::json;
namespace dh = pictorio::server::data_handler;

namespace {

// Builds a new context for each call, so whatever one call leaves for the next has to live in
// `state`. An empty `session`, the default, stands for a link without a signed-in user.
struct Server {
  json state = json::object();
  std::map<std::string, std::vector<json>> pushed;  // uid -> bodies
  // Uids that count as having a link. A push to any other uid is reported as undelivered and not
  // recorded, and that is how a chat line ends up in the backlog.
  std::set<std::string> online;

  json call(const std::string& route, const json& body, const std::string& session = "") {
    dh::Context ctx{state, session,
                    [this](const std::string& uid, const std::string&, const json& b) {
                      // The false return is the handler's only sign that the player could not be
                      // reached.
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
  // One buffer serves all calls, so the returned pointer holds its text only until the next
  // `db()`. Pass it on at once, as the tests do, and never keep two results side by side.
  static std::string s;
  s = std::string("connector.dataBaseHandler.") + r;
  return s.c_str();
}

}  // namespace

TEST(DataHandlerAccounts, GuestsAndTheKeyCheck) {
  Server s;
  json g = s.guest();
  std::string uid = g["uid"];
  // The first letter tells the kinds of account apart: 'G' for a guest here, 'P' for a linked
  // account in the sign-in tests.
  ASSERT_EQ(uid[0], 'G');
  ASSERT_EQ(g["sK"].get<std::string>().size(), 32u);
  EXPECT_NE(s.guest()["uid"], uid);
  json details = s.call(db("fetchDetailsNeedAtStart"), {{"uid", uid}, {"sK", g["sK"]}});
  EXPECT_EQ(details["profile"]["coins"], 1000);
  // Lists and chats travel as JSON text inside the JSON reply, so they need a second parse before
  // they can be compared.
  EXPECT_EQ(json::parse(details["friends"]["friends"].get<std::string>()), json::array());
  EXPECT_EQ(json::parse(details["chat"]["chat"].get<std::string>()), json::object());
  // A wrong key, a missing key, an unknown uid, a body that is a string and a null body all get
  // the same reply, so the caller cannot tell which check failed.
  for (const json& body : {json{{"uid", uid}, {"sK", "wrong"}}, json{{"uid", uid}},
                           json{{"uid", "Gnone"}, {"sK", g["sK"]}}, json("text"), json()}) {
    EXPECT_EQ(s.call(db("fetchDetailsNeedAtStart"), body), json({{"sKMissMatch", true}}))
        << body.dump();
  }
  // Routes of the link's user check the key against that user.
  EXPECT_EQ(s.call(db("testFun"), {{"sK", g["sK"]}}, uid), json({{"ok", true}}));
  // The key is genuine but belongs to the guest, while the link is another user's, so it is
  // refused.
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
  // The guest's 1000 starting coins all go on this one skip, from level 1 to 2. The second call
  // finds 0 coins and answers "N".
  EXPECT_EQ(s.call(db("fetchCoinsToSkipLevel"), key), json({{"level", 2}, {"coins", 0}}));
  EXPECT_EQ(s.call(db("fetchCoinsToSkipLevel"), key), json({{"msg", "N"}}));
  // The refused skip must not have moved the level.
  EXPECT_EQ(s.call(db("getLevelDetails"), key)["level"], 2);
  // A free title is claimed at no cost; a priced one is refused.
  json t = s.call("connector.gameHandler.unlockTitle", {{"titleId", "t1"}}, uid);
  EXPECT_EQ(json::parse(t["title"].get<std::string>()), json::array({"t1"}));
  // The balance is still 0 after the skip. The refusal is the bare string "NC", not an object, so
  // callers must check the type before reading fields.
  EXPECT_EQ(s.call("connector.gameHandler.unlockTitle", {{"titleId", "tb"}}, uid), "NC");
  // Written straight into the store to afford one avatar: 1600 less the 1500 that "a2" costs
  // leaves the 100 checked below.
  s.state["accounts"][uid]["profile"]["coins"] = 1600;
  json a = s.call("connector.gameHandler.unlockedAvatar", {{"aid", "a2"}}, uid);
  EXPECT_EQ(a["coins"], 100);
  EXPECT_EQ(json::parse(a["avatarDetails"].get<std::string>()), json::array({"a2"}));
  json d = s.call("connector.gameHandler.unlockeDrawingTool", {{"did", "D1"}}, uid);
  EXPECT_EQ(json::parse(d["tools"].get<std::string>()).size(), 8u);  // already owned: unchanged
  // Unlock routes take the player from the link, so an empty session has nobody to charge and gets
  // an error.
  EXPECT_TRUE(
      s.call("connector.gameHandler.unlockTitle", {{"titleId", "t2"}}, "").contains("error"));
}

TEST(DataHandlerAccounts, FriendsRelaysAndBacklog) {
  Server s;
  json a = s.guest(), b = s.guest();
  std::string ua = a["uid"], ub = b["uid"];
  // A friend request and its acceptance make both players friends.
  s.online.insert(ub);
  // Only `ub` is online here, so pushes aimed at `ua` would not be recorded.
  s.call("connector.friendsHandler.msgDifferentiator",
         {{"msgType", "fr"}, {"msg", "Request"}, {"friendUid", ub}}, ua);
  ASSERT_EQ(s.pushed[ub].size(), 1u);
  // The request body carried no uid, so the one pushed was taken from the sender's link.
  EXPECT_EQ(s.pushed[ub][0]["uid"], ua);
  EXPECT_EQ(s.state["accounts"][ub]["friends"]["pending"], json::array({ua}));
  s.call("connector.friendsHandler.msgDifferentiator",
         {{"msgType", "af"}, {"msg", "AcceptRequest"}, {"friendUid", ua}}, ub);
  // Accepting moves the uid: it leaves the pending list as the friendship is stored.
  EXPECT_EQ(s.state["accounts"][ub]["friends"]["pending"], json::array());
  EXPECT_EQ(s.state["accounts"][ua]["friends"]["friends"], json::array({ub}));
  // A chat message to a player without a link waits in the backlog, delivered once.
  s.online.clear();
  s.call("connector.friendsHandler.msgDifferentiator",
         {{"msgType", "m"}, {"msg", "hi"}, {"friendUid", ub}, {"uid", ua}}, ua);
  // The backlog is grouped by sender uid, here `ua` with the single line "hi". Fetching it also
  // empties it, which the second fetch shows.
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
  // Each list arrives as JSON text. Of the two friends asked for, "Gnobody" has no account and is
  // dropped, leaving one. The text "bad" does not parse and counts as an empty list instead of
  // failing the batch.
  ASSERT_EQ(batch["friends"].size(), 1u);
  EXPECT_EQ(batch["friends"][0]["uid"], ua);
  EXPECT_EQ(batch["blocked"], json::array());
}

TEST(DataHandlerAccounts, SignInAndProgress) {
  Server s;
  json g = s.guest();
  const std::string gid = g["uid"];
  // The first sign-in with an unknown `sid` creates a linked account beside the guest's and asks
  // for a name.
  json first =
      s.call(db("facebookLogin"), {{"sid", "42"}, {"username", "x"}, {"fbToken", "t"}}, gid);
  const std::string linked = first["uid"];
  ASSERT_EQ(linked[0], 'P');
  EXPECT_EQ(first["askUsername"], true);
  // Known, but no name chosen yet: asked again, same account.
  EXPECT_EQ(s.call(db("facebookLogin"), {{"sid", "42"}}, gid)["askUsername"], true);
  // A stored username is what turns the reply from `askUsername` into `isPresent`, so it is set
  // here by hand.
  s.state["accounts"][linked]["username"] = "Zed";
  s.state["accounts"][linked]["profile"]["level"] = 4;
  // The reply must carry the key from the first sign-in: signing in again does not issue a new
  // one.
  json again = s.call(db("facebookLogin"), {{"sid", "42"}}, gid);
  EXPECT_EQ(again, (json{{"isPresent", true},
                         {"level", 4},
                         {"uid", linked},
                         {"sK", first["sK"]},
                         {"loginmethod", "f"}}));
  // The copy below must work for an account that has not chosen a name yet.
  s.state["accounts"][linked].erase("username");
  s.state["accounts"][g["uid"].get<std::string>()]["profile"]["level"] = 9;
  s.state["accounts"][g["uid"].get<std::string>()]["profile"]["level"] = 9;
  // `uid` is the target and `guid` the source, and the key is the source guest's, not the
  // target's. The target's level goes from 4 to 9.
  EXPECT_EQ(
      s.call(db("updateCurrentProgress"), {{"uid", linked}, {"guid", g["uid"]}, {"sK", g["sK"]}}),
      json({{"updated", true}}));
  EXPECT_EQ(s.state["accounts"][linked]["profile"]["level"], 9);
  EXPECT_EQ(
      s.call(db("updateCurrentProgress"), {{"uid", linked}, {"guid", g["uid"]}, {"sK", "no"}}),
      json({{"sKMissMatch", true}}));
}

// Checks how the `googleLogin` and `facebookLogin` bodies are reduced to one identity, and that
// each identity keeps leading to the same account.
TEST(DataHandlerAccounts, ProviderIdentitiesMapToOneAccountEach) {
  Server s;
  json g = s.guest();
  const std::string gid = g["uid"];
  auto google = [&](const json& body, const std::string& session) {
    return s.call(db("googleLogin"), body, session);
  };
  // Each Google sign-in brings a fresh "<account>:<nonce>"; the account part is the identity.
  json a = google({{"code", "alice:1"}, {"uid", gid}}, gid);
  ASSERT_EQ(a["askUsername"], true);
  // Naming the account makes a later sign-in answer `isPresent`, which is checked after the rows.
  s.state["accounts"][a["uid"].get<std::string>()]["username"] = "alice";
  struct Row {
    json body;
    bool sameAccount;
  } rows[] = {
      {{{"code", "alice:2"}}, true},
      {{{"code", true}, {"gToken", "alice:ios"}}, true},
      {{{"code", "alice"}}, true},
      {{{"code", "bob:1"}}, false},
  };
  // "alice:2" is cut at the colon to "alice". With `code` set to true the identity comes from
  // `gToken`, so "alice:ios" is alice too. A code without a colon is taken whole, and "bob:1"
  // opens another account.
  for (const auto& r : rows) {
    json reply = google(r.body, gid);
    EXPECT_EQ(reply["uid"] == a["uid"], r.sameAccount) << r.body;
  }
  EXPECT_EQ(google({{"code", "alice:3"}}, gid)["isPresent"], true);
  // An empty account part, as in ":x", is no identity. It is refused like a missing or empty code,
  // so such sign-ins cannot all fall into one shared account.
  for (const json& body : {json::object(), json{{"code", ""}}, json{{"code", ":x"}}, json("x")})
    EXPECT_TRUE(google(body, gid).contains("error")) << body;

  // Facebook and Google identities of the same name are different identities.
  json fb = s.call(db("facebookLogin"), {{"sid", "alice"}, {"uid", gid}}, gid);
  EXPECT_NE(fb["uid"], a["uid"]);
  EXPECT_EQ(fb["askUsername"], true);
  // The simulator's fixed code is an identity of its own.
  json sim = s.call(db("facebookLogin"), {{"code", "fixed"}, {"isS", true}}, gid);
  EXPECT_EQ(sim["askUsername"], true);
  // The same fixed code must lead back to the account it made the first time.
  EXPECT_EQ(s.call(db("facebookLogin"), {{"code", "fixed"}, {"isS", true}}, gid)["uid"],
            sim["uid"]);
  // Without `isS` the Facebook route does not accept a `code` as identity, and no `sid` was given.
  EXPECT_TRUE(s.call(db("facebookLogin"), {{"code", "fixed"}}, gid).contains("error"));
}

TEST(DataHandlerAccounts, FacebookAddedToTheLinksOwnGoogleAccount) {
  Server s;
  json a = s.call(db("googleLogin"), {{"code", "carol:1"}});
  const std::string uid = a["uid"];
  // With a name stored, this account would not answer `askUsername`, so that reply below can only
  // come from a newly made account.
  s.state["accounts"][uid]["username"] = "carol";
  // Gives the identity "taken" an account of its own before it is tried on carol's link.
  json other = s.call(db("facebookLogin"), {{"sid", "taken"}});

  // From another link, or for another uid, the identity makes a new account.
  EXPECT_EQ(s.call(db("facebookLogin"), {{"sid", "f1"}, {"uid", uid}}, "Gxyz")["askUsername"],
            true);
  // The link is carol's but the body names another uid. Both must name the same account before an
  // identity is added to it.
  EXPECT_EQ(s.call(db("facebookLogin"), {{"sid", "f2"}, {"uid", "Gxyz"}}, uid)["askUsername"],
            true);
  // A Facebook identity linked elsewhere answers for its own account.
  EXPECT_EQ(s.call(db("facebookLogin"), {{"sid", "taken"}, {"uid", uid}}, uid)["uid"],
            other["uid"]);

  json linked = s.call(db("facebookLogin"), {{"sid", "f3"}, {"uid", uid}}, uid);
  // Link and body agree and "f3" is new, so it joins the existing account. `fbUpdate` marks that
  // case, with neither a name question nor a new uid.
  ASSERT_EQ(linked["fbUpdate"], true);
  const std::string picture = linked["picture"];
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(picture.rfind("https://", 0), 0u);
  EXPECT_EQ(s.state["accounts"][uid]["picture"], picture);
  // Now a known identity of that account; a second Facebook identity is not added to it.
  EXPECT_EQ(s.call(db("facebookLogin"), {{"sid", "f3"}})["uid"], uid);
  // The account already holds "f3", so "f4" gets another account even though link and body agree.
  EXPECT_NE(s.call(db("facebookLogin"), {{"sid", "f4"}, {"uid", uid}}, uid)["uid"], uid);
}

TEST(DataHandlerAccounts, ProgressCopyMovesTheGuestsProgressOntoItsLinkedAccountOnly) {
  Server s;
  json g = s.guest();
  const std::string guid = g["uid"];
  json linked = s.call(db("googleLogin"), {{"code", "abc"}});
  const std::string uid = linked["uid"];
  // A reference into the store, so it shows what later calls change. `before` further down is a
  // copy and keeps the old values.
  json& accounts = s.state["accounts"];
  // The name differs from the guest's so that the copy can be seen to leave it alone.
  accounts[uid]["profile"]["nametoview"] = "Linked";
  accounts[uid]["profile"]["level"] = 3;
  accounts[guid]["profile"]["level"] = 7;
  accounts[guid]["profile"]["coins"] = 4321;
  accounts[guid]["stats"]["gamesCount"] = 12;
  accounts[guid]["rewards"]["hintCount"] = 9;
  const json before = accounts[uid];

  // Refused: a wrong or missing key, and targets that are not another linked account.
  const json key = g["sK"];
  // The bad targets are an unknown uid, the guest itself and a missing uid. A source that does not
  // exist counts as a key mismatch, not as a bad target.
  struct Row {
    json body;
    json reply;
  } refused[] = {
      {{{"uid", uid}, {"guid", guid}, {"sK", "wrong"}}, {{"sKMissMatch", true}}},
      {{{"uid", uid}, {"guid", guid}}, {{"sKMissMatch", true}}},
      {{{"uid", uid}, {"guid", "Gnone"}, {"sK", key}}, {{"sKMissMatch", true}}},
      {{{"uid", "Pnone"}, {"guid", guid}, {"sK", key}},
       {{"error", "no linked account to copy onto"}}},
      {{{"uid", guid}, {"guid", guid}, {"sK", key}}, {{"error", "no linked account to copy onto"}}},
      {{{"guid", guid}, {"sK", key}}, {{"error", "no linked account to copy onto"}}},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(s.call(db("updateCurrentProgress"), r.body), r.reply) << r.body;
  }
  // Comparing the whole account shows that no refusal left a partial copy behind.
  EXPECT_EQ(accounts[uid], before);

  EXPECT_EQ(s.call(db("updateCurrentProgress"), {{"uid", uid}, {"guid", guid}, {"sK", key}}),
            json({{"updated", true}}));
  // Level 3 becomes 7 and the coins become the guest's 4321. The values replace the old ones and
  // are not added to them.
  const json& p = accounts[uid]["profile"];
  EXPECT_EQ(p["level"], 7);
  EXPECT_EQ(p["coins"], 4321);
  EXPECT_EQ(p["nametoview"], "Linked");
  EXPECT_EQ(accounts[uid]["stats"]["gamesCount"], 12);
  EXPECT_EQ(accounts[uid]["rewards"]["hintCount"], 9);
  // The key is not part of the progress. If it were copied, the linked account's player would be
  // locked out with the key already handed out.
  EXPECT_EQ(accounts[uid]["sK"], linked["sK"]);
  // The linked account's own key now opens the copied progress.
  json details = s.call(db("fetchDetailsNeedAtStart"), {{"uid", uid}, {"sK", linked["sK"]}});
  EXPECT_EQ(details["profile"]["level"], 7);
}
