/*
 * Connects the art interface to the application's own drawing helpers, texture manager, picture
 * loader and PNG reader. The texture manager and the loader are looked up on each call, and the
 * request is dropped when they are not found. No state is held here.
 */
#include "scripts/ArtPort.hpp"

#include <optional>

#include "PngLib.hpp"
#include "libs/custom_libs/textureManager.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/class/fetchProfilePic.hpp"
#include "scripts/class/uiParts.hpp"

namespace client {

using nlohmann::json;
namespace ed = engine::display;

std::shared_ptr<ed::DisplayObject> AppArtPort::image(ed::Group& parent, const std::string& atlas,
                                                     const std::string& frame) {
  return ui_parts::atlasFrame(parent, atlas, frame);
}

std::string AppArtPort::fontFile() {
  // The fixed path is used only when ui_parts names no font.
  return ui_parts::extraBoldFont().value_or("data/font/DOSIS-EXTRABOLD.ttf");
}

void AppArtPort::loadAtlas(const std::string& atlas) {
  if (auto* tm = find<textureManager>()) tm->getTexture(atlas);
}

void AppArtPort::destroyTexture(const std::string& atlas) {
  if (auto* tm = find<textureManager>()) tm->destroyTexture(atlas);
}

void AppArtPort::fethUrl(const std::shared_ptr<ed::Group>& group, const std::string& name,
                         const json& url, double x, double y, double size, double maskScale) {
  auto* pics = find<fetchProfilePic>();
  if (!pics) return;
  fetchProfilePic::Request r;
  r.group = group;
  r.name = name;
  // A url that is not a string, null included, still produces a request, only without an address.
  r.url = url.is_string() ? std::optional<std::string>(url.get<std::string>()) : std::nullopt;
  r.x = x;
  r.y = y;
  // One size serves both sides, so the picture is always requested as a square.
  r.width = r.height = size;
  r.maskScale = maskScale;
  pics->fethUrl(r);
}

json AppArtPort::getPngInfo(const std::string& file) {
  auto info = PngLib::getPngInfo(file);
  return json{{"width", info.width}, {"height", info.height}};
}

}  // namespace client
