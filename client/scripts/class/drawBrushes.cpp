/*
 * Resolves the fixed brush table against the unlock catalogue and keeps the result in a service of
 * the runtime. rebuild() looks the catalogue keys up and fills both tables, and tool() then turns
 * an id into its rendering row. Until rebuild() has run, the rows have no entry and a lookup gives
 * null.
 */
#include "scripts/class/drawBrushes.hpp"

#include <engine/core/Runtime.hpp>

#include "scripts/class/unlockManager.hpp"

namespace client::draw {

int eraserSizeIndex(std::optional<int> c) {
  if (c == 1) return 15;
  if (c == 2) return 10;
  return 7;
}

std::string drawTypeIds::idOf(std::string_view name) {
  auto id = unlockManager::getIdofDrawTool(name);
  return id ? std::string(*id) : std::string();
}

drawTypeIds drawTypeIds::fromCatalogue() {
  drawTypeIds t;
  t.PEN_BRUSH_ID = idOf("pen");
  t.PENCIL_BRUSH_ID = idOf("pencil");
  t.BRUSH_BRUSH_ID = idOf("brush");
  t.CRAYONS_BRUSH_ID = idOf("crayon");
  t.MARKER_BRUSH_ID = idOf("marker");
  t.SPRAY_BRUSH_ID = idOf("spray");
  t.PAINTROLLER_BRUSH_ID = idOf("paintRoller");
  t.HIGHLIGHTER_BRUSH_ID = idOf("highLighter");
  t.BACKGROUND_BRUSH_ID = idOf("backGround");
  t.SIZECHOOSER_BRUSH_ID = idOf("sizeChooser");
  t.COLOR1_BRUSH_ID = idOf("colorPack1");
  t.COLOR2_BRUSH_ID = idOf("colorPack2");
  t.COLOR3_BRUSH_ID = idOf("colorPack3");
  t.UNDU_ID = idOf("undoLastStroke");
  t.ERAZE_ID = idOf("erasor");
  t.CLEAR_ID = idOf("clearAll");
  return t;
}

drawModuleState& drawModuleState::of(engine::Runtime& rt) {
  return rt.service<drawModuleState>();
}

drawModuleState& drawModuleState::current() {
  return of(engine::Runtime::current());
}

void drawModuleState::rebuild() {
  ids = drawTypeIds::fromCatalogue();
  // Entries point into the constant kBrushes table, so they stay valid for the whole run.
  for (std::size_t i = 0; i < kBrushes.size(); ++i)
    tools[i] = brushTool{drawTypeIds::idOf(kBrushes[i].name), &kBrushes[i]};
}

const brushTool* drawModuleState::tool(const std::string& id) const {
  // A key missing from the catalogue resolves to "", so an empty id would otherwise match such a
  // row.
  if (id.empty()) return nullptr;
  for (const auto& t : tools) {
    if (t.entry && t.id == id) return &t;
  }
  return nullptr;
}

}  // namespace client::draw
