// Wires the dialog factory to the rest of the game.
#include <engine/core/Runtime.hpp>
#include <engine/display/Display.hpp>

#include "scripts/class/popupuiClass.hpp"

namespace client {

PopupHost defaultPopupHost() {
  PopupHost h;
  h.fontFile = [] { return std::string(engine::display::kSystemFont); };
  h.isIOS = [] {
    auto* rt = engine::Runtime::currentOrNull();
    return rt && rt->options().platform == "ios";
  };
  return h;
}

}  // namespace client
