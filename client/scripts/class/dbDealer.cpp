/*
 * Sends the player's requests to the game server's database and friends routes and files the
 * answers in the profile store. Each method builds a JSON body, adds the user id or per-user key
 * where it is wanted, and passes the reply on to the caller's callback. Outside the start-up load,
 * the notification setting and testFun, requests go through sendChecked, which turns a rejected
 * key into a reset to the loading screen. The start-up load runs from fetchDetails through
 * onDetails into batched friend requests, and its callback waits until the friends store is
 * complete. The module at the end builds the dealer and sets its ports, which the methods use
 * without a null check.
 */
#include "scripts/class/dbDealer.hpp"

#include <array>
#include <engine/core/Console.hpp>
#include <engine/core/Runtime.hpp>
#include <engine/core/Timers.hpp>
#include <stdexcept>

#include "CustomConfig.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/SceneModule.hpp"
#include "scripts/network/NetworkPorts.hpp"

#include <engine/core/JsonText.hpp>
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/chatText.hpp"
#include "scripts/class/popupText.hpp"
#include "scripts/network/AppServerPort.hpp"

using nlohmann::json;
using profile_record::isSet;

namespace {

constexpr const char* kFetchDetails = "connector.dataBaseHandler.fetchDetailsNeedAtStart";
constexpr const char* kFetchFriends = "connector.dataBaseHandler.fetchFriendsNeedAtStart";

// The four lists of the friends store, in the order chains start.
constexpr std::array<const char*, 4> kChainOrder{"friends", "pending", "removed", "blocked"};
// The order in which a batch reply's lists are appended.
constexpr std::array<const char*, 4> kReplyOrder{"friends", "blocked", "pending", "removed"};

// A JSON text from the server, decoded under a guard; other values pass as they are.
json decoded(const json& value) {
  // A text that fails to parse comes out as null, the same as a missing field, so callers need
  // only check the type they want.
  if (!value.is_string()) return value;
  return engine::parseJson(value.get_ref<const std::string&>(), "a JSON text in a server reply")
      .value_or(json());
}

// Null stands for a missing key, a stored null and an `obj` that is no object, so lookups in a
// malformed reply need no check beforehand. The result is a copy, so changing it leaves `obj` as
// it was.
json field(const json& obj, const char* key) {
  if (!obj.is_object()) return json();
  auto it = obj.find(key);
  return it == obj.end() ? json() : *it;
}

// Gives the callers a body they can index by name: indexing an array or a text with a string key
// would throw, so anything but an object is replaced by an empty one.
json asTable(json msg) {
  return msg.is_object() ? std::move(msg) : json::object();
}

// All four keys are present even when empty, so the store has the same shape however few lists the
// server sends.
json emptyFriendsStore() {
  return json{{"friends", json::array()},
              {"pending", json::array()},
              {"removed", json::array()},
              {"blocked", json::array()}};
}

}  // namespace

// One start-up load's friends store under construction.
struct dbDealer::Load {
  // Run once, after the last batch of the last chain; may be empty.
  Callback callback;
  // The details reply, kept so that the callback receives it with the uid lists under "friends"
  // replaced by the full records.
  json reply;
  json store = emptyFriendsStore();
  std::array<json, 4> lists;  // uids per kind, in kChainOrder
  // Kinds whose uid list is not yet fully answered; the load ends when this reaches 0.
  int chainsRunning = 0;
  bool completed = false;
};

// Keeps references to the profile and the timers and a plain pointer to the link, so all three
// must outlive the dealer. `net` may be null: requests are then dropped.
dbDealer::dbDealer(ProfileManager& profile, client::ServerPort* net, engine::Timers& timers)
    : profile_(profile), net_(net), timers_(timers) {}

dbDealer::~dbDealer() = default;

