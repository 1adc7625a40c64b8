// The stand-in's friends handler: relays, accept and decline, block and unfriend with their
// "uf" push, search, suggestions and the scripted players.
#include <gtest/gtest.h>

#include <map>

#include "pictorio_server/DataHandlerAccounts.hpp"

using nlohmann::json;
namespace dh = pictorio::server::data_handler;

namespace {

// Runs friend routes against one JSON account store and records every push. Each push counts as
// delivered, so nothing here goes to the chat backlog.
struct Stand {
  json state = json::object();
  std::map<std::string, std::vector<json>> pushed;

  json call(const std::string& route, const json& body, const std::string& session) {
    dh::Context ctx{state, session,
                    [this](const std::string& uid, const std::string& r, const json& b) {
                      // Checked inside the callback, so a push on any other route fails the test
                      // that caused it.
                      EXPECT_EQ(r, "onChat");
                      pushed[uid].push_back(b);
                      return true;
                    }};
    return dh::handle(route, body, ctx);
  }
  // Creates a guest and writes the display name directly into the store. The result is the
  // creation reply, from which tests take the uid and `sK`.
  json player(const std::string& name) {
    json g = call("connector.dataBaseHandler.createNewGuestUser", json::object(), "");
    state["accounts"][g["uid"].get<std::string>()]["profile"]["nametoview"] = name;
    return g;
  }
  // Returns a copy, so it must be called again after each action. An unknown uid would be added to
  // the store as an empty entry by the lookup.
  json friendsOf(const std::string& uid) { return state["accounts"][uid]["friends"]; }
};

const std::string fh = "connector.friendsHandler.";

TEST(FriendsHandler, RequestAcceptChatAndUnfriend) {
  Stand s;
  std::string a = s.player("Alice")["uid"], b = s.player("Bob")["uid"];
  s.call(fh + "msgDifferentiator",
         {{"msgType", "fr"}, {"msg", "Request"}, {"fromUserName", "Alice"}, {"friendUid", b}}, a);
  ASSERT_EQ(s.pushed[b].size(), 1u);
  // The sender's details sit in a nested "event" object. Its uid comes from the link, since the
  // body named only the receiver.
  EXPECT_EQ(s.pushed[b][0]["event"]["uid"], a);
  EXPECT_EQ(s.pushed[b][0]["event"]["nametoview"], "Alice");
  EXPECT_EQ(s.friendsOf(b)["pending"], json::array({a}));

  // Accepting a request nobody sent is refused; the real one answers the requester's record.
  EXPECT_TRUE(s.call(fh + "checkFriendListAndAccept", {{"f_UID", b}}, a).contains("error"));
  // `f_UID` names the requester. This single call updates both friend lists and clears the pending
  // entry.
  json rec = s.call(fh + "checkFriendListAndAccept", {{"f_UID", a}}, b);
  EXPECT_EQ(rec["uid"], a);
  EXPECT_EQ(s.friendsOf(a)["friends"], json::array({b}));
  EXPECT_EQ(s.friendsOf(b)["friends"], json::array({a}));
  EXPECT_EQ(s.friendsOf(b)["pending"], json::array());
  s.call(fh + "msgDifferentiator", {{"msgType", "af"}, {"msg", "AcceptRequest"}, {"friendUid", a}},
         b);
  // The friendship is already stored by now, so what matters is the push, which tells the
  // requester who accepted.
  EXPECT_EQ(s.pushed[a].back()["event"]["uid"], b);

  // A chat line goes to both players, with the sender's uid.
  s.pushed.clear();
  s.call(fh + "msgDifferentiator", {{"msgType", "m"}, {"msg", "hi"}, {"friendUid", b}, {"uid", a}},
         a);
  ASSERT_EQ(s.pushed[a].size(), 1u);
  ASSERT_EQ(s.pushed[b].size(), 1u);
  EXPECT_EQ(s.pushed[b][0]["uid"], a);
  EXPECT_EQ(s.pushed[b][0]["friendUid"], b);

  EXPECT_EQ(s.call(fh + "unFriend", {{"f_UID", b}}, a), json({{"f_UID", b}}));
  EXPECT_EQ(s.friendsOf(b)["friends"], json::array());
  // The two sides see opposite uids: the reply to `a` names `b`, while the push to `b` names `a`,
  // the player who left.
  EXPECT_EQ(s.pushed[b].back(), json({{"msgType", "uf"}, {"ufEvent", {{"f_UID", a}}}}));
}

TEST(FriendsHandler, DeclineBlockAndTheBlockedSender) {
  Stand s;
  std::string a = s.player("Alice")["uid"], b = s.player("Bob")["uid"];
  s.call(fh + "msgDifferentiator", {{"msgType", "fr"}, {"friendUid", b}}, a);
  // Declining echoes the uid and only clears the request, so the player can still be blocked
  // afterwards.
  EXPECT_EQ(s.call(fh + "removeFriendReq", {{"f_UID", a}}, b), json({{"f_UID", a}}));
  EXPECT_EQ(s.friendsOf(b)["pending"], json::array());
  json blocked = s.call(fh + "blockFriend", {{"f_UID", a}}, b);
  EXPECT_EQ(blocked["uid"], a);
  EXPECT_EQ(s.friendsOf(b)["blocked"], json::array({a}));
  s.pushed.clear();
  s.call(fh + "msgDifferentiator", {{"msgType", "m"}, {"msg", "hey"}, {"friendUid", b}}, a);
  // Not even the sender's own echo is pushed, unlike the normal chat line in the test above, which
  // reaches both players.
  EXPECT_TRUE(s.pushed.empty());
  // Each route needs both a target in the body and a signed-in link, so leaving out either one
  // gives an error.
  for (const char* r : {"checkFriendListAndAccept", "removeFriendReq", "blockFriend", "unFriend"}) {
    EXPECT_TRUE(s.call(fh + r, json::object(), b).contains("error")) << r;
    EXPECT_TRUE(s.call(fh + r, {{"f_UID", a}}, "").contains("error")) << r;
  }
  EXPECT_TRUE(s.call(fh + "msgDifferentiator", {{"msgType", "m"}, {"friendUid", "Gnone"}}, a)
                  .contains("error"));
}

TEST(FriendsHandler, ScriptedPlayersAcceptAndAnswer) {
  Stand s;
  std::string a = s.player("Alice")["uid"];
  // No account is created for this uid; the handler plays it. The request is accepted within the
  // same call, so the "af" push and the friendship are there without a second step.
  s.call(fh + "msgDifferentiator", {{"msgType", "fr"}, {"friendUid", "P900001"}}, a);
  ASSERT_EQ(s.pushed[a].size(), 1u);
  EXPECT_EQ(s.pushed[a][0]["msgType"], "af");
  EXPECT_EQ(s.pushed[a][0]["event"]["nametoview"], "Ava");
  EXPECT_EQ(s.friendsOf(a)["friends"], json::array({"P900001"}));
  s.pushed.clear();
  s.call(fh + "msgDifferentiator",
         {{"msgType", "m"}, {"msg", "hello"}, {"friendUid", "P900001"}, {"uid", a}}, a);
  ASSERT_EQ(s.pushed[a].size(), 2u);  // the echo, then the answer
  EXPECT_EQ(s.pushed[a][0]["uid"], a);
  // The answer swaps the roles: the scripted player is the sender and `a` the receiver.
  EXPECT_EQ(s.pushed[a][1]["uid"], "P900001");
  EXPECT_EQ(s.pushed[a][1]["friendUid"], a);
  // Only the quoted text is looked for, so the wording around it may change.
  EXPECT_NE(s.pushed[a][1]["msg"].get<std::string>().find("hello"), std::string::npos);
}

TEST(FriendsHandler, SearchAndSuggestions) {
  Stand s;
  json me = s.player("Marta");
  std::string uid = me["uid"];
  // The upper-case name shows that "bert" is matched without regard to case and in the middle of a
  // name.
  s.player("ROBERTA");
  json found = s.call("connector.dataBaseHandler.searchFriends",
                      {{"searchText", "bert"}, {"uid", uid}, {"sK", me["sK"]}}, uid);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["nametoview"], "ROBERTA");
  // The player's own name is never found; a bad key is refused.
  EXPECT_TRUE(s.call("connector.dataBaseHandler.searchFriends",
                     {{"searchText", "mart"}, {"uid", uid}, {"sK", me["sK"]}}, uid)
                  .empty());
  EXPECT_EQ(s.call("connector.dataBaseHandler.searchFriends",
                   {{"searchText", "bert"}, {"uid", uid}, {"sK", "x"}}, uid),
            json({{"sKMissMatch", true}}));
  // The body has no uid, so the key is checked against the link's user.
  json suggested = s.call("connector.dataBaseHandler.suggestedFriends", {{"sK", me["sK"]}}, uid);
  // Only one other account was created here, so three or more entries need the scripted players
  // too, with Ava first.
  ASSERT_GE(suggested.size(), 3u);
  EXPECT_EQ(suggested[0]["name"], "Ava");
  for (const auto& e : suggested) {
    EXPECT_NE(e["uid"], uid);
    EXPECT_TRUE(e.contains("currentAvatar"));
  }
}

}  // namespace
