// Wires the result screens to the rest of the game: every neighbour is looked up when it is used,
// so a module that loads later (or never) is found (or the step is skipped).
#include "scripts/class/resultsHost.hpp"

#include <cmath>
#include <engine/core/Console.hpp>
#include <engine/core/Runtime.hpp>
#include <engine/input/Input.hpp>
#include <random>

#include "CustomConfig.hpp"
#include "libs/custom_libs/AudioManager.hpp"
#include "libs/custom_libs/textureManager.hpp"
#include "libs/others/JsonFields.hpp"
#include "scripts/Firebase.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/SceneModule.hpp"
#include "scripts/class/Applovin.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/adWrapperBase.hpp"
#include "scripts/class/dbDealer.hpp"
#include "scripts/class/fetchProfilePic.hpp"
#include "scripts/class/loginClass.hpp"
#include "scripts/class/popupuiClass.hpp"
#include "scripts/class/spinnerClass.hpp"
#include "scripts/class/uiParts.hpp"
#include "scripts/class/unlockManager.hpp"
#include "scripts/network/PomeloNetworker.hpp"

namespace client {

using nlohmann::json;

namespace {

ProfileManager* profile() {
  return find<ProfileManager>();
}
textureManager* textures() {
  return find<textureManager>();
}
dbDealer* db() {
  return find<dbDealer>();
}
std::optional<std::string> optText(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  return std::nullopt;
}

// The host of a run lives in a module of that run.
struct HostModule : Module {
  ResultsHost host = defaultResultsHost();
};
const RegisterModule kHostModule("scripts/class/resultsHost",
                                 [] { return std::make_shared<HostModule>(); });

}  // namespace

ResultsHost& resultsHost() {
  return modules().require<HostModule>("scripts/class/resultsHost")->host;
}

ResultsHost defaultResultsHost() {
  ResultsHost h;
  h.image = ui_parts::atlasFrame;
  h.fontFile = [] { return ui_parts::extraBoldFont().value_or("data/font/DOSIS-EXTRABOLD.ttf"); };
  h.loadAtlas = [](const std::string& atlas) {
    if (auto* tm = textures()) tm->getTexture(atlas);
  };
  h.destroyTexture = [](const std::string& atlas) {
    if (auto* tm = textures()) tm->destroyTexture(atlas);
  };
  h.playSound = [](const std::string& key, double volume) {
    auto* audio = find<AudioManager>();
    if (!audio) return;
    audio->playSound(key == "CLOSE_BTN" ? AudioManager::CLOSE_BTN : key, json{{"volume", volume}});
  };
  h.buttonPress = [](const std::string& event) {
    if (auto* analytics = find<Firebase>()) analytics->buttonPress(event);
  };
  h.fethUrl = [](const std::shared_ptr<engine::display::Group>& group, const std::string& name,
                 const json& url, double x, double y, double size, double maskScale) {
    auto* pics = find<fetchProfilePic>();
    if (!pics) return;
    fetchProfilePic::Request r;
    r.group = group;
    r.name = name;
    r.url = optText(url);
    r.x = x;
    r.y = y;
    r.width = r.height = size;
    r.maskScale = maskScale;
    pics->fethUrl(r);
  };
  h.newSpinner = [](const json& options,
                    const std::shared_ptr<engine::display::Group>& group) -> std::function<void()> {
    auto spinner = spinnerModule::get().new_(options, group);
    std::weak_ptr<spinnerClass> weak = spinner;
    return [weak] {
      if (auto s = weak.lock()) s->removeSelf();
    };
  };
  h.random = [](int n) {
    static std::mt19937 gen{std::random_device{}()};
    return n <= 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(gen);
  };

  h.request = [](const std::string& route, const json& msg, ResultsHost::Reply reply) {
    if (auto* net = find<PomeloNetworker>()) net->request(route, msg, std::move(reply));
  };
  h.appreciationsCount = [](const json& uid) {
    if (auto* d = db()) d->appreciationsCount(json{{"uid", uid}});
  };
  h.msgDifferentiator = [](const json& relay) {
    if (auto* d = db()) d->msgDifferentiator(relay, nullptr);
  };
  h.partyMessage = [](const json& relay) {
    if (auto* d = db()) d->partyMessage(relay, nullptr);
  };
  h.userReport = [](const json& msg, ResultsHost::Reply reply) {
    if (auto* d = db()) d->userReport(msg, std::move(reply));
  };
  h.fetchDetails = [] {
    if (auto* d = db()) d->fetchDetails(nullptr);
  };

  h.getUserID = [] {
    auto* p = profile();
    return p ? p->getUserID().value_or("") : std::string();
  };
  h.getUserName = []() -> std::optional<std::string> {
    auto* p = profile();
    return p ? p->getUserName() : std::nullopt;
  };
  h.getUserNameToView = [](const json& uid) {
    auto* p = profile();
    return p ? p->getUserNameToView(optText(uid)) : std::string("Guest");
  };
  h.getfriends = [] {
    auto* p = profile();
    return p ? p->getfriends() : json::object();
  };
  h.setfriends = [](const json& store) {
    if (auto* p = profile()) p->setfriends(store);
  };
  h.getTrophyCount = [] {
    auto* p = profile();
    return p ? static_cast<double>(p->getTrophyCount().value_or(0)) : 0.0;
  };
  h.getCoinsCount = [] {
    auto* p = profile();
    return p ? static_cast<double>(p->getCoinsCount().value_or(0)) : 0.0;
  };
  h.getcurrentavatar = []() -> std::optional<std::string> {
    auto* p = profile();
    return p ? p->getcurrentavatar() : std::nullopt;
  };
  h.getCountDownAudioVolume = [] {
    auto* p = profile();
    return p ? p->getCountDownAudioVolume() : 1.0;
  };
  h.getRemoveAdd = [] {
    auto* p = profile();
    return p && p->getRemoveAdd();
  };
  h.getAddsShownGameCount = [] {
    auto* p = profile();
    return p ? p->getAddsShownGameCount() : 0.0;
  };
  h.setAddsShownGameCount = [](double n) {
    if (auto* p = profile()) p->setAddsShownGameCount(n);
  };
  h.getAdds_Visibility = [] {
    auto* p = profile();
    return p ? p->getAdds_Visibility() : 1.0;
  };
  h.setFaceNGmailIsLive = [](bool on) {
    if (auto* p = profile()) p->setFaceNGmailIsLive(on);
  };
  h.getAvatarFrame = [](const json& id) {
    auto* u = find<unlockManager>();
    auto text = optText(id);
    if (!u) return std::string("d1");
    return std::string(
        u->getAvatarFrame(text ? std::optional<std::string_view>(*text) : std::nullopt));
  };
  h.getTitleText = [](const json& id) {
    auto* u = find<unlockManager>();
    auto text = optText(id);
    if (!u) return std::string("NO TITLE");
    return std::string(
        u->getTitleText(text ? std::optional<std::string_view>(*text) : std::nullopt));
  };

  h.isSimulator = [] { return engine::Runtime::current().options().environment == "simulator"; };
  h.showInterstitial = [](std::function<void()> done, std::function<void()> failed) {
    auto* ads = static_cast<AdWrapperBase*>(find<Applovin>());
    if (!ads) {
      engine::print("endGameClass: no interstitial wrapper; going on without the ad");
      if (failed) failed();
      return;
    }
    ads->showInterstitial(
        [done](const json&) {
          if (done) done();
        },
        [failed](const json&) {
          if (failed) failed();
        },
        true);
  };
  h.gotoScene = [](const std::string& key, const std::string& effect, double time,
                   const json& params) {
    engine::scene::GotoOptions o;
    o.effect = effect;
    o.time = time;
    o.params = params;
    client::gotoScene(key, o);
  };
  h.game = []() -> std::shared_ptr<ResultsGame> {
    return std::dynamic_pointer_cast<ResultsGame>(find<GameScreen>());
  };
  h.quitDialog = [](const std::string& msg, std::function<void()> yes, std::function<void()> no) {
    popUpOptions o(json{{"fromScoreBoard", true}, {"msg", msg}});
    o.yesFun = DialogFn(std::move(yes));
    o.noFun = DialogFn(std::move(no));
    popupuiClass::createPopUp("popups", o);
  };
  h.showSwapWord = [] {
    if (auto live = find<SwapWordScreen>()) live->ShowSwapWordClass();
  };
  h.loginPrompt = [](const std::shared_ptr<engine::display::Group>& group, const std::string& msg) {
    auto module = modules().require<loginClassModule>(loginClassModule::kPath);
    LoginCreateOptions o;
    o.group = group;
    o.callingFrom = "endGameCalss";
    o.msg = msg;
    auto popup = std::dynamic_pointer_cast<loginClass>(module->create(o));
    if (popup) popup->loginPageFromEndGame(json::object(), [] {});
  };
  return h;
}

namespace results {

std::string idOf(const json& uid) {
  if (uid.is_string()) return uid.get<std::string>();
  if (uid.is_null()) return std::string();
  return uid.dump();
}

bool isLinked(const std::string& uid) {
  return !uid.empty() && uid[0] == 'P';
}

bool playerIsLinked() {
  auto& h = resultsHost();
  return h.getUserID && isLinked(h.getUserID());
}

std::string cutBytes(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  // Never end inside a character: step back over continuation bytes to the character's start.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  return text.substr(0, end);
}

std::optional<double> number(const json& v) {
  return fields::number(v);
}

std::string text(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number() || v.is_boolean()) return v.dump();
  return std::string();
}

std::string nameOf(const json& record) {
  if (record.is_object()) {
    auto it = record.find("nametoview");
    if (it != record.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
      return it->get<std::string>();
  }
  auto& h = resultsHost();
  json uid = record.is_object() && record.contains("uid") ? record["uid"] : json();
  return h.getUserNameToView ? h.getUserNameToView(uid) : std::string("Guest");
}

bool isFriend(const json& uid) {
  auto& h = resultsHost();
  if (!h.getfriends) return false;
  json store = h.getfriends();
  if (!store.is_object() || !store.contains("friends") || !store["friends"].is_array())
    return false;
  for (const auto& f : store["friends"]) {
    if (f.is_object() && f.contains("uid") && f["uid"] == uid) return true;
  }
  return false;
}

std::string scoreText(double score) {
  if (score == std::floor(score) && std::fabs(score) < 1e15)
    return std::to_string(static_cast<long long>(score));
  return json(score).dump();
}

void swallow(ed::DisplayObject& object) {
  object.addTouchListener([](const engine::input::TouchEvent&) { return true; });
  object.addTapListener([](const engine::input::TapEvent&) { return true; });
}

std::shared_ptr<ed::Rect> backdrop(ed::Group& parent, double alpha) {
  auto r = ed::newRect(parent, ed::contentWidth() / 2, ed::contentHeight() / 2, ed::contentWidth(),
                       ed::contentHeight());
  r->setFillColor(0, 0, 0, alpha);
  r->setHitTestable(true);
  r->setName("backdrop");
  swallow(*r);
  return r;
}

std::shared_ptr<ed::DisplayObject> art(ed::Group& parent, const std::string& atlas,
                                       const std::string& frame, double x, double y) {
  auto& h = resultsHost();
  std::shared_ptr<ed::DisplayObject> obj = h.image ? h.image(parent, atlas, frame) : nullptr;
  if (!obj) {
    auto r = ed::newRect(parent, 0, 0, 200, 100);
    r->setFillColor(0.8, 0.8, 0.8, 1);
    obj = r;
  }
  obj->setPosition(x, y);
  obj->setName(frame);
  return obj;
}

std::shared_ptr<ed::Text> label(ed::Group& parent, const std::string& text, double size, double x,
                                double y, ed::Color color, ed::TextAlign align) {
  auto& h = resultsHost();
  return ui_parts::label(parent, text, h.fontFile ? h.fontFile() : std::string(), size, x, y, 0,
                         color, align);
}

std::shared_ptr<ed::Group> button(ed::Group& parent, const std::string& atlas,
                                  const std::string& up, const std::string& down, double x,
                                  double y, const std::string& soundKey,
                                  std::function<void()> onRelease) {
  auto g = ed::newGroup(parent);
  g->setPosition(x, y);
  g->setName(up);
  auto upImg = art(*g, atlas, up, 0, 0);
  auto downImg = art(*g, atlas, down, 0, 0);
  downImg->setVisible(false);
  ui_parts::makePressable(*g, *upImg, *downImg,
                          {[soundKey] {
                             if (!soundKey.empty()) sound(soundKey);
                           },
                           std::move(onRelease),
                           {}});
  return g;
}

void avatar(const std::shared_ptr<ed::Group>& parent, const json& record, double x, double y,
            double size, double catalogueScale) {
  auto& h = resultsHost();
  json avatarId =
      record.is_object() && record.contains("currentAvatar") ? record["currentAvatar"] : json();
  if (avatarId.is_string() &&
      unlockManager::amIChooseedMyPicAsAvatar(avatarId.get<std::string>())) {
    json uid = record.contains("uid") ? record["uid"] : json();
    json url = record.contains("picture") ? record["picture"] : json();
    if (h.fethUrl) h.fethUrl(parent, idOf(uid), url, x, y, size, 1);
    return;
  }
  std::string frame = h.getAvatarFrame ? h.getAvatarFrame(avatarId) : std::string("d1");
  auto img = art(*parent, "avathar", frame, x, y);
  img->setScale(catalogueScale, catalogueScale);
  img->setName("avatar");
}

void press(const std::string& event) {
  auto& h = resultsHost();
  if (h.buttonPress) h.buttonPress(event);
}

void sound(const std::string& key) {
  auto& h = resultsHost();
  if (h.playSound) h.playSound(key, 1);
}

void log(const std::string& line) {
  engine::print(line);
}

}  // namespace results
}  // namespace client