// The line goes to the log hook when one is set, otherwise to the console.
void dbDealer::logLine(const std::string& line) const {
  std::string text = "From dbDealer : " + line;
  if (log_) {
    log_(text);
  } else {
    engine::print(text);
  }
}

// The handler receives the dealer as an argument, so the lambdas of the callers need not capture
// `this`. `onReply` may be empty. When the request is dropped for want of a link, `onReply` is not
// called, so a caller must not count on an answer.
void dbDealer::send(const std::string& route, const json& msg,
                    std::function<void(dbDealer&, const json&)> onReply) {
  if (!net_) return;  // no link: dropped, as while disconnected
  net_->request(route, msg, life_.bind([this, onReply = std::move(onReply)](const json& reply) {
    if (onReply) onReply(*this, reply);
  }));
}

// On a rejected key the reset has already run and `onReply` is skipped, so the caller's callback
// hears nothing. With an empty `onReply` the key check still takes place.
void dbDealer::sendChecked(const std::string& route, const json& msg,
                           std::function<void(dbDealer&, const json&)> onReply) {
  send(route, msg, [onReply = std::move(onReply)](dbDealer& self, const json& reply) {
    if (self.keyMismatch(reply)) return;
    if (onReply) onReply(self, reply);
  });
}

// Not a pure test: true means the identity is already cleared and the loading screen is on its
// way, so the caller must stop handling the reply at once.
bool dbDealer::keyMismatch(const json& reply) {
  if (!isSet(field(reply, "sKMissMatch"))) return false;
  logLine("the server rejected the per-user key; starting again as a new player");
  keyMismatchReset();
  return true;
}

// The identity goes before the loading screen comes, so the start-up flow finds no id or key;
// withUid and withKey then leave both fields out of new requests.
void dbDealer::keyMismatchReset() {
  profile_.setUserName(std::nullopt);
  profile_.setUserID(std::nullopt);
  profile_.setsecretKey(std::nullopt);
  goToLoadingScreen();
}

void dbDealer::goToLoadingScreen() {
  if (net_) {
    // The callbacks are emptied before the link is closed, so they are already gone when the
    // disconnect happens.
    net_->setEmptyCallbacks();
    net_->justDisconnect();
  }
  // When the loading scene is current the link is gone and no scene change would come: its
  // start-up flow runs again instead.
  if (ports_.scenes->isLoadingSceneCurrent()) {
    ports_.scenes->restartLoadingScene();
  } else {
    ports_.scenes->openLoadingScene();
  }
}

// Without a key the field is left out, not sent as null. When the profile has one, it replaces any
// "sK" the caller put into the message.
void dbDealer::withKey(json& msg) const {
  if (auto key = profile_.getsecretKey()) msg["sK"] = *key;
}

// Same rule as withKey: left out when unknown, overwriting the caller's "uid" when known.
void dbDealer::withUid(json& msg) const {
  if (auto uid = profile_.getUserID()) msg["uid"] = *uid;
}

// Runs `fn` a single time after `ms` milliseconds, and hands it the dealer as send does.
void dbDealer::later(double ms, std::function<void(dbDealer&)> fn) {
  timers_.performWithDelay(
      ms, life_.bind([this, fn = std::move(fn)](const engine::TimerEvent&) { fn(*this); }), 1,
      life_.lifetime());
}

// ---------------------------------------------------------------------------------------------
// Start-up load

void dbDealer::fetchDetails(Callback callback) {
  // A retry comes back through here, so id and key are read from the profile afresh each time.
  json msg = json::object();
  withUid(msg);
  withKey(msg);
  // The id is fixed at the time of sending, so the chat backlog in the reply is filed for the
  // player who asked. It is null when the profile has no id yet.
  json ownUid = msg.contains("uid") ? msg["uid"] : json();
  // Plain send, because onDetails checks the key itself, after the checks for an unusable reply
  // and for code 500.
  send(kFetchDetails, msg, [callback, ownUid](dbDealer& self, const json& reply) {
    self.onDetails(reply, callback, ownUid);
  });
}

