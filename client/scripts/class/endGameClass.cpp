/*
 * Runs the screen shown after a game: score cards in a strip that scrolls sideways, a chat between
 * the players, and the way back to the main menu. The constructor makes the group and loads the
 * art; createFor then takes the scores, collects the uids that outgoing messages are addressed to,
 * builds the layout and announces the player in the chat. Typed text goes from the field through
 * held_ and send to relay, while createMessage draws a message handed to it. Leaving is a timed
 * chain from gotoMainMenu over adDecision to toMainMenu, and destroy cancels what is still
 * pending.
 */
#include "scripts/class/endGameClass.hpp"

#include <engine/core/Runtime.hpp>
#include <engine/input/Input.hpp>

#include "CustomConfig.hpp"
#include "libs/others/JsonFields.hpp"
#include "scripts/class/unlockManager.hpp"

namespace client {

using nlohmann::json;
namespace ed = engine::display;
using namespace results;

namespace {

// Registered under the same path that endGameModule::get() looks up, so the two have to stay in
// step.
const RegisterModule kModule(endGameModule::kPath,
                             [] { return std::make_shared<endGameModule>(); });

constexpr ed::Color kBlack{0, 0, 0, 1};
constexpr ed::Color kWhite{1, 1, 1, 1};
constexpr ed::Color kLightBlue{0.55, 0.8, 1, 1};
constexpr double kCardW = 285, kCardH = 326, kCardGap = 20;
constexpr double kStripY = 400;
constexpr double kChatY = 1130, kChatFrameH = 1099;
constexpr double kInputY = 1735;
constexpr double kMenuY = 1860;

// Answers JSON null when the entry is no object or has no uid, so callers can pass malformed
// entries without checking first.
json uidOf(const json& e) {
  return e.is_object() && e.contains("uid") ? e["uid"] : json();
}
// A missing score counts as 0, which lets sortScores and the cards handle incomplete entries.
double scoreOf(const json& e) {
  return fields::number(e, "score").value_or(0);
}

// The post-game chat draws with the result screens' art and plays through their sounds.
class ResultsChatArt : public chat_bubbles::ChatArt {
 public:
  std::shared_ptr<ed::DisplayObject> image(ed::Group& parent, const std::string& atlas,
                                           const std::string& frame) override {
    return resultsHost().art->image(parent, atlas, frame);
  }
  std::string fontFile() override { return resultsHost().art->fontFile(); }
  // A request without a url is passed on as JSON null rather than as an empty string.
  void fetchPicture(fetchProfilePic::Request r) override {
    resultsHost().art->fethUrl(r.group, r.name, r.url ? json(*r.url) : json(), r.x, r.y, r.width,
                               r.maskScale);
  }
};
class ResultsChatSound : public SoundPort {
 public:
  void playSound(const std::string& key, double /*volume*/) override { sound(key); }
  void muteAll() override { resultsHost().sound->muteAll(); }
  void unMuteAll() override { resultsHost().sound->unMuteAll(); }
};

}  // namespace

// ---- Module

endGameModule::endGameModule()
    : ScreenModule([this]() -> std::shared_ptr<Module> { return live_; }) {}

endGameModule& endGameModule::get() {
  return *modules().require<endGameModule>(kPath);
}

// The module shares ownership of the screen through live_. The lambda given to ScreenModule reads
// live_ when it is called, so it answers the screen made last.
std::shared_ptr<endGameClass> endGameModule::make(const DisplayGroupRef& group) {
  live_ = std::make_shared<endGameClass>(group);
  return live_;
}

// ---- Screen

endGameClass::endGameClass(const std::shared_ptr<ed::Group>& parent) {
  press("action_endGameScreen");
  auto g = ed::newGroup(parent ? ed::Parent(parent) : ed::Parent(nullptr));
  g->setName("endGameClass");
  group_ = g;
  // createFor and the cards draw from these four atlases, so they are loaded before anything is
  // built.
  for (const char* atlas : {"finalRound", "chat", "friends", "avathar"})
    resultsHost().art->loadAtlas(atlas);
  _canSendChat = true;
}

// Runs fn once after ms. The callback is bound to life_ and also checks the group, so a late timer
// does not work on a screen whose display is gone. The handle stays in timers_, also after firing,
// until destroy cancels the whole list.
engine::TimerHandle endGameClass::after(double ms, std::function<void(endGameClass&)> fn) {
  auto owner = group_.lock();
  auto handle = engine::Runtime::current().timers().performWithDelay(
      ms, life_.bind([this, fn = std::move(fn)](const engine::TimerEvent&) {
        if (group_.exists()) fn(*this);
      }),
      1,
      owner ? std::weak_ptr<const engine::Lifetime>(owner)
            : std::weak_ptr<const engine::Lifetime>());
  timers_.push_back(handle);
  return handle;
}

// A game that is null or of another type is replaced by the one the screens port knows. That may
// be null too, which createFor accepts: the screen then opens without cards.
void endGameClass::create(const std::shared_ptr<GameScreen>& game) {
  auto results = std::dynamic_pointer_cast<ResultsGame>(game);
  if (!results) results = resultsHost().screens->game();
  createFor(results.get());
}

// Sorts by score, highest first, on a copy, so scores_ keeps its order. With 10, 30, 20 the first
// pass gives 30, 10, 20 and the second 30, 20, 10. Ties can change places: A 5, B 5, C 9 ends as
// C, B, A, because C is swapped with A. Anything but an array gives an empty one.
json endGameClass::sortScores(json list) {
  if (!list.is_array()) return json::array();
  for (std::size_t i = 0; i < list.size(); ++i) {
    for (std::size_t j = i + 1; j < list.size(); ++j) {
      if (scoreOf(list[j]) > scoreOf(list[i])) std::swap(list[i], list[j]);
    }
  }
  return list;
}

// created_ lets the build run once; a call without a group returns before setting it. The trophy
// and coin counts have to be read before fetchDetails at the end, since sceneParams_ carries the
// old values.
void endGameClass::createFor(ResultsGame* game) {
  auto g = group_.lock();
  if (!g || created_) return;
  created_ = true;
  auto& h = resultsHost();
  // 1. The counts from before the refresh go to the main menu.
  sceneParams_ = {{"oldTrophy", static_cast<double>(h.profile->getTrophyCount().value_or(0))},
                  {"oldCoins", static_cast<double>(h.profile->getCoinsCount().value_or(0))}};
  // 2. Everybody of the game hears the chat.
  if (game) scores_ = game->getScore();
  if (!scores_.is_array()) {
    log("endGameClass: the game's scores are no list; no cards");
    scores_ = json::array();
  }
  // Entries without a uid cannot be addressed and are left out here, though such an object still
  // gets a card.
  for (const auto& e : scores_) {
    std::string uid = idOf(uidOf(e));
    if (!uid.empty()) participants_.push_back(uid);
  }
  // The name and avatar frame go into each relay body, so both are set before the join line is
  // sent below.
  displayName_ = h.profile->getUserNameToView(ownUid());
  auto current = h.profile->getcurrentavatar();
  avatarFrame_ = h.unlocks->getAvatarFrame(current);

  // 3. Layout.
  const double W = ed::contentWidth(), H = ed::contentHeight();
  auto bg = art(*g, "finalRound", "scoreboardbg", W / 2, H / 2);
  swallow(*bg);
  bg->setHitTestable(true);
  auto blocker = ed::newRect(g, W / 2, H / 2, W, H);
  // Faint rather than clear, so it takes touches once shown (and none while hidden).
  blocker->setFillColor(0, 0, 0, 0.01);
  blocker->setVisible(false);
  blocker->setName("blocker");
  swallow(*blocker);
  blocker_ = std::static_pointer_cast<ed::DisplayObject>(blocker);
  mainMenuBtn_ = button(*g, "finalRound", "mainmenuup", "mainmenudown", W / 2, kMenuY, "ALL_BUTTON",
                        life_.bind([this] { gotoMainMenu(); }));
  // Shares its place with the main menu button; gotoMainMenu hides the one and shows the other.
  auto wait = label(*g, kWaitText, 50, W / 2, kMenuY, kBlack);
  wait->setVisible(false);
  waitText_ = wait;
  buildChat(*g);
  auto strip = ed::newContainer(g, W, kCardH + 20);
  strip->setPosition(W / 2, kStripY);
  strip->setName("cardStrip");
  auto content = ed::newGroup(strip);
  content->setName("cards");
  strip_ = content;
  // Sideways scrolling of the cards.
  auto lastX = std::make_shared<double>(0);
  strip->setHitTestable(true);
  std::weak_ptr<ed::Group> weakContent = content;
  // Moves the cards by the finger's step since the last event and keeps x between -room and 0. On
  // a 1080 wide screen, content measuring 1505 has 425 of room, so x stays within -425 and 0;
  // content of 895 has none and stays put. The weak pointer keeps the listener from holding the
  // cards alive.
  strip->addTouchListener([weakContent, lastX](const engine::input::TouchEvent& e) {
    auto c = weakContent.lock();
    if (!c) return false;
    if (e.phase == "began") *lastX = e.x;
    if (e.phase == "moved") {
      const double width = c->contentWidth();
      const double room = std::max(0.0, width - ed::contentWidth());
      c->setX(std::clamp(c->x() + e.x - *lastX, -room, 0.0));
      *lastX = e.x;
    }
    return false;
  });
  art(*g, "finalRound", "gameovertxt", W / 2, 120);
  // Raised above what has been built so far. The cards made next go inside the strip, so they
  // remain beneath it.
  blocker->toFront();

  // 4. Cards; 5. the join line; 6. the refresh.
  createPlayersProfile();
  relay(cutBytes(displayName_, kLineNameBytes) + " has joined the chat", true);
  h.data->fetchDetails();
}

// Rebuilds the strip from scores_, so a second call replaces the cards instead of adding to them.
// The first entry after sorting is the winner and gets the winner's frame.
void endGameClass::createPlayersProfile() {
  auto content = strip_.lock();
  if (!content) return;
  content->removeChildren();
  cards_.clear();
  json sorted = sortScores(scores_);
  winnerUid_ = sorted.empty() ? std::string() : idOf(uidOf(sorted[0]));
  auto& h = resultsHost();
  const std::string me = ownUid();
  const double W = ed::contentWidth();
  const double total = static_cast<double>(sorted.size()) * (kCardW + kCardGap) - kCardGap;
  // Centre of the first card, measured from the middle of the strip. On a 1080 wide screen three
  // cards take 895, so they sit at -305, 0 and 305. Five take 1505 and would start off screen; the
  // max then puts the first centre at 152.5 from the left edge, which is -387.5 here, and the rest
  // is reached by scrolling.
  double x = std::max(kCardW / 2 + 10, W / 2 - total / 2 + kCardW / 2) - W / 2;
  for (std::size_t i = 0; i < sorted.size(); ++i, x += kCardW + kCardGap) {
    const json& e = sorted[i];
    // The skipped entry still advances x, so its place in the strip stays empty.
    if (!e.is_object()) continue;
    Card card;
    card.uid = idOf(uidOf(e));
    auto cg = ed::newGroup(content);
    cg->setPosition(x, 0);
    cg->setName("card " + card.uid);
    card.group = cg;
    art(*cg, "finalRound", i == 0 ? "winnerframe" : "othersframe", 0, 0);
    json avatarId = e.contains("currentAvatar") ? e["currentAvatar"] : json();
    if (avatarId.is_string() &&
        unlockManager::amIChooseedMyPicAsAvatar(avatarId.get<std::string>())) {
      h.art->fethUrl(cg, card.uid, e.value("picture", json()), 0, -80, kCardW * 0.6, 1);
    } else {
      auto img = art(*cg, "avathar", h.unlocks->getAvatarFrame(fields::text(avatarId)), 0, -80);
      img->setScale(0.335, 0.335);
      img->setName("avatar");
    }
    auto name = label(*cg, nameOf(e), 40, 0, 25, kWhite);
    name->setName("cardName");
    label(*cg, scoreText(scoreOf(e)) + " pts", 50, 0, 72, kWhite);
    // Kept by uid so that createMessage can show the same avatar beside a chat line.
    _friendsAvatar[card.uid] = {{"currentAvatar", avatarId},
                                {"picture", e.value("picture", json())}};

    const bool own = !me.empty() && card.uid == me;
    const bool linkedCard = isLinked(card.uid);
    // A request can be sent to a linked player who is neither the player here nor a friend
    // already.
    if (!own && linkedCard && !isFriend(uidOf(e))) {
      auto sent = art(*cg, "friends", "inviterandomsent", 0, 128);
      sent->setScale(0.75, 0.75);
      sent->setVisible(false);
      card.sent = sent;
      // The index this card gets from push_back below. It differs from i once an entry has been
      // skipped. The button keeps the index rather than a reference because cards_ may reallocate
      // while it grows, and the handler checks the range because a rebuild may leave fewer cards.
      const std::size_t slot = cards_.size();
      card.friendRequest = button(*cg, "finalRound", "sendfriendrequestup", "sendfriendrequestdown",
                                  0, 128, "ALL_BUTTON", life_.bind([this, slot] {
                                    if (slot >= cards_.size()) return;
                                    press("gameScene_gameEndPopup_sendFriendRequest");
                                    auto& host = resultsHost();
                                    if (!playerIsLinked()) {
                                      host.screens->loginPrompt(group_.lock(), kFriendPrompt);
                                      return;
                                    }
                                    Card& c = cards_[slot];
                                    // The button gives way to the "sent" art before the message
                                    // goes out, so the same card offers no second request.
                                    if (auto b = c.friendRequest.lock()) b->setVisible(false);
                                    if (auto s = c.sent.lock()) s->setVisible(true);
                                    host.data->msgDifferentiator(json{{"msgType", "fr"},
                                                                      {"msg", "Request"},
                                                                      {"fromUserName", ownName()},
                                                                      {"friendUid", c.uid}});
                                  }));
    }
    if (auto b = card.friendRequest.lock()) b->setScale(0.75, 0.75);
    cards_.push_back(std::move(card));
  }
}

// ---- Chat

void endGameClass::buildChat(ed::Group& g) {
  const double W = ed::contentWidth();
  art(g, "finalRound", "chatboxframe", W / 2, kChatY);
  const double viewW = 1000, viewH = kChatFrameH * 0.95;
  chat_ = std::make_unique<chat_bubbles::ChatConversation>(
      std::make_shared<ResultsChatArt>(), std::make_shared<ResultsChatSound>(),
      chat_bubbles::ChatVariant::postGameChat(viewW), g, W / 2, kChatY, viewW, viewH, 40, 10);
  // The input row has its own group, which destroy removes before the chat and the screen's group.
  auto input = ed::newGroup(g);
  input->setName("chatInput");
  inputGroup_ = input;
  auto box = art(*input, "chat", "messagebox", W / 2 - 80, kInputY);
  box->setHitTestable(true);
  // The listener holds a plain this, so it asks this watch whether the screen still lives before
  // calling into it.
  auto alive = life_.watch();
  box->addTouchListener([alive, this](const engine::input::TouchEvent& e) {
    if (e.phase == "ended" && engine::Liveness::alive(alive)) touchInputBox();
    return true;
  });
  placeholder_ = std::static_pointer_cast<ed::DisplayObject>(
      label(*input, chat_text::kPlaceholder, 60, W / 2 - 80, kInputY, kLightBlue));
  ed::TextOptions o;
  o.parent = input;
  o.x = W / 2 - 80;
  o.y = kInputY;
  o.fontSize = 55;
  o.font = resultsHost().art->fontFile();
  o.color = kBlack;
  auto view = ed::newText(o);
  // Stays hidden until touchInputBox has found the player linked.
  view->setVisible(false);
  view->setName("messageField");
  field_ = engine::input::TextField::create(view);
  field_->setListener(life_.bind([this](const engine::input::TextFieldEvent& e) { onField(e); }));
  button(*input, "chat", "sendmessageup", "sendmessagedown", W - 110, kInputY, "CHAT_SEND",
         life_.bind([this] {
           press("gameScene_gameEndPopup_sendMessage");
           if (field_) field_->focus();
           // send takes its text from held_, not from the field, so the field is emptied after it.
           send();
           if (field_) field_->setText("");
         }));
}

void endGameClass::touchInputBox() {
  if (!playerIsLinked()) {
    resultsHost().screens->loginPrompt(group_.lock(), kChatPrompt);
    return;
  }
  if (auto v = field_ ? field_->view() : nullptr) v->setVisible(true);
  if (field_) field_->focus();
}

// Follows the field through its phases: began lays out the keyboard areas, editing passes the text
// to held_, and submitted sends as the button does.
void endGameClass::onField(const engine::input::TextFieldEvent& e) {
  if (e.phase == "began") {
    // Two areas that drop the keyboard on a touch, which still reaches what lies beneath.
    auto g = group_.lock();
    if (!g) return;
    const double W = ed::contentWidth(), H = ed::contentHeight();
    std::weak_ptr<engine::input::TextField> weakField = field_;
    // On a 1920 high screen the areas span y -64 to 576 and about 771 to 1971, the lower one
    // covering the input row at 1735.
    for (auto [cy, h] : {std::pair{H / 7.5, H / 3}, std::pair{H / 1.4, H / 1.6}}) {
      auto area = ed::newRect(g, W / 2, cy, W, h);
      area->setFillColor(0, 0, 0, 0);
      area->setHitTestable(true);
      area->setName("keyboardDrop");
      area->addTouchListener([weakField](const engine::input::TouchEvent& t) {
        if (t.phase == "began") {
          if (auto f = weakField.lock()) f->blur();
        }
        return false;
      });
    }
  } else if (e.phase == "editing") {
    // held_ may answer a text to put back in place of the edit. The placeholder follows held_ as
    // well, not the field's own content.
    if (auto undo = held_.edit(e.text)) field_->setText(*undo);
    if (auto p = placeholder_.lock()) p->setVisible(held_.placeholderVisible());
  } else if (e.phase == "submitted") {
    send();
    field_->setText("");
    sound("CHAT_SEND");
  }
}

// Sends what held_ releases, or nothing when it has no text to give. No bubble is drawn here; that
// is left to createMessage. held_.sent() comes before the placeholder is set, as its visibility
// depends on that state.
void endGameClass::send() {
  if (!playerIsLinked()) {
    resultsHost().screens->loginPrompt(group_.lock(), kChatPrompt);
    return;
  }
  auto text = held_.toSend();
  if (!text) return;
  relay(*text, false);
  held_.sent();
  if (auto p = placeholder_.lock()) p->setVisible(held_.placeholderVisible());
}

// Addresses a message to the participants gathered in createFor. With line set, the body carries
// leftOrJoined, which createMessage reads back to draw a notice instead of a normal message.
void endGameClass::relay(const std::string& msg, bool line) {
  json body = {{"msgType", "em"},
               {"msg", msg},
               {"friendsUid", participants_},
               {"fromUserName", displayName_},
               {"friendAvatar", avatarFrame_}};
  if (line) body["leftOrJoined"] = true;
  resultsHost().data->partyMessage(body);
}

// Turns a message body into a chat line. It counts as the player's own when the uids match and the
// own uid is not empty, and then the input is cleared too. A body without a sender name shows the
// uid instead.
void endGameClass::createMessage(const json& body) {
  if (!chat_ || !group_.exists()) return;
  const std::string me = ownUid();
  const json uid = uidOf(body);
  chat_bubbles::ChatLine line;
  line.own = !me.empty() && idOf(uid) == me;
  if (line.own) {
    if (field_) field_->setText("");
    held_.clear();
  }
  line.msg = fields::text(body, "msg");
  line.notice = fields::flag(body, "leftOrJoined").value_or(false);
  auto from = fields::text(body, "fromUserName");
  line.sender = from ? *from : idOf(uid);
  line.avatar.owner = idOf(uid);
  const std::string key = idOf(uid);
  // A sender without a card here gets the default avatar.
  if (_friendsAvatar.contains(key)) {
    const json& a = _friendsAvatar[key];
    json avatarId = a.value("currentAvatar", json());
    // The same choice as on the card: the player's picture when the avatar id stands for it,
    // otherwise a frame from the avatar art.
    if (avatarId.is_string() &&
        unlockManager::amIChooseedMyPicAsAvatar(avatarId.get<std::string>())) {
      line.avatar.url = fields::text(a, "picture").value_or("");
    } else {
      line.avatar.frame = resultsHost().unlocks->getAvatarFrame(fields::text(avatarId));
    }
  }
  chat_->createMessage(line, true);
}

void endGameClass::msgScrollViewPosition() {
  if (chat_) chat_->msgScrollViewPosition();
}

// ---- Leaving

void endGameClass::gotoMainMenu() {
  // Starts the way out. The button is hidden and the blocker shown at once, so the player cannot
  // start it twice or use the screen while waiting. The scene changes later, in toMainMenu, after
  // adDecision has run.
  if (!group_.exists()) return;
  _canSendChat = false;
  spinner_ = resultsHost().spinner->newSpinner({});
  if (auto b = mainMenuBtn_.lock()) b->setVisible(false);
  if (auto t = waitText_.lock()) t->setVisible(true);
  if (auto b = blocker_.lock()) b->setVisible(true);
  _counter = 0;
  relay(cutBytes(displayName_, kLineNameBytes) + " has left the chat", true);
  dotsStep();
  after(kAdDecisionMs, [](endGameClass& s) { s.adDecision(); });
  press("gameScene_gameEndPopup_gotomainMenu");
}

// Animates the wait text and schedules its own next step. _counter equals the number of dots
// added: it grows from 0 to 4, then three dots are cut, leaving one dot and _counter at 1.
// _timerId holds the newest step so that toMainMenu can stop it.
void endGameClass::dotsStep() {
  auto t = waitText_.lock();
  if (!t) return;
  std::string text = t->text();
  if (_counter >= 4) {
    text.resize(text.size() >= 3 ? text.size() - 3 : 0);
    _counter = 1;
  } else {
    text += ".";
    ++_counter;
  }
  t->setText(text);
  _timerId = after(kDotsMs, [](endGameClass& s) { s.dotsStep(); });
}

// Chooses between an ad and going straight on. A stored count above 1 skips the ad, and the count
// drops by one on each pass, not below 0, whatever the other conditions say. Starting at 3, two
// passes skip (3 to 2, 2 to 1); the third, at 1, no longer skips on account of the count.
void endGameClass::adDecision() {
  auto& h = resultsHost();
  auto& profile = *h.profile;
  bool skip = profile.getRemoveAdd() || h.platform->isSimulator();
  const double n = profile.getAddsShownGameCount();
  if (n > 1) skip = true;
  profile.setAddsShownGameCount(n > 0 ? n - 1 : 0);
  if (!skip && profile.getAdds_Visibility() == 0) skip = true;
  if (skip) {
    toMainMenu();
    return;
  }
  profile.setFaceNGmailIsLive(true);
  // The wrapper may report the end of its ad more than once: the way on is taken once.
  auto once = std::make_shared<bool>(false);
  auto alive = life_.watch();
  auto onEnd = [once, alive, this] {
    if (*once) return;
    *once = true;
    // Reset through the host before the liveness check, so the flag set above is cleared even if
    // the screen went away during the ad.
    resultsHost().profile->setFaceNGmailIsLive(false);
    if (!engine::Liveness::alive(alive)) return;
    after(kAfterAdMs, [](endGameClass& s) { s.toMainMenu(); });
  };
  // Both callbacks are copies of onEnd that share the same once flag, so whichever comes first
  // decides.
  h.ads->showInterstitial(onEnd, onEnd);
}

void endGameClass::toMainMenu() {
  // Cleared after the call so that destroy does not stop the spinner a second time.
  if (spinner_) {
    spinner_();
    spinner_ = nullptr;
  }
  engine::Runtime::current().timers().cancel(_timerId);
  resultsHost().screens->gotoScene("MAINMENU_SCENE", "fade", 100, sceneParams_);
}

// Timers go first, so no pending step runs against a screen being taken apart. The field is
// blurred before it is released, and the chat is dropped before the group it was built in.
void endGameClass::destroy() {
  auto& timers = engine::Runtime::current().timers();
  for (auto handle : timers_)
    timers.cancel(handle);
  timers_.clear();
  if (field_) {
    field_->blur();
    field_.reset();
  }
  if (auto input = inputGroup_.lock()) input->removeSelf();
  chat_.reset();
  if (spinner_) {
    spinner_();
    spinner_ = nullptr;
  }
  if (auto g = group_.lock()) g->removeSelf();
  group_.reset();
  _canSendChat = false;
  _counter = 0;
  scores_ = json::array();
  // Holds the module's screen until the function returns, since clear(this) may give up the last
  // other owner while this method is still running.
  auto self = endGameModule::get().live();
  endGameModule::get().clear(this);
}

}  // namespace client
