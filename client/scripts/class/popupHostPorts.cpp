/*
 * Keeps one maker pointer, null until installed, and calls it anew for each host requested.
 */
#include "scripts/class/popupHostPorts.hpp"

namespace client {
namespace {

PopupHost (*gMake)() = nullptr;

}  // namespace

PopupHost appPopupHost() {
  return gMake ? gMake() : PopupHost{};
}

void installAppPopupHost(PopupHost (*make)()) {
  gMake = make;
}

}  // namespace client