// The order of the checks matters: an unusable reply or a 500 is retried before the key is looked
// at, and a rejected key is handled before a general error, since asking again with the same key
// would not help. The caller's callback stays silent through the retries and runs only after a
// reply that passes all four checks.
void dbDealer::onDetails(const json& reply, const Callback& callback, const json& ownUid) {
  if (!reply.is_object()) {
    logLine("details reply is not a record; asking again");
    later(kRetryDelayMs, [callback](dbDealer& self) { self.fetchDetails(callback); });
    return;
  }
  json code = field(reply, "code");
  if (code.is_number() && code.get<double>() == 500) {
    // Not at once: a failing server would otherwise be asked in a tight loop.
    logLine("details: server error 500; asking again");
    later(kRetryDelayMs, [callback](dbDealer& self) { self.fetchDetails(callback); });
    return;
  }
  if (keyMismatch(reply)) return;
  if (isSet(field(reply, "error"))) {
    logLine("details: the server reported an error; asking again");
    later(kRetryDelayMs, [callback](dbDealer& self) { self.fetchDetails(callback); });
    return;
  }

  // One write of the whole record for the steps below, not one per setter and backlog message.
  auto batch = std::make_unique<ProfileManager::SaveBatch>(profile_);
  // Read before the setters below take in the server's data, so that setLevel can put back the
  // value held before this reply.
  int level = profile_.getLevel();
  json profileRecord = field(reply, "profile");
  if (!profileRecord.is_object()) profileRecord = json::object();
  profile_.setprofiledata(profileRecord);
  profile_.setstats(field(reply, "stats"));
  profile_.setisBanned(field(reply, "isBanned"));
  profile_.setRewards(field(reply, "rewards"));
  // A reply without a profile leaves the stored value alone; a profile without "adGift" passes
  // null to the setter.
  if (reply.contains("profile")) profile_.setRemoveAdd(field(profileRecord, "adGift"));
  // The level shown is the local one; the level map walks it up to the server's.
  profile_.setLevel(level);
  if (json picture = field(reply, "picture"); picture.is_string()) {
    profile_.setProfileURL(picture.get<std::string>());
  }
  // Must come after setprofiledata and the other setters above but inside the batch, since each
  // merged message also sets the unread counts.
  if (json chat = field(reply, "chat"); !chat.is_null()) mergeChatBacklog(chat, ownUid);
  // mergeChatBacklog assigns straight into the table that getMsgTable refers to, past the setter;
  // this passes the merged table through it.
  profile_.setMsgTable(profile_.getMsgTable());
  if (json name = field(profileRecord, "nametoview"); name.is_string()) {
    profile_.setUserName(name.get<std::string>());
  }
  // The party details may come as an object or as its JSON text; decoded accepts both. Anything
  // else, an unparsable text included, means no invitation.
  if (json party = decoded(field(profileRecord, "partyDetails")); party.is_object()) {
    json invite{{"rid", field(party, "rid")}, {"fromUserName", field(party, "name")}};
    later(kPartyInviteDelayMs,
          [invite](dbDealer& self) { self.ports_.screens->showPartyPopUp(invite); });
  }

  // Ended here and not at the end of the method, so the batch is closed before the callback runs
  // or the friend requests go out.
  batch.reset();

  json friends = field(reply, "friends");
  // No "friends" at all leaves the stored lists as they are, unlike four empty lists, which clear
  // them further down.
  if (friends.is_null()) {
    if (callback) callback(reply);
    return;
  }
  auto load = std::make_shared<Load>();
  load->callback = callback;
  load->reply = reply;
  std::size_t outstanding = 0;
  for (std::size_t k = 0; k < kChainOrder.size(); ++k) {
    // Each list may itself be a JSON text. A missing or malformed one counts as empty, and if all
    // four are, no request is needed.
    json list = decoded(field(friends, kChainOrder[k]));
    if (!list.is_array()) list = json::array();
    outstanding += list.size();
    load->lists[k] = std::move(list);
  }
  if (outstanding == 0) {
    // Another account's lists must not stay on show.
    profile_.setfriends(emptyFriendsStore());
    if (callback) callback(reply);
    return;
  }
  // At least one list has an entry here, which startFriendBatches relies on: with none, no reply
  // would ever come to finish the load.
  startFriendBatches(load);
}

