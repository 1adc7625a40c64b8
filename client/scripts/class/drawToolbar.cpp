/*
 * Lays out the drawer's tools, actions and colour swatches along the screen edges and turns taps
 * on them into draw messages. Each message goes first to the network sender and then, marked as
 * the player's own, to the local draw handler, so the drawer's canvas changes along the same path
 * as a received item. Controls the player has not unlocked are dimmed and send nothing. Display
 * objects are kept as weak references and looked up again at each use, since their groups own
 * them. A player who is not the drawer gets just the scoreboard button.
 */
#include "scripts/class/drawToolbar.hpp"

#include <engine/core/Runtime.hpp>
#include <engine/transition/Transition.hpp>

#include "CustomConfig.hpp"
#include "libs/custom_libs/AudioManager.hpp"
#include "libs/custom_libs/textureManager.hpp"
#include "scripts/Firebase.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/class/drawClass.hpp"
#include "scripts/class/drawMessage.hpp"
#include "scripts/class/unlockManager.hpp"

namespace client {

namespace display = engine::display;
using nlohmann::json;

namespace {

constexpr const char* kAtlas = "gameScreen";
constexpr const char* kChatAtlas = "chat";
// Locked controls are shown dimmed to grey.
constexpr display::Color kLockedTint{0.45, 0.45, 0.45, 1};

// firstFrame is the number of the pack's first swatch image. The second pack starts at 7, so its
// fourth swatch shows frame 10 and reports events[3], "gameScene_colour10".
struct Pack {
  const char* key;
  int firstFrame;
  std::array<const char*, 6> events;
};
// Top row first.
const std::array<Pack, 3> kPacks = {{
    {"colorPack1",
     1,
     {"gameScene_colour01", "gameScene_colour02", "gameScene_colour03", "gameScene_colour04",
      "gameScene_colour05", "gameScene_colour06"}},
    {"colorPack2",
     7,
     {"gameScene_colour7", "gameScene_colour8", "gameScene_colour9", "gameScene_colour10",
      "gameScene_colour11", "gameScene_colour12"}},
    {"colorPack3",
     13,
     {"gameScene_colour13", "gameScene_colour14", "gameScene_colour15", "gameScene_colour16",
      "gameScene_colour17", "gameScene_colour18"}},
}};

std::string idOf(const char* key) {
  return draw::drawTypeIds::idOf(key);
}

// Frame names have at least two digits: 7 gives "colour07" and 12 gives "colour12".
std::string swatchFrame(int n) {
  return std::string("colour") + (n < 10 ? "0" : "") + std::to_string(n);
}

std::shared_ptr<textureManager> textures() {
  return config ? moduleAs<textureManager>(config->libs.get("TEXTURE_MANAGER")) : nullptr;
}

}  // namespace

// Rebuilds the message from the known fields, so extra keys in the value are not sent. The message
// returned is the one given to the network, without the own mark.
json drawItemSender::send(const json& value, Kind kind) const {
  json msg;
  switch (kind) {
    case Kind::Tool:
      msg = drawMessage::tool(value.is_string() ? value.get<std::string>() : std::string());
      break;
    case Kind::Colour:
      // The defaults cover missing keys only; a "c" that is present but not a number makes the
      // JSON library throw.
      msg = {{"bh", value.value("bh", "")}, {"c", value.value("c", 0)}};
      break;
    case Kind::Action: {
      msg = {{"ac", value.value("ac", "")},
             {"useFreeExtend", value.contains("useFreeExtend") &&
                                   value["useFreeExtend"].is_boolean() &&
                                   value["useFreeExtend"].get<bool>()}};
      if (value.contains("c") && !value["c"].is_null()) msg["c"] = value["c"];
      break;
    }
  }
  if (net_) net_->send(msg);
  json own = msg;
  own["mySelf"] = true;  // after the notify: the mark never travels
  if (local_) local_(json{{"data", own}});
  return msg;
}

// The order matters: buildTools() places tools by index, and toolUp_ and toolDown_ use the same
// index. The ids are read once, on the first call, and kept from then on.
const std::array<drawToolbar::Tool, 10>& drawToolbar::tools() {
  static const std::array<Tool, 10> list = {{
      {"pen", idOf("pen"), "penup", "pedown", "gameScene_pen"},
      {"pencil", idOf("pencil"), "pencilup", "pencildown", "gameScene_pencil"},
      {"marker", idOf("marker"), "markerup", "markerdown", "gameScene_marker"},
      {"brush", idOf("brush"), "brushup", "brushdown", "gameScene_brush"},
      {"paintRoller", idOf("paintRoller"), "rollerup", "rollerdown", "gameScene_paintroller"},
      {"spray", idOf("spray"), "sprayup", "spraydown", "gameScene_spray"},
      {"highLighter", idOf("highLighter"), "highlighterup", "highlighterdown",
       "gameScene_highlighter"},
      {"crayon", idOf("crayon"), "crayonup", "crayondown", "gameScene_crayons"},
      {"backGround", idOf("backGround"), "fillup", "filldown", "gameScene_fillcolor"},
      {"erasor", idOf("erasor"), "eraserup", "eraserdown", "gameScene_erazorPopup"},
  }};
  return list;
}

// The callback looks at p_.draw and ownDispatch_ when an item is sent, so it does not matter that
// ownDispatch_ is filled in after sender_ is built. It captures this, so the toolbar must stay at
// one address.
drawToolbar::drawToolbar(Params params)
    : p_(std::move(params)), sender_(p_.sender, [this](const json& item) {
        if (p_.draw)
          p_.draw(item);
        else if (ownDispatch_)
          ownDispatch_->draw(item);
      }) {
  if (!p_.draw) ownDispatch_ = std::make_shared<drawDispatch>(p_.canvas);
}

drawToolbar::~drawToolbar() = default;

// Building is a separate step because the listeners need weak_from_this(), which yields nothing
// until a shared_ptr owns the toolbar.
std::shared_ptr<drawToolbar> drawToolbar::create(Params params) {
  std::shared_ptr<drawToolbar> self(new drawToolbar(std::move(params)));
  self->build();
  return self;
}

// The 100 by 100 fallback keeps the layout arithmetic working when the textures or the frame are
// unavailable.
std::pair<double, double> drawToolbar::frameSize(const std::string& atlas,
                                                 const std::string& name) const {
  if (auto t = textures()) {
    if (auto size = t->getTexture(atlas)->getWidthHeight(name)) return *size;
  }
  return {100, 100};
}

std::shared_ptr<display::DisplayObject> drawToolbar::frame(const std::string& atlas,
                                                           const std::string& name,
                                                           display::Group& parent, double x,
                                                           double y) const {
  std::shared_ptr<display::DisplayObject> image;
  if (auto t = textures()) {
    ImageRectOptions o;
    o.texture = t->getTexture(atlas);
    o.frame = name;
    o.x = x;
    o.y = y;
    image = t->display.newImageRect(o);
  }
  // An unpainted rectangle of the same size stands in for an image that could not be made, so
  // callers always get an object to position and name.
  if (!image) {
    auto [w, h] = frameSize(atlas, name);
    auto r = display::newRect(nullptr, x, y, w, h);
    r->setFill(display::Paint::none());
    image = r;
  }
  parent.insert(image);
  image->setName(name);
  return image;
}

// Without an unlock manager, or with an empty id, the control counts as locked.
bool drawToolbar::owned(const std::string& id) const {
  auto* unlocks = find<unlockManager>();
  return unlocks && !id.empty() && unlocks->checkDrawingToolsisUnlocked(id);
}

void drawToolbar::sound(const char* key) const {
  if (!config) return;
  if (auto audio = moduleAs<AudioManager>(config->libs.get("AUDIO_MANAGER")))
    audio->playSound(key, json{{"volume", 1}});
}

void drawToolbar::analytics(const std::string& event) const {
  if (auto* a = find<Firebase>()) a->buttonPress(event);
}

void drawToolbar::lockOver(display::DisplayObject& button, display::Group& parent) {
  button.setFillColor(kLockedTint);
  const auto [lw, lh] = frameSize(kAtlas, "lock");
  // Puts the lock inside the button's lower right corner. For a button at x = 100 that is 80 wide
  // and a lock 20 wide, the lock is centred at 130 and ends at 140, flush with the button.
  auto lock = frame(kAtlas, "lock", parent, button.x() + button.width() / 2 - lw / 2,
                    button.y() + button.height() / 2 - lh / 2);
  locks_.push_back(lock);
}

// The group holds the up image first and the down image second; buildActions() relies on that
// order to dim the up image. With an empty onRelease no listener is attached.
std::shared_ptr<display::DisplayObject> drawToolbar::button(
    const std::string& atlas, const std::string& up, const std::string& down,
    display::Group& parent, double x, double y, std::function<void()> onRelease) {
  auto group = display::newGroup(parent);
  auto upImage = frame(atlas, up, *group, x, y);
  auto downImage = frame(atlas, down, *group, x, y);
  downImage->setVisible(false);
  group->setName(up);
  if (!onRelease) return group;
  // The listener is stored in the up image, so a strong pointer to that image would form a cycle
  // and keep it alive. If either image is gone, the touch is left unhandled.
  display::Ref<display::DisplayObject> upRef(upImage), downRef(downImage);
  upImage->addTouchListener([upRef, downRef, onRelease](const engine::input::TouchEvent& e) {
    auto u = upRef.lock();
    auto d = downRef.lock();
    if (!u || !d) return false;
    if (e.phase == "began") {
      d->setVisible(true);
    } else if (e.phase == "ended" || e.phase == "cancelled") {
      d->setVisible(false);
      // A cancelled touch restores the look of the button without triggering it.
      if (e.phase == "ended") onRelease();
    }
    return true;
  });
  return group;
}

// Sizes come first, because every builder measures from W_, H_, toolH_ and row_. The tool builders
// dereference both groups, hence the test for them.
void drawToolbar::build() {
  auto& d = display::current();
  W_ = d.contentWidth();
  H_ = d.contentHeight();
  toolH_ = frameSize(kAtlas, "crayonup").second;
  const bool ios = p_.isIOS ? *p_.isIOS : (config && config->isIOS());
  const bool tall = ios && H_ >= 2000;
  // row_ is the centre line of the bottom tools. On a tall iOS screen it moves up to clear the
  // black bar: with H_ = 2400 and toolH_ = 240 it is 2400 - 120 - 24 - 110 = 2146, so the tools
  // end at 2266 and the bar starts at 2320.
  row_ = H_ - toolH_ / 2 - toolH_ / 10 - (tall ? toolH_ / 3 + toolH_ / 8 : 0);
  if (p_.isDrawer && p_.group && p_.subMainGroup) {
    buildTools();
    buildActions();
    buildSwatches();
    showSizeIndicator();
    // Swatches created after a sleeve lie over it, so the sleeves are raised once all rows exist.
    // Each sleeve is listed before its lock, which leaves the lock on top.
    for (auto& s : sleeveItems_)
      s->toFront();
    if (tall) {
      auto bar = display::newRect(p_.group, W_ / 2, H_ - toolH_ / 6, W_, toolH_ / 3);
      bar->setFillColor(0, 0, 0);
      bar->setName("bottomBar");
    }
  }
  buildScoreButton();
}

// The first six tools fill the bottom row, one per sixth of the width. The other four are stacked
// in the outer columns: 6 and 8 on the left, 7 and 9 on the right. With W_ = 1200 the last tool
// sits at x = 1100, two tool heights above the row.
void drawToolbar::buildTools() {
  const auto& list = tools();
  const auto current = p_.canvas ? p_.canvas->getcurrentBrush() : std::nullopt;
  const double col = W_ / 6;
  for (std::size_t i = 0; i < list.size(); ++i) {
    double x, y;
    if (i < 6) {
      x = col / 2 + col * i;
      y = row_;
    } else {
      const bool left = i == 6 || i == 8;
      x = left ? col / 2 : W_ - col / 2;
      y = row_ - (i < 8 ? 1 : 2) * toolH_;
    }
    auto up = frame(kAtlas, list[i].up, *p_.group, x, y);
    auto down = frame(kAtlas, list[i].down, *p_.group, x, y);
    // The selected image follows the canvas's current tool, so a toolbar built in mid-turn shows
    // the right one.
    down->setVisible(current && *current == list[i].id);
    toolUp_[i] = up;
    toolDown_[i] = down;
    if (!owned(list[i].id)) {
      lockOver(*up, *p_.group);
      // A locked tool gets no listener, so pressTool() is not reached for it by touch.
      continue;
    }
    std::weak_ptr<drawToolbar> weak = weak_from_this();
    up->addTouchListener([weak, i](const engine::input::TouchEvent& e) {
      auto me = weak.lock();
      if (me && e.phase == "ended") me->pressTool(i);
      return true;
    });
  }
}

// Clears every selected image before showing one, so at most one tool looks chosen. The eraser
// sends no tool message; its popup sends an action instead.
void drawToolbar::pressTool(std::size_t index) {
  sound(AudioManager::INGAME_TOOLSCLICK);
  for (auto& d : toolDown_)
    if (auto o = d.lock()) o->setVisible(false);
  if (auto o = toolDown_[index].lock()) o->setVisible(true);
  const auto& tool = tools()[index];
  analytics(tool.event);
  if (tool.id == idOf("erasor"))
    openEraserPopup();
  else
    sendTool(tool.id);
}

// Both buttons share the right column, whose centre is W_ / 12 from the edge. They sit four and
// five tool heights above the bottom row, leaving the third place to the scoreboard button.
void drawToolbar::buildActions() {
  const double x = W_ - W_ / 12;
  std::weak_ptr<drawToolbar> weak = weak_from_this();
  struct Action {
    const char* key;
    const char* up;
    const char* down;
    const char* event;
    double y;
    engine::display::Ref<display::DisplayObject>* slot;
  };
  const Action actions[] = {
      {"clearAll", "clearup", "cleardown", "gameScene_ClearAllDraw", row_ - 4 * toolH_, &clear_},
      {"undoLastStroke", "undoup", "undodown", "gameScene_Undu", row_ - 5 * toolH_, &undo_},
  };
  for (const auto& a : actions) {
    const std::string id = idOf(a.key);
    const bool own = owned(id);
    // Stays empty for a locked action, which makes button() skip its listener; the one added below
    // then just absorbs the touch.
    std::function<void()> release;
    if (own) {
      const std::string event = a.event;
      release = [weak, id, event] {
        auto me = weak.lock();
        if (!me) return;
        me->sound(AudioManager::ALL_BUTTON);
        me->analytics(event);
        me->sendAction(id);
      };
    }
    auto b = button(kAtlas, a.up, a.down, *p_.subMainGroup, x, a.y, release);
    *a.slot = b;
    above_.push_back(b);
    if (!own) {
      // It lies over the canvas: a tap on it must not begin a stroke, and does nothing else.
      auto* g = static_cast<display::Group*>(b.get());
      if (g->numChildren() > 0) {
        g->child(0)->setFillColor(kLockedTint);
        g->child(0)->addTouchListener([](const engine::input::TouchEvent&) { return true; });
      }
    }
  }
}

// The rows span the middle four sixths of the width. With W_ = 900 they start at 150, and the
// swatches are centred at 200, 300 and so on up to 700. The lowest row ends 8 above the tools, and
// rows are 4 apart.
void drawToolbar::buildSwatches() {
  const auto [sw, sh] = frameSize(kAtlas, "colour01");
  const double left = W_ / 6, step = (W_ * 4 / 6) / 6;
  const double bottom = row_ - toolH_ / 2 - sh / 2 - 8;
  // Pack 3's row (lowest) first, then 2, then 1.
  for (int pack = 2; pack >= 0; --pack) {
    const double y = bottom - (2 - pack) * (sh + 4);
    const std::string id = idOf(kPacks[pack].key);
    const bool own = owned(id);
    bool sleeved = false;
    for (int k = 0; k < 6; ++k) {
      const double x = left + step / 2 + step * k;
      auto s = frame(kAtlas, swatchFrame(kPacks[pack].firstFrame + k), *p_.group, x, y);
      swatches_[pack][k] = s;
      if (own) {
        std::weak_ptr<drawToolbar> weak = weak_from_this();
        // The loop counts from 0, while tapSwatch() and the message's "c" count from 1.
        s->addTouchListener([weak, pack, k, x, y](const engine::input::TouchEvent& e) {
          auto me = weak.lock();
          if (me && e.phase == "ended") me->tapSwatch(pack + 1, k + 1, x, y);
          return true;
        });
        continue;
      }
      s->setFillColor(kLockedTint);
      // A locked pack gets one sleeve and one lock across its whole row. The first pack has no
      // sleeve; when locked, its swatches are only dimmed.
      if (pack > 0 && !sleeved) {
        sleeved = true;
        auto sleeve = frame(kAtlas, "colorset_sleeve", *p_.group, W_ / 2, y);
        sleeve->setSize(0.65 * W_, sh);
        sleeves_.push_back(sleeve);
        sleeveItems_.push_back(sleeve);
        auto lock = frame(kAtlas, "lock", *p_.group, W_ / 2, y);
        locks_.push_back(lock);
        sleeveItems_.push_back(lock);
      }
    }
  }
}

// Expects pack 1 to 3 and c 1 to 6, as it indexes the tables without a check.
void drawToolbar::tapSwatch(int pack, int c, double x, double y) {
  // Colours are ignored while erasing, since setBrush() ends erasing for any item it is given.
  if (p_.canvas && p_.canvas->getErazer()) return;
  // The old marker goes first, so a single swatch is marked.
  if (auto m = marker_.lock()) m->removeSelf();
  marker_ = frame(kAtlas, "colourselected", *p_.group, x, y);
  analytics(kPacks[pack - 1].events[c - 1]);
  sendColour(idOf(kPacks[pack - 1].key), c);
}

// The drawer's button takes the free place between the eraser and the clear button. Others have no
// tool row to align with, so theirs is measured from the bottom of the screen. If there is no sub
// group, the main group holds it.
void drawToolbar::buildScoreButton() {
  auto parent = p_.subMainGroup ? p_.subMainGroup : p_.group;
  if (!parent) return;
  const double x = W_ - W_ / 12;
  const double y = p_.isDrawer ? row_ - 3 * toolH_ : H_ - 9.5 * toolH_;
  std::weak_ptr<drawToolbar> weak = weak_from_this();
  auto b = button(kChatAtlas, "friendsmenuup", "friendsmenudown", *parent, x, y, [weak] {
    auto me = weak.lock();
    if (!me) return;
    me->sound(AudioManager::ALL_BUTTON);
    me->analytics("gameScene_scoreboardButton");
    if (me->p_.openScoreBoard) me->p_.openScoreBoard();
  });
  score_ = b;
  above_.push_back(b);
}

// The indicator comes after the send because handling the item locally is what sets the new tool's
// size on the canvas. The fill tool does not change the size, so it shows none.
void drawToolbar::sendTool(const std::string& id) {
  removeEraserPopup();
  sender_.send(json(id), drawItemSender::Kind::Tool);
  if (id != idOf("backGround")) showSizeIndicator();
}

void drawToolbar::sendColour(const std::string& pack, int c) {
  sender_.send(json{{"bh", pack}, {"c", c}}, drawItemSender::Kind::Colour);
}

void drawToolbar::sendAction(const std::string& id, bool useFreeExtend, std::optional<int> c) {
  json v = {{"ac", id}, {"useFreeExtend", useFreeExtend}};
  if (c) v["c"] = *c;
  sender_.send(v, drawItemSender::Kind::Action);
}

// Any earlier popup is closed first, so only one is open. Without a sub group nothing opens and no
// eraser action is sent.
void drawToolbar::openEraserPopup() {
  removeEraserPopup();
  if (!p_.subMainGroup) return;
  auto group = display::newGroup(p_.subMainGroup);
  _eraser_group = group;
  const auto [pw, ph] = frameSize(kAtlas, "erasersizepopup");
  // The right edge stays 20 from the screen edge, and the lower edge meets the top of the eraser
  // tool, which is centred two tool heights above the row.
  const double px = W_ - pw / 2 - 20;
  const double py = row_ - 2 * toolH_ - toolH_ / 2 - ph / 2;
  auto panel = frame(kAtlas, "erasersizepopup", *group, px, py);
  // Absorbs touches between the size buttons so that they do not reach the canvas beneath.
  panel->addTouchListener([](const engine::input::TouchEvent&) { return true; });
  sizeButtons_.clear();
  const double size = 0.6 * ph;
  const int radii[3] = {50, 40, 30};
  auto marker = frame(kAtlas, "eraserselected", *group, px, py);
  eraserMarker_ = marker;
  std::weak_ptr<drawToolbar> weak = weak_from_this();
  for (int i = 0; i < 3; ++i) {
    // The buttons sit a third of the panel apart: for a panel 600 wide they are at px - 200, px
    // and px + 200.
    const double bx = px - pw / 3 + i * pw / 3;
    auto b = frame(kAtlas, "brushsize", *group, bx, py);
    b->setSize(size, size);
    auto dot = display::newCircle(group, bx, py, radii[i]);
    dot->setFillColor(0, 0, 0);
    sizeButtons_.push_back(b);
    const int c = i + 1;
    b->addTouchListener([weak, c](const engine::input::TouchEvent& e) {
      auto me = weak.lock();
      if (me && e.phase == "ended") me->chooseEraserSize(c);
      return true;
    });
  }
  // The buttons were added after the marker and would otherwise cover it.
  marker->toFront();
  // Opening the popup already sends an eraser action with the third size, the one with the 30 dot.
  // It must follow the loop, because it places the marker by the filled button list.
  chooseEraserSize(3);
}

// The marker moves only if it and the chosen button still exist; the action is sent either way.
void drawToolbar::chooseEraserSize(int c) {
  auto m = eraserMarker_.lock();
  if (m && c >= 1 && c <= static_cast<int>(sizeButtons_.size())) {
    if (auto b = sizeButtons_[c - 1].lock()) m->setPosition(b->x(), b->y());
  }
  sendAction(idOf("erasor"), false, c);
}

// Can be called with no popup open: the group is then gone and just the references are cleared.
void drawToolbar::removeEraserPopup() {
  if (auto g = _eraser_group.lock()) g->removeSelf();
  _eraser_group = {};
  sizeButtons_.clear();
}

// Replaces any indicator still showing, so quick tool changes do not pile up. The new one fades
// out, but its group stays until the next call or destroy() removes it.
void drawToolbar::showSizeIndicator() {
  if (auto g = _sizeChooserGroup.lock()) g->removeSelf();
  if (!p_.subMainGroup) return;
  auto group = display::newGroup(p_.subMainGroup);
  _sizeChooserGroup = group;
  const auto [bw, bh] = frameSize(kAtlas, "brushsize");
  const double topBar = frameSize(kAtlas, "topbar").second;
  const double x = W_ / 6, y = topBar + bh / 2 + 20;
  frame(kAtlas, "brushsize", *group, x, y);
  const double r = p_.canvas ? p_.canvas->getSize() / 2 : 0;
  if (r > 0) {
    auto dot = display::newCircle(group, x, y, r);
    dot->setFillColor(0, 0, 0);
  }
  group->toFront();
  engine::transition::Options o;
  o.time = 2000;
  engine::transition::to(group, {.alpha = 0.0}, o);
}

// Removes just the two temporary groups; the tools, swatches and buttons stay in the groups that
// were passed in.
void drawToolbar::destroy() {
  removeEraserPopup();
  if (auto g = _sizeChooserGroup.lock()) g->removeSelf();
  _sizeChooserGroup = {};
}

// Null for an unknown id, and also for a tool whose image has since been removed.
std::shared_ptr<display::DisplayObject> drawToolbar::toolButton(const std::string& id) const {
  const auto& list = tools();
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].id == id) return toolUp_[i].lock();
  return nullptr;
}

