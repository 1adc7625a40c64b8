/*
 * Tracks who is in the player's party and keeps that picture in step with the server. Replies and
 * pushes are parsed by partyMember::from into slots filled from the front without gaps, and the
 * menu is then told to refresh. While in a party, _partyDetailsLength holds the index of the last
 * filled slot, not a count. The in-party flag is raised only by a join or creation reply that
 * carries a list, and pushes arriving while it is down are ignored. Callbacks that touch the party
 * hold it weakly, so a late answer to a destroyed object does nothing.
 */
#include "scripts/class/partyClass.hpp"

#include <engine/core/Console.hpp>
#include <engine/core/Runtime.hpp>

#include "Globals.hpp"
#include "libs/others/JsonFields.hpp"
#include "libs/others/Note.hpp"

namespace client {

using nlohmann::json;

namespace {

// Nothing reads this constant; constructing it at program start registers the factory under the
// module's path.
const RegisterModule kModule(partyClassModule::kPath,
                             [] { return std::make_shared<partyClassModule>(); });

// Returned by reference so that new_() and clearInstance() can replace the pointer itself.
std::shared_ptr<partyClass>& liveOne() {
  static std::shared_ptr<partyClass> one;
  return one;
}

const Note note{"partyClass"};

json orNull(const json& o, const char* key) {
  const json* v = fields::field(o, key);
  return v ? *v : json();
}

// Room ids may arrive as text or as a number and are compared and stored as text: 42 becomes "42".
// An empty string or another JSON type counts as no room id.
std::optional<std::string> ridOf(const json& v) {
  if (v.is_string() && !v.get<std::string>().empty()) return v.get<std::string>();
  if (v.is_number()) return v.dump();
  return std::nullopt;
}

// Tells a real member list from a refusal: one entry with a usable uid is enough, while an empty
// array is not.
bool hasMember(const json& list) {
  if (!list.is_array()) return false;
  for (const auto& e : list) {
    if (partyMember::from(e, false)) return true;
  }
  return false;
}

}  // namespace

// Only the uid is required; an entry without one is refused, so a filled slot never has an empty
// uid. Absent details stay JSON null, except trophies, which fall back to 0 because they are held
// as a double.
std::optional<partyMember> partyMember::from(const json& entry, bool fromJoinPush) {
  if (!entry.is_object()) return std::nullopt;
  auto uid = fields::text(entry, "uid");
  if (!uid || uid->empty()) return std::nullopt;
  partyMember m;
  m.uid = *uid;
  const json details = orNull(entry, "details");
  auto name = fromJoinPush ? fields::text(entry, "name") : fields::text(details, "nametoview");
  // A missing or empty name falls back to the uid, so a member "u7" without a name is shown as
  // "u7".
  m.name = name && !name->empty() ? *name : *uid;
  m.currentAvatar = orNull(details, "currentAvatar");
  m.picture = orNull(details, "picture");
  const json trophies = orNull(details, "trophies");
  m.trophies = trophies.is_number() ? trophies.get<double>() : 0;
  m.coins = orNull(details, "coins");
  m.currentTitle = orNull(details, "currentTitle");
  m.level = orNull(details, "level");
  m.rid = ridOf(orNull(entry, "rid")).value_or("");
  return m;
}

// The result is flat, whereas from() looks for most of these values under "details", so it cannot
// be fed back into from() without loss.
json partyMember::toJson() const {
  return json{{"uid", uid},
              {"name", name},
              {"currentAvatar", currentAvatar},
              {"picture", picture},
              {"trophies", trophies},
              {"coins", coins},
              {"currentTitle", currentTitle},
              {"level", level},
              {"rid", rid}};
}

partyClass::partyClass(PartyHost host) : host_(std::move(host)) {}

// Built with make_shared because the request callbacks depend on weak_from_this(), which needs
// shared ownership.
std::shared_ptr<partyClass> partyClass::new_(PartyHost host) {
  liveOne() = std::make_shared<partyClass>(std::move(host));
  return liveOne();
}

std::shared_ptr<partyClass> partyClass::getInstance() {
  return liveOne();
}

void partyClass::clearInstance() {
  liveOne().reset();
}

// s[end] is the first byte dropped; if it has the form 10xxxxxx, the cut falls inside a UTF-8
// character. With six ASCII letters followed by a two-byte "é" and n = 7, byte 7 is a
// continuation, so end moves to 6 and the six letters remain.
std::string partyClass::cutBytes(const std::string& s, std::size_t n) {
  if (s.size() <= n) return s;
  std::size_t end = n;
  // Step back over continuation bytes so a character is never split.
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
    --end;
  return s.substr(0, end);
}

std::vector<std::string> partyClass::getCurrentPartyUserIDs() const {
  std::vector<std::string> out;
  for (const auto& slot : _partyDetails) {
    if (slot) out.push_back(slot->uid);
  }
  return out;
}

// Entries without a uid are skipped without leaving a hole, and those beyond the seventh slot are
// dropped. Five entries with one invalid fill slots 0 to 3 and set the length to 3; no valid entry
// gives -1. The in-party flag is left to the caller.
void partyClass::applyList(const json& list) {
  std::array<std::optional<partyMember>, kSlots> slots;
  int n = 0;
  for (const auto& e : list) {
    if (n == kSlots) break;
    auto m = partyMember::from(e, false);
    if (!m) continue;
    slots[n++] = std::move(*m);
  }
  _partyDetails = std::move(slots);
  _partyDetailsLength = n - 1;
}

void partyClass::SetCurrentPartyDetails(const json& list) {
  // A list that arrives after the party was left must not fill the slots again.
  if (!isInParty()) return;
  if (!list.is_array()) {
    SetCurrentPartyDetails();
    return;
  }
  applyList(list);
}

// The chat is not emptied here; setChat() and getChat() clear it when they next find the flag
// down.
void partyClass::SetCurrentPartyDetails() {
  if (!isInParty()) return;
  _partyDetails = {};
  _isInParty = false;
}

void partyClass::setChat(const json& message) {
  if (!isInParty()) {
    _chat.clear();
    return;
  }
  // At 100 messages the oldest is removed before the new one is added, so the memory never grows
  // past kChatMemory.
  if (_chat.size() >= kChatMemory) _chat.erase(_chat.begin());
  _chat.push_back(message);
}

// Clearing first keeps the messages of a party already left from being shown. The reference is to
// the live list, which later setChat() calls change.
const std::vector<json>& partyClass::getChat() {
  if (!isInParty()) _chat.clear();
  return _chat;
}

void partyClass::onActorJoin(const json& entry) {
  if (!isInParty()) return;
  auto m = partyMember::from(entry, true);
  if (!m) {
    note("join push without a uid ignored");
    return;
  }
  // A repeated push for a known uid adds no second slot but still refreshes the menu below.
  bool present = false;
  for (const auto& slot : _partyDetails) {
    if (slot && slot->uid == m->uid) present = true;
  }
  if (!present) {
    // The length is the last index, so the next slot is one further: 2 leads to slot 3, -1 or no
    // value to slot 0, and 6 to 7, which is refused.
    const int next = _partyDetailsLength.has_value() ? *_partyDetailsLength + 1 : 0;
    if (next >= kSlots) {
      // Seven is the most a party holds: a join beyond it changes nothing.
      note("join push with every slot taken ignored");
      return;
    }
    _partyDetailsLength = next;
    _partyDetails[next] = std::move(*m);
  }
  host_.menu->closePanels();
  if (host_.menu->menuUp()) {
    host_.menu->partyCount();
    host_.menu->openOrRedrawPartyScreen();
  }
}

// Rebuilds the slots so that they stay packed: A, B, C without B becomes A, C with length 1. A uid
// that is not a string matches nobody, because stored uids are never empty. An open party screen
// is redrawn, but a closed one is not opened.
void partyClass::onActorLeave(const json& uid) {
  if (!isInParty()) return;
  const std::string gone = uid.is_string() ? uid.get<std::string>() : std::string();
  std::array<std::optional<partyMember>, kSlots> slots;
  int n = 0;
  for (auto& slot : _partyDetails) {
    if (slot && slot->uid != gone) slots[n++] = std::move(slot);
  }
  _partyDetails = std::move(slots);
  _partyDetailsLength = n - 1;
  host_.menu->redrawPartyScreen();
  if (host_.menu->menuUp()) host_.menu->partyCount();
}

std::string partyClass::ownName() const {
  return host_.profile->getUserName().value_or("");
}

// Only sends the request; the party state changes in the callback that the caller supplies.
void partyClass::createParty(PartyHost::Reply callBack) {
  const int vcode = host_.build->versionCode();
  host_.server->request("connector.roomHandler.createParty",
                        json{{"username", ownName()}, {"options", {{"VCode", vcode}}}},
                        std::move(callBack));
}

// An unusable room id ends the call without a request or a callback. callBack runs only after a
// successful join, when flag and slots are already up to date; otherwise the player gets a pop-up.
void partyClass::joinParty(const json& rid, const std::string& fromName,
                           PartyHost::Reply callBack) {
  if (!ridOf(rid)) return;
  const int vcode = host_.build->versionCode();
  std::weak_ptr<partyClass> weak = weak_from_this();
  host_.server->request(
      "connector.roomHandler.joinParty", json{{"rid", rid}, {"options", {{"VCode", vcode}}}},
      [weak, fromName, callBack](const json& reply) {
        auto self = weak.lock();
        if (!self) return;
        if (hasMember(reply)) {
          self->_isInParty = true;
          self->applyList(reply);
          if (callBack) callBack(reply);
          return;
        }
        self->host_.dialogs->destroy();
        popUpOptions o(json{{"okPopUp", true},
                            {"headLinetext", "Party"},
                            {"text", "Oops, " + cutBytes(fromName, 7) + " has left the party!"},
                            {"FontSize_head", 70},
                            {"FontSize_text", 60},
                            {"msgg", "none_inParty"}});
        // Captures the dialog port instead of the party, so the button still closes the pop-up
        // after the party object is gone.
        o.okFun = [dialogs = self->host_.dialogs] { dialogs->destroy(); };
        self->host_.dialogs->createPopUp("popups", o);
      });
}

// Does not wait for the reply: the local party is cleared at once, so the menu's count is
// refreshed from the new state.
void partyClass::leaveParty(PartyHost::Reply callBack) {
  host_.server->request("connector.roomHandler.leaveParty", json::object(), callBack);
  SetCurrentPartyDetails();
  if (host_.menu->menuUp()) host_.menu->partyCount();
}

void partyClass::startRoute(const char* route, std::function<void(bool started)> done) {
  PartyHost::Reply reply;
  if (done) {
    reply = [done = std::move(done)](const json& r) {
      // A reply counts as started unless it says otherwise: {"code": 500} or any "error" field
      // gives false, while a reply with neither field gives true.
      const bool refused = fields::field(r, "error") ||
                           (fields::number(r, "code") && *fields::number(r, "code") != 200);
      done(!refused);
    };
  }
  host_.server->request(route, json::object(), std::move(reply));
}

void partyClass::startPartyGame(std::function<void(bool started)> done) {
  startRoute("connector.roomHandler.startPartyGame", std::move(done));
}

void partyClass::migrateToNormal(std::function<void(bool started)> done) {
  startRoute("connector.roomHandler.migrateToNormal", std::move(done));
}

// relay is taken by value because the room id is added to it; without an id it is sent without
// that key.
void partyClass::sendInvite(json relay, const std::optional<std::string>& rid) {
  if (rid) relay["rid"] = *rid;
  host_.data->msgDifferentiator(relay, nullptr);
}

void partyClass::sendPartyInvite(const json& options) {
  json relay{{"msgType", "pi"},
             {"msg", "Invite"},
             {"fromUserName", ownName()},
             {"friendUid", orNull(options, "f_uid")}};
  if (isInParty()) {
    std::optional<std::string> rid;
    // Slot 1 is tried before slot 0, so a player alone in the party gets the id from slot 0.
    // Members without a room id are passed over.
    if (_partyDetails[1] && !_partyDetails[1]->rid.empty()) rid = _partyDetails[1]->rid;
    if (!rid && _partyDetails[0] && !_partyDetails[0]->rid.empty()) rid = _partyDetails[0]->rid;
    if (!rid) {
      note("invite from a party without a room id not sent");
      return;
    }
    sendInvite(relay, rid);
    return;
  }
  // One creation serves every invite made before it is answered, so all invitees meet.
  waitingInvites_.push_back(relay);
  // A creation is already under way, and its reply will send this invite with the others.
  if (creating_) return;
  creating_ = true;
  std::weak_ptr<partyClass> weak = weak_from_this();
  createParty([weak](const json& reply) {
    auto self = weak.lock();
    if (!self) return;
    self->creating_ = false;
    std::optional<std::string> rid;
    // An array is a member list whose first entry carries the room id, and it also puts the player
    // in the party. A plain object supplies only the id and leaves the slots untouched.
    if (reply.is_array() && !reply.empty() && reply[0].is_object()) {
      rid = ridOf(orNull(reply[0], "rid"));
      self->_isInParty = true;
      self->applyList(reply);
    } else if (reply.is_object()) {
      rid = ridOf(orNull(reply, "rid"));
    }
    if (!rid) note("party creation answered without a room id");
    // A moved-from vector has unspecified contents, so clear() is needed to make the queue surely
    // empty for later invites.
    auto invites = std::move(self->waitingInvites_);
    self->waitingInvites_.clear();
    for (auto& invite : invites)
      self->sendInvite(std::move(invite), rid);
  });
}

// The same refresh that onActorJoin() ends with, for a join learned from the player's own reply.
void partyClass::afterJoin() {
  host_.menu->closePanels();
  if (host_.menu->menuUp()) {
    host_.menu->partyCount();
    host_.menu->openOrRedrawPartyScreen();
  }
}

void partyClass::showPartyPopUp(const json& event) {
  if (!host_.menu->menuUp()) return;
  if (host_.menu->lobbyUp()) return;
  // Since the length is a last index, 0 means the player is alone, and such a party does not block
  // an invitation.
  if (isInParty() && getNumberOfUsers() != 0) return;
  std::weak_ptr<partyClass> weak = weak_from_this();
  const json rid = orNull(event, "rid");
  const std::string from = fields::text(event, "fromUserName").value_or("");
  popUpOptions o(event);
  // Runs in stages: the join reply, the panel refresh 100 ms later and the notice to the members
  // 200 ms after that. Each stage locks the party again and stops if it is gone. The member ids
  // are read when the notice is sent, so changes during the delay are included.
  o.yesFun = [weak, rid, from] {
    auto self = weak.lock();
    if (!self) return;
    self->joinParty(rid, from, [weak](const json&) {
      auto s = weak.lock();
      if (!s) return;
      s->host_.runtime->after(100, [weak] {
        auto s1 = weak.lock();
        if (!s1) return;
        s1->afterJoin();
        s1->host_.runtime->after(200, [weak] {
          auto s2 = weak.lock();
          if (!s2) return;
          const std::string own = s2->ownName();
          auto avatar = s2->host_.profile->getcurrentavatar();
          s2->host_.data->partyMessage(json{{"msgType", "pm"},
                                            {"msg", cutBytes(own, 7) + " has joined the party"},
                                            {"friendsUid", s2->getCurrentPartyUserIDs()},
                                            {"fromUserName", own},
                                            {"friendAvatar", avatar ? json(*avatar) : json()},
                                            {"leftOrJoined", true}});
        });
      });
    });
  };
  o.noFun = [] {};
  host_.dialogs->createPopUp("chat", o);
}

// The base gets a function instead of an object, so each lookup sees the party that is live at
// that moment.
partyClassModule::partyClassModule()
    : ScreenModule([]() -> std::shared_ptr<Module> { return partyClass::getInstance(); }) {}

}  // namespace client