// Adds messages that waited on the server to the per-friend table and raises the unread counts.
// The backlog maps a friend's uid to an array of texts. With own uid "3", a backlog of {"7":
// ["hi"]} appends to the list under "7" an entry with friendUid "3", msg "hi" and
// uidOfMsgToDisplay "7", and the count for "7" goes up by one.
void dbDealer::mergeChatBacklog(const json& chat, const json& ownUid) {
  json backlog = decoded(field(chat, "chat"));
  if (!backlog.is_object()) {
    if (!backlog.is_null()) logLine("chat backlog is not a record; ignored");
    return;
  }
  // Both are working copies. The counts go back to the profile after each message, the table once
  // at the end.
  json table = profile_.getMsgTable();
  json counts = profile_.getChatCount();
  for (const auto& [friendUid, messages] : backlog.items()) {
    if (!messages.is_array()) continue;
    // Indexing creates the entry for a friend without messages as null, which the next line turns
    // into an array. The reference stays valid because nothing else is inserted into the table
    // while this friend is handled.
    json& list = table[friendUid];
    if (!list.is_array()) list = json::array();
    for (const json& text : messages) {
      // Numbers are accepted as well and stored as their text, so 42 becomes "42"; other types are
      // skipped and not counted.
      if (!text.is_string() && !text.is_number()) continue;
      // Kept as a relayed line is: cut to what the chat screens hold.
      const std::string msg = text.is_string() ? text.get<std::string>() : text.dump();
      list.push_back({{"friendUid", ownUid},
                      {"msg", client::popup_text::cutUtf8(msg, client::chat_text::kUnbrokenKeep)},
                      {"uidOfMsgToDisplay", friendUid}});
      json& unread = counts[friendUid];
      if (!unread.is_object()) unread = json::object();
      json& count = unread["count"];
      // A missing or non-numeric count starts at 0, so the first message gives 1.
      count = (count.is_number() ? count.get<long long>() : 0) + 1;
      profile_.setChatCount(counts);
      profile_.setFriendCount(true);
    }
    // The oldest messages stand at the front and go first: a list three over the limit loses its
    // first three entries.
    if (list.size() > kMaxMessagesPerFriend) {
      list.erase(list.begin(),
                 list.begin() + static_cast<std::ptrdiff_t>(list.size() - kMaxMessagesPerFriend));
    }
  }
  profile_.getMsgTable() = std::move(table);
  // The screens are told only now, when the profile already holds the merged table and counts.
  ports_.screens->mainMenuFriendsCount();
  ports_.screens->friendsChatCountFunc();
}

// Starts one chain of requests per non-empty list. All chains are counted before the first request
// goes out; counting while sending would let a reply that arrives early bring the counter to 0 and
// finish the load with other lists still unsent.
void dbDealer::startFriendBatches(const std::shared_ptr<Load>& load) {
  for (std::size_t k = 0; k < kChainOrder.size(); ++k) {
    if (!load->lists[k].empty()) ++load->chainsRunning;
  }
  for (std::size_t k = 0; k < kChainOrder.size(); ++k) {
    if (!load->lists[k].empty()) sendFriendBatch(load, k, 0);
  }
}

