/*
 * Records every draw item of the turn and runs at most one canvas handler for it. draw() brings
 * packed text and the toolbar's own items to one field layout, stores the item in its original
 * form, and passes the fields to apply(), which picks the handler. An item that cannot be read is
 * still stored, so the list keeps its length and order. The canvas is held weakly: without one,
 * items are recorded and nothing is drawn.
 */
#include "scripts/class/drawDispatch.hpp"

#include <engine/core/Runtime.hpp>

#include "libs/others/JsonFields.hpp"
#include "scripts/class/drawClass.hpp"
#include "scripts/class/drawMessage.hpp"

namespace client {

using fields::present;
using nlohmann::json;

namespace {

void log(const std::string& line) {
  if (auto* rt = engine::Runtime::currentOrNull()) rt->console().print("drawing: " + line);
}

// Only a boolean true under data.mySelf counts; a number or a string in its place makes the item
// unreadable for draw().
bool isOwnItem(const json& item) {
  if (!item.is_object() || !item.contains("data") || !item["data"].is_object()) return false;
  const json& d = item["data"];
  return d.contains("mySelf") && d["mySelf"].is_boolean() && d["mySelf"].get<bool>();
}

// A tool or colour item the canvas can apply: a known id, and a colour 1 to 6 for a pack.
bool knownBrush(const json& d, const drawClass& canvas) {
  if (!d["bh"].is_string()) return false;
  const std::string bh = d["bh"];
  const auto& ids = canvas.getAllTypeIDs();
  if (bh == ids.COLOR1_BRUSH_ID || bh == ids.COLOR2_BRUSH_ID || bh == ids.COLOR3_BRUSH_ID) {
    if (!d.contains("c") || !d["c"].is_number_integer()) return false;
    const int c = d["c"].get<int>();
    return c >= 1 && c <= 6;
  }
  if (bh == ids.SIZECHOOSER_BRUSH_ID) return true;
  return draw::drawModuleState::current().tool(bh) != nullptr;
}

}  // namespace

void drawDispatch::draw(const json& item) {
  json data;
  bool valid = true;
  if (isOwnItem(item)) {
    data = item["data"];
  } else if (item.is_string()) {
    auto decoded = drawMessage::decodePacked(item.get<std::string>());
    if (!decoded.valid) {
      log(decoded.problem + ": recorded, not drawn");
      valid = false;
    }
    data = std::move(decoded.data);
  } else {
    log("a draw item that is neither packed text nor an own item: recorded, not drawn");
    valid = false;
  }
  // The list comes into being with the first item, so an absent list means that nothing has been
  // drawn since the last drop.
  if (!table_) table_.emplace();
  table_->push_back(item);
  if (valid) apply(data);
}

// The first matching key decides, so an item carrying both "b" and "m" only begins a stroke. The
// phase handlers expect the fields under "data", while setBrush reads them directly.
void drawDispatch::apply(const json& data) {
  // The locked pointer keeps the canvas alive until its handler returns.
  auto canvas = canvas_.lock();
  if (!canvas) return;
  const json wrapped = {{"data", data}};
  if (present(data, "b")) return canvas->drawBeganPhase(wrapped);
  if (present(data, "m")) return canvas->drawMovedPhase(wrapped);
  if (present(data, "e")) return canvas->drawEndedPhase(wrapped);
  if (present(data, "bh")) {
    if (!knownBrush(data, *canvas)) {
      log("an unknown tool or colour " + data.dump() + ": recorded, not applied");
      return;
    }
    return canvas->setBrush(data);
  }
  if (present(data, "ac")) {
    if (!data["ac"].is_string()) return;
    const std::string ac = data["ac"];
    const auto& ids = canvas->getAllTypeIDs();
    if (ac == ids.UNDU_ID) {
      canvas->undo();
    } else if (ac == ids.CLEAR_ID) {
      canvas->removeAllTheDrawing();
      canvas->setBackGround({0.988, 0.988, 0.988, 1});
    } else if (ac == ids.ERAZE_ID) {
      std::optional<int> c;
      if (data.contains("c") && data["c"].is_number_integer()) c = data["c"].get<int>();
      canvas->setErazor(c);
    }
  }
}

// Goes through draw(), so replayed items are recorded again as well as drawn. Replaying onto a
// list that was not dropped would therefore append to it.
void drawDispatch::reconnectDrawData(const json& list) {
  if (!list.is_array()) return;
  for (const auto& item : list) {
    if (!item.is_null()) draw(item);
  }
}

std::optional<std::vector<json>> drawDispatch::drop() {
  auto old = std::move(table_);
  // A moved-from optional still holds a value, so without the reset size() would answer a number
  // instead of nothing.
  table_.reset();
  return old;
}

}  // namespace client
