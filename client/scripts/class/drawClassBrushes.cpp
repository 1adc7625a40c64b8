// Tool, size and colour of the canvas: setBrush, setErazor and the size ladder.
#include <engine/core/Runtime.hpp>

#include "scripts/class/drawClass.hpp"

namespace client {

using nlohmann::json;

namespace {

draw::drawModuleState& state() {
  return draw::drawModuleState::current();
}

// An empty id matches nothing, so a tool whose id is blank in the run's table never reads as
// selected, even if the current tool were blank too.
bool currentIs(const std::string& id) {
  const auto& t = state().currentTool;
  return !id.empty() && t && *t == id;
}

}  // namespace

// Answers null both when no tool has been chosen and when the table does not know the chosen id,
// so callers must test it.
const draw::brushTool* drawClass::currentTool() const {
  const auto& t = state().currentTool;
  return t ? state().tool(*t) : nullptr;
}

// The index counts from 1: index 3 reads kSizeLadder[2]. An index off the ladder changes nothing.
// The run's state and the canvas's own width and radius are written together, because getSize()
// reads the canvas copy.
void drawClass::setSize(int index) {
  if (index < 1 || index > static_cast<int>(draw::kSizeLadder.size())) return;
  auto& s = state();
  s.sizeIndex = index;
  s.width = draw::kSizeLadder[index - 1];
  s.radius = s.width / 2;
  _strokeWidth = s.width;
  _circleRadius = s.radius;
}

void drawClass::prevSize() {
  auto& s = state();
  if (s.sizeIndex <= 1) return;
  --s.sizeIndex;
  s.width = draw::kSizeLadder[s.sizeIndex - 1];
  s.radius = s.width / 2;
}

void drawClass::nextSize() {
  auto& s = state();
  if (s.sizeIndex >= static_cast<int>(draw::kSizeLadder.size())) return;
  ++s.sizeIndex;
  s.width = draw::kSizeLadder[s.sizeIndex - 1];
  s.radius = s.width / 2;
}

// Tries the id as a tool, then as the size chooser, then as a colour pack; any other id selects
// the pen. Whatever the item turns out to be, erasing ends first.
void drawClass::setBrush(const json& item) {
  _erazorON = false;
  auto& s = state();
  const auto& ids = s.ids;
  const std::string bh = item.is_object() && item.contains("bh") && item["bh"].is_string()
                             ? item["bh"].get<std::string>()
                             : std::string();
  if (const auto* tool = s.tool(bh)) {
    s.currentTool = bh;
    // A fill tool has no stroke, so the size of the previous tool is kept.
    if (tool->entry->rendering != draw::Rendering::Fill) setSize(tool->entry->size);
    return;
  }
  if (!bh.empty() && bh == ids.SIZECHOOSER_BRUSH_ID) return;
  const std::string packs[3] = {ids.COLOR1_BRUSH_ID, ids.COLOR2_BRUSH_ID, ids.COLOR3_BRUSH_ID};
  for (int pack = 0; pack < 3; ++pack) {
    if (bh.empty() || bh != packs[pack]) continue;
    // The range test below runs before the table is indexed. A missing or non-integer c becomes 0
    // and fails it, while c = 3 reads entry 2 of the pack.
    const bool known = item.contains("c") && item["c"].is_number_integer();
    const int c = known ? item["c"].get<int>() : 0;
    if (c < 1 || c > 6) {
      engine::Runtime::current().console().print("drawing: colour " +
                                                 (known ? std::to_string(c) : std::string("?")) +
                                                 " of pack " + bh + " is not 1 to 6; ignored");
      return;
    }
    const auto& col = draw::kColourPacks[pack][c - 1];
    setPaintColor({col.r, col.g, col.b, col.a});
    // With the fill tool selected, a colour takes effect at once on the background as well as
    // becoming the paint colour.
    if (isFillColor()) setBackGround({col.r, col.g, col.b, col.a});
    return;
  }
  s.currentTool = ids.PEN_BRUSH_ID;
}

// Erasing is the pen tool with _erazorON set. The tool is assigned directly, since going through
// setBrush would clear the flag and apply the pen's own size.
void drawClass::setErazor(std::optional<int> c) {
  const int index = draw::eraserSizeIndex(c);
  state().currentTool = state().ids.PEN_BRUSH_ID;
  setSize(index);
  _erazorON = true;
}

bool drawClass::isPen() const {
  return currentIs(state().ids.PEN_BRUSH_ID);
}
bool drawClass::isPencil() const {
  return currentIs(state().ids.PENCIL_BRUSH_ID);
}
bool drawClass::isBrush() const {
  return currentIs(state().ids.BRUSH_BRUSH_ID);
}
bool drawClass::isCrayon() const {
  return currentIs(state().ids.CRAYONS_BRUSH_ID);
}
bool drawClass::isMarker() const {
  return currentIs(state().ids.MARKER_BRUSH_ID);
}
bool drawClass::isSpray() const {
  return currentIs(state().ids.SPRAY_BRUSH_ID);
}
bool drawClass::isPaintRoller() const {
  return currentIs(state().ids.PAINTROLLER_BRUSH_ID);
}
bool drawClass::isHighlighter() const {
  return currentIs(state().ids.HIGHLIGHTER_BRUSH_ID);
}
bool drawClass::isFillColor() const {
  return currentIs(state().ids.BACKGROUND_BRUSH_ID);
}

}  // namespace client