// Asks for the records of one slice of a list and, from the reply, sends the next slice, so each
// kind has one request under way at a time while the kinds run side by side. If kFriendBatch were
// 10, a list of 25 would go out as entries 0 to 9, 10 to 19 and 20 to 24. The captured `load`
// keeps the shared state alive between replies.
void dbDealer::sendFriendBatch(const std::shared_ptr<Load>& load, std::size_t kind,
                               std::size_t offset) {
  // A reference into the shared load, used only while building this request; the handler reaches
  // the list through `load` again.
  const json& uids = load->lists[kind];
  std::size_t end = std::min(offset + kFriendBatch, uids.size());
  json batch = json::array();
  for (std::size_t i = offset; i < end; ++i)
    batch.push_back(uids[i]);
  json body = json::object();
  for (std::size_t k = 0; k < kChainOrder.size(); ++k) {
    // The body names all four kinds, each as a JSON text and not as an array; the ones not asked
    // for carry "[]".
    body[kChainOrder[k]] = (k == kind ? batch : json::array()).dump();
  }
  send(kFetchFriends, body, [load, kind, end](dbDealer& self, const json& reply) {
    // A reply arriving after the end must not add to the finished store or run the callback a
    // second time.
    if (load->completed) return;
    // All four lists are read whichever kind was asked for, so a record lands in the list where
    // the reply puts it. A missing list adds nothing, and the chain still moves on.
    for (const char* k : kReplyOrder) {
      json records = field(reply, k);
      if (!records.is_array()) continue;
      for (json& r : records) {
        if (r.is_object()) load->store[k].push_back(std::move(r));
      }
    }
    // `end` is both the end of this slice and the start of the next one.
    if (end < load->lists[kind].size()) {
      self.sendFriendBatch(load, kind, end);
      return;
    }
    // This chain is done. With only friends and blocked filled, the counter starts at 2: the first
    // chain to finish leaves 1 and returns, the second reaches 0 and completes the load.
    if (--load->chainsRunning > 0) return;
    load->completed = true;
    // Stored before the callback runs, so the callback finds the full lists in the profile as well
    // as in its reply.
    self.profile_.setfriends(load->store);
    if (load->callback) {
      load->reply["friends"] = load->store;
      load->callback(load->reply);
    }
  });
}

// ---------------------------------------------------------------------------------------------
// Other routes

void dbDealer::getLevelDetails(const json&, Callback callback) {
  // The message argument is ignored; the request carries only the player's id and key.
  json msg = json::object();
  withUid(msg);
  withKey(msg);
  sendChecked("connector.dataBaseHandler.getLevelDetails", msg,
              [callback](dbDealer&, const json& reply) {
                if (callback) callback(reply);
              });
}

void dbDealer::createNewGuestUser(json msg, Callback callback) {
  msg = asTable(std::move(msg));
  // Replaces any "data" the caller supplied. Neither id nor key is added, as the request is for a
  // new user.
  msg["data"] = {{"platform", ports_.platform->platformName()}};
  sendChecked("connector.dataBaseHandler.createNewGuestUser", msg,
              [callback](dbDealer&, const json& reply) {
                if (callback) callback(reply);
              });
}

void dbDealer::facebookLogin(const json& msg, Callback callback) {
  // The record under "code" is itself the request body; other fields of `msg` are not sent.
  json record = asTable(field(msg, "code"));
  if (ports_.platform->isSimulator()) record["isS"] = true;
  sendChecked("connector.dataBaseHandler.facebookLogin", record,
              [callback](dbDealer&, const json& reply) {
                if (callback) callback(reply);
              });
}

void dbDealer::googleLogin(const json& msg, Callback callback) {
  sendChecked("connector.dataBaseHandler.googleLogin", asTable(field(msg, "code")),
              [callback](dbDealer&, const json& reply) {
                if (callback) callback(reply);
              });
}

void dbDealer::updateCurrentProgress(json msg, Callback callback) {
  msg = asTable(std::move(msg));
  withKey(msg);
  sendChecked("connector.dataBaseHandler.updateCurrentProgress", msg,
              [callback](dbDealer&, const json& reply) {
                if (callback) callback(reply);
              });
}