std::shared_ptr<display::DisplayObject> drawToolbar::toolSelected(const std::string& id) const {
  const auto& list = tools();
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].id == id) return toolDown_[i].lock();
  return nullptr;
}

std::shared_ptr<display::DisplayObject> drawToolbar::swatch(int pack, int c) const {
  if (pack < 1 || pack > 3 || c < 1 || c > 6) return nullptr;
  return swatches_[pack - 1][c - 1].lock();
}

namespace {
// Leaves out objects that no longer exist, so a position in the result need not match the position
// in the stored list.
std::vector<std::shared_ptr<display::DisplayObject>> lockAll(
    const std::vector<display::Ref<display::DisplayObject>>& refs) {
  std::vector<std::shared_ptr<display::DisplayObject>> out;
  for (const auto& r : refs)
    if (auto o = r.lock()) out.push_back(o);
  return out;
}
}  // namespace

std::vector<std::shared_ptr<display::DisplayObject>> drawToolbar::eraserSizeButtons() const {
  return lockAll(sizeButtons_);
}
std::vector<std::shared_ptr<display::DisplayObject>> drawToolbar::locks() const {
  return lockAll(locks_);
}
std::vector<std::shared_ptr<display::DisplayObject>> drawToolbar::sleeves() const {
  return lockAll(sleeves_);
}

}  // namespace client
