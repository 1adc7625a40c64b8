/*
 * Gives the result screens one shared set of services and the small helpers they draw and read
 * data with. resultsHost() hands out the single ResultsHost kept in a module, which
 * defaultResultsHost() fills when that module is made. The helpers in results fetch their port
 * from it at each call, so a port replaced in the host takes effect from the next call on. The
 * drawing helpers build on one another: button() and avatar() use art(), and backdrop() uses
 * swallow(). The json readers accept missing or odd values and fall back to empty text or a
 * lookup.
 */
#include "scripts/class/resultsHost.hpp"

#include <cmath>
#include <engine/core/Console.hpp>
#include <engine/input/Input.hpp>

#include "CustomConfig.hpp"
#include "libs/others/JsonFields.hpp"
#include "scripts/class/AppDataHandlerPort.hpp"
#include "scripts/class/AppUnlocksPort.hpp"
#include "scripts/class/uiParts.hpp"
#include "scripts/class/unlockManager.hpp"
#include "scripts/network/AppServerPort.hpp"

namespace client {

using nlohmann::json;

namespace {

// The host of a run lives in a module of that run.
struct HostModule : Module {
  ResultsHost host = defaultResultsHost();
};
const RegisterModule kHostModule("scripts/class/resultsHost",
                                 [] { return std::make_shared<HostModule>(); });

}  // namespace

ResultsHost& resultsHost() {
  // Returned by reference, so a change made by one caller is seen by the others.
  return modules().require<HostModule>("scripts/class/resultsHost")->host;
}

ResultsHost defaultResultsHost() {
  ResultsHost h;
  h.art = std::make_shared<AppArtPort>();
  h.sound = std::make_shared<AppSoundPort>();
  h.spinner = std::make_shared<AppSpinnerPort>();
  h.analytics = std::make_shared<AppAnalyticsPort>();
  h.server = std::make_shared<AppServerPort>();
  h.data = std::make_shared<AppDataHandlerPort>();
  h.profile = std::make_shared<AppProfilePort>();
  h.unlocks = std::make_shared<AppUnlocksPort>();
  h.ads = std::make_shared<AppResultsAds>();
  h.platform = std::make_shared<AppPlatformPort>();
  h.screens = std::make_shared<AppResultsScreens>();
  h.dialogs = std::make_shared<AppDialogPort>();
  h.chance = std::make_shared<AppRandomClock>();
  return h;
}

namespace results {

// Gives ids one text form for comparing and sending: "P7" stays P7 without quotes, the number 42
// becomes "42", and null becomes empty text.
std::string idOf(const json& uid) {
  if (uid.is_string()) return uid.get<std::string>();
  if (uid.is_null()) return std::string();
  return uid.dump();
}

bool isLinked(const std::string& uid) {
  // The empty test comes first, so a player without an id counts as not linked.
  return !uid.empty() && uid[0] == 'P';
}

std::string ownUid() {
  return resultsHost().profile->getUserID().value_or("");
}

std::string ownName() {
  return resultsHost().profile->getUserName().value_or("");
}

bool playerIsLinked() {
  return isLinked(ownUid());
}

std::string cutBytes(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // The limit counts bytes, not characters. For "aé", three bytes in UTF-8, with limit 2, byte 2
  // is a continuation byte, so end steps back to 1 and the result is "a". The result can thus be
  // shorter than the limit but holds no broken character.
  std::size_t end = limit;
  // Never end inside a character: step back over continuation bytes to the character's start.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  return text.substr(0, end);
}

std::optional<double> number(const json& v) {
  return fields::number(v);
}

// Null, arrays and objects give empty text, unlike idOf(), which would write an array or object
// out as json.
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
  // Reached when the record has no usable name of its own. A record without a uid asks the profile
  // with null.
  json uid = record.is_object() && record.contains("uid") ? record["uid"] : json();
  return resultsHost().profile->getUserNameToView(uid);
}

bool isFriend(const json& uid) {
  json store = resultsHost().profile->getfriends();
  if (!store.is_object() || !store.contains("friends") || !store["friends"].is_array())
    return false;
  for (const auto& f : store["friends"]) {
    // The ids are compared as json, so type matters: the string "42" does not match the number 42.
    if (f.is_object() && f.contains("uid") && f["uid"] == uid) return true;
  }
  return false;
}

std::string scoreText(double score) {
  // Whole scores lose their decimal point: 12.0 gives "12" and 12.5 gives "12.5". The size bound
  // keeps the cast within the range of long long and sends infinity to the json branch.
  if (score == std::floor(score) && std::fabs(score) < 1e15)
    return std::to_string(static_cast<long long>(score));
  return json(score).dump();
}

void swallow(ed::DisplayObject& object) {
  // Returning true ends the touch or tap here, so nothing beneath the object reacts to it.
  object.addTouchListener([](const engine::input::TouchEvent&) { return true; });
  object.addTapListener([](const engine::input::TapEvent&) { return true; });
}

std::shared_ptr<ed::Rect> backdrop(ed::Group& parent, double alpha) {
  auto r = ed::newRect(parent, ed::contentWidth() / 2, ed::contentHeight() / 2, ed::contentWidth(),
                       ed::contentHeight());
  r->setFillColor(0, 0, 0, alpha);
  // The rectangle must take part in hit testing even at a low alpha, or touches would pass to the
  // screen behind.
  r->setHitTestable(true);
  r->setName("backdrop");
  swallow(*r);
  return r;
}

std::shared_ptr<ed::DisplayObject> art(ed::Group& parent, const std::string& atlas,
                                       const std::string& frame, double x, double y) {
  std::shared_ptr<ed::DisplayObject> obj = resultsHost().art->image(parent, atlas, frame);
  // A grey box stands in for missing art, so the result is never null and callers use it
  // unchecked. The object is named after its frame; a caller wanting another name sets it
  // afterwards.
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
  return ui_parts::label(parent, text, resultsHost().art->fontFile(), size, x, y, 0, color, align);
}

std::shared_ptr<ed::Group> button(ed::Group& parent, const std::string& atlas,
                                  const std::string& up, const std::string& down, double x,
                                  double y, const std::string& soundKey,
                                  std::function<void()> onRelease) {
  // Both images sit at the group's origin, so moving, hiding or scaling the group acts on the
  // whole button. The down image starts hidden, and makePressable is given both.
  auto g = ed::newGroup(parent);
  g->setPosition(x, y);
  g->setName(up);
  auto upImg = art(*g, atlas, up, 0, 0);
  auto downImg = art(*g, atlas, down, 0, 0);
  downImg->setVisible(false);
  ui_parts::makePressable(*g, *upImg, *downImg,
                          {[soundKey] {
                             // An empty key makes a silent button.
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
    // record is known to be an object here, because avatarId could not be a string otherwise. This
    // branch uses size, while the catalogue branch below uses catalogueScale instead.
    json uid = record.contains("uid") ? record["uid"] : json();
    json url = record.contains("picture") ? record["picture"] : json();
    h.art->fethUrl(parent, idOf(uid), url, x, y, size, 1);
    return;
  }
  std::string frame = h.unlocks->getAvatarFrame(fields::text(avatarId));
  auto img = art(*parent, "avathar", frame, x, y);
  img->setScale(catalogueScale, catalogueScale);
  // Replaces the frame name that art() gave it, so the image has the same name whichever avatar is
  // shown.
  img->setName("avatar");
}

void press(const std::string& event) {
  resultsHost().analytics->buttonPress(event, nullptr);
}

void sound(const std::string& key) {
  resultsHost().sound->playSound(key, 1);
}

void log(const std::string& line) {
  engine::print(line);
}

}  // namespace results
}  // namespace client