void dbDealer::fetchCoinsToSkipLevel(json msg, Callback callback) {
  msg = asTable(std::move(msg));
  withKey(msg);
  sendChecked("connector.dataBaseHandler.fetchCoinsToSkipLevel", msg,
              [callback](dbDealer&, const json& reply) {
                if (callback) callback(reply);
              });
}

// Of the caller's message only the uid goes out. No callback is taken, but a rejected key in the
// reply still causes the reset.
void dbDealer::appreciationsCount(const json& msg) {
  json body = json::object();
  if (json uid = field(msg, "uid"); !uid.is_null()) body["uid"] = uid;
  withKey(body);
  sendChecked("connector.dataBaseHandler.appreciationsCount", body, nullptr);
}

// Puts the two flags and the message into one line of text. With the drawing flag set, the chat
// flag not set and the message "hi" it gives "reporting about draw  true  reporting about chat
// false  HisMsg:hi"; the double blanks come from the padding of both the labels and the flag
// words. A missing message becomes one blank.
std::string dbDealer::reportText(const json& msg) {
  auto flag = [](const json& v) { return isSet(v) ? " true " : " false "; };
  json message = field(msg, "message");
  std::string text = message.is_string() ? message.get<std::string>()
                     : message.is_null()
                         ? std::string(" ")
                         : message.dump(-1, ' ', false, json::error_handler_t::replace);
  // The leading std::string makes the chain of + a string concatenation; two bare literals could
  // not be added.
  return std::string("reporting about draw ") + flag(field(msg, "report_drawing")) +
         " reporting about chat " + flag(field(msg, "report_msg")) + " HisMsg:" + text;
}

void dbDealer::userReport(const json& msg, Callback callback) {
  json body{{"data",
             {{"reporter_id", field(msg, "reporter_id")},
              {"reported_id", field(msg, "reported_id")},
              {"custom_text", reportText(msg)}}}};
  withKey(body);
  sendChecked("connector.dataBaseHandler.userReport", body,
              [callback](dbDealer&, const json& reply) {
                if (callback) callback(reply);
              });
}

void dbDealer::msgDifferentiator(const json& relayMessage, Callback callback) {
  sendChecked("connector.friendsHandler.msgDifferentiator", relayMessage,
              [callback](dbDealer&, const json& reply) {
                if (callback) callback(reply);
              });
}

void dbDealer::partyMessage(const json& relayMessage, Callback callback) {
  sendChecked("connector.friendsHandler.partyMessage", relayMessage,
              [callback](dbDealer&, const json& reply) {
                // Null, an empty object and an empty text count as no answer and do not reach the
                // callback. An empty array does.
                bool noBody = reply.is_null() || (reply.is_object() && reply.empty()) ||
                              (reply.is_string() && reply.get_ref<const std::string&>().empty());
                if (!noBody && callback) callback(reply);
              });
}

void dbDealer::searchFriends(json msg, Callback callback) {
  msg = asTable(std::move(msg));
  withKey(msg);
  withUid(msg);
  sendChecked("connector.dataBaseHandler.searchFriends", msg,
              [callback](dbDealer&, const json& reply) {
                if (callback) callback(reply);
              });
}

void dbDealer::suggestedFriends(json msg, Callback callback) {
  msg = asTable(std::move(msg));
  withKey(msg);
  sendChecked("connector.dataBaseHandler.suggestedFriends", msg,
              [callback](dbDealer&, const json& reply) {
                if (callback) callback(reply);
              });
}

void dbDealer::changeCurrentavatar(json msg, Callback callback, Callback onAnyReply) {
  msg = asTable(std::move(msg));
  // Kept for the reply handler, so the avatar stored is the one this request asked for, even if
  // another request follows before the answer.
  json aid = field(msg, "Aid");
  withKey(msg);
  sendChecked("connector.dataBaseHandler.changeCurrentavatar", msg,
              [callback, onAnyReply, aid](dbDealer& self, const json& reply) {
                // Runs for each reply that passes the key check, refusals included; `callback`
                // runs only once the server confirms the change.
                if (onAnyReply) onAnyReply(reply);
                if (!isSet(field(reply, "avatarUpdated"))) return;
                // The profile and the analytics property change only after the confirmation. An id
                // that is not a text leaves both alone, but the callback still runs.
                if (aid.is_string()) {
                  self.profile_.setcurrentavatar(aid.get<std::string>());
                  self.ports_.analytics->setUserProperty("avatar_current", aid.get<std::string>());
                }
                if (callback) callback(reply);
              });
}

void dbDealer::changeCurrentTitle(json msg, Callback callback) {
  msg = asTable(std::move(msg));
  json tid = field(msg, "tid");
  withKey(msg);
  sendChecked("connector.dataBaseHandler.changeCurrentTitle", msg,
              [callback, tid](dbDealer& self, const json& reply) {
                // As with the avatar, without the server's confirmation nothing is stored and the
                // callback stays silent.
                if (!isSet(field(reply, "titleUpdated"))) return;
                if (tid.is_string()) {
                  self.profile_.setcurrentTitle(tid.get<std::string>());
                  self.ports_.analytics->setUserProperty("title_current", tid.get<std::string>());
                }
                if (callback) callback(reply);
              });
}

void dbDealer::setTimeWhenPlayAd(json msg, Callback callback) {
  msg = asTable(std::move(msg));
  withKey(msg);
  sendChecked("connector.dataBaseHandler.setTimeWhenPlayAd", msg,
              [callback](dbDealer&, const json&) {
                // The callback gets null in place of the reply: it signals completion only.
                if (callback) callback(nullptr);
              });
}

void dbDealer::getTimeLastHePlayedAd(json msg, Callback callback) {
  msg = asTable(std::move(msg));
  withKey(msg);
  sendChecked("connector.dataBaseHandler.getTimeLastHePlayedAd", msg,
              [callback](dbDealer& self, const json& reply) {
                auto number = [&](const char* key) {
                  json v = field(reply, key);
                  return v.is_number() ? v : json(0);
                };
                // When the wait is over the remaining time is stored as zero, whatever "m" and "s"
                // say. Otherwise they are taken over, with 0 for a value that is no number: m 3
                // and s 20 give minute 3, second 20.
                bool over = isSet(field(reply, "showAdd"));
                json left = over ? json{{"minute", 0}, {"second", 0}}
                                 : json{{"minute", number("m")}, {"second", number("s")}};
                self.profile_.getAndSetTimeRemaningToShowAds(left);
                self.profile_.setAdPlayTimerOver(over);
                // Called after both values are in the profile, where the caller has to read them,
                // since the callback is given null.
                if (callback) callback(nullptr);
              });
}

void dbDealer::fetchProfileData(Callback callback) {
  json msg = json::object();
  withUid(msg);
  withKey(msg);
  sendChecked("connector.dataBaseHandler.fetchProfileData", msg,
              [callback](dbDealer& self, const json& reply) {
                // Only an object replaces the stored record, so a malformed reply cannot wipe it;
                // the callback gets the reply either way. fetchStats and fetchFriends follow the
                // same rule.
                if (reply.is_object()) self.profile_.setprofiledata(reply);
                if (callback) callback(reply);
              });
}

void dbDealer::fetchStats(Callback callback) {
  json msg = json::object();
  withUid(msg);
  withKey(msg);
  sendChecked("connector.dataBaseHandler.fetchStats", msg,
              [callback](dbDealer& self, const json& reply) {
                if (reply.is_object()) self.profile_.setstats(reply);
                if (callback) callback(reply);
              });
}

void dbDealer::fetchFriends(Callback callback) {
  json msg = json::object();
  withUid(msg);
  withKey(msg);
  sendChecked("connector.dataBaseHandler.fetchFriends", msg,
              [callback](dbDealer& self, const json& reply) {
                if (reply.is_object()) self.profile_.setfriends(reply);
                if (callback) callback(reply);
              });
}

void dbDealer::setNotificationIsOnorOF(json msg, Callback callback) {
  msg = asTable(std::move(msg));
  withKey(msg);
  // The caller's fields and the key travel together inside "params", not at the top level. Plain
  // send hands the reply to the callback without the key check.
  send("connector.dataBaseHandler.setNotificationIsOnorOF", json{{"params", msg}},
       [callback](dbDealer&, const json& reply) {
         if (callback) callback(reply);
       });
}

void dbDealer::testFun(Callback callback) {
  json msg = json::object();
  withKey(msg);
  send("connector.dataBaseHandler.testFun", msg, [callback](dbDealer&, const json& reply) {
    if (callback) callback(reply);
  });
}

// ---------------------------------------------------------------------------------------------
// The service DATABASE_HANDLER

namespace {

// Members are destroyed in reverse order, so the dealer, which points at `net` and refers to the
// profile, must stay declared last and go first.
struct DbDealerService {
  client::AppServerPort net;
  std::shared_ptr<ProfileManager> profile;
  std::unique_ptr<dbDealer> dealer;
};

// Scene changes through the running game's scene functions, for the way back to the loading
// screen.
class AppScenes : public client::DealerScenes {
 public:
  bool isLoadingSceneCurrent() override { return client::currentSceneKey() == "LOADING_SCENE"; }
  void openLoadingScene() override {
    std::string current = client::currentSceneKey();
    // The current scene is removed before the change, so it is not left behind; an empty key means
    // there is none to remove.
    if (!current.empty()) client::removeScene(current);
    client::gotoScene("LOADING_SCENE");
  }
  // Built anew, the loading scene starts the player again as a new temporary user.
  void restartLoadingScene() override {
    client::removeScene("LOADING_SCENE");
    client::gotoScene("LOADING_SCENE");
  }
};

// Each call looks its screen up at that moment and does nothing when it is not there, so the
// dealer may report changes whatever is on show.
class AppScreens : public client::DealerScreens {
 public:
  void mainMenuFriendsCount() override {
    if (auto menu = client::find<MainMenuUiScreen>()) menu->friendsCount();
  }
  void friendsChatCountFunc() override {
    if (auto friends = client::find<FriendsScreen>()) friends->chatCountFunc();
  }
  void showPartyPopUp(const json& invite) override {
    if (auto party = client::find<PartyDealer>()) party->showPartyPopUp(invite);
  }
};

// Builds the dealer when the module is loaded. The profile store must be loaded by then, otherwise
// this throws. The ports are set before the dealer is handed out, so no caller can reach it
// without them.
const client::RegisterModule kModule("scripts/class/dbDealer", [] {
  engine::Runtime& rt = engine::Runtime::current();
  auto profile = client::findShared<ProfileManager>();
  if (!profile) throw std::runtime_error("the profile store is not loaded");
  auto service = std::make_shared<DbDealerService>();
  service->profile = profile;
  // The address of `net` stays valid because the service record lives on the heap and is not
  // moved.
  service->dealer = std::make_unique<dbDealer>(*profile, &service->net, rt.timers());
  dbDealer::Ports ports;
  ports.scenes = std::make_shared<AppScenes>();
  ports.screens = std::make_shared<AppScreens>();
  ports.analytics = std::make_shared<client::AppAnalyticsPort>();
  ports.platform = std::make_shared<client::AppPlatformPort>();
  service->dealer->setPorts(std::move(ports));
  // The dealer is what callers look up; the service record keeps what it refers to alive.
  std::shared_ptr<dbDealer> dealer(service, service->dealer.get());
  return client::hold(dealer);
});

}  // namespace
