/*
 * Loads a profile picture into a group and falls back to a default picture when that fails.
 * fethUrl draws a placeholder, then either goes straight to showDefault or downloads to a side
 * file, tests that it decodes, moves it to its final name and draws it. Both outcomes are
 * positioned and masked by place. The request is passed by value and copied into the download
 * callback, so the group stays referenced until the reply has been handled.
 */
#include "scripts/class/fetchProfilePic.hpp"

#include <engine/core/Runtime.hpp>
#include <engine/net/Http.hpp>
#include <engine/storage/Preferences.hpp>
#include <system_error>

#include "CustomConfig.hpp"
#include "libs/custom_libs/textureManager.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/class/ProfileManager.hpp"

namespace client {
namespace {

namespace display = engine::display;

const RegisterModule kModule(fetchProfilePic::kPath,
                             [] { return std::make_shared<fetchProfilePic>(); });

textureManager* textures() {
  return find<textureManager>();
}

void place(const std::shared_ptr<display::DisplayObject>& image, const fetchProfilePic::Request& r,
           const char* maskFile) {
  image->setPosition(r.x, r.y);
  image->setId(r.id);
  // A mask that cannot be loaded leaves the picture unmasked but still positioned and identified.
  if (auto mask = display::newMask(maskFile)) {
    image->setMask(mask);
    image->setMaskScaleX(r.maskScale);
    image->setMaskScaleY(r.maskScale);
  }
}

}  // namespace

std::string fetchProfilePic::safeFileName(const std::string& name) {
  std::string out;
  // Works byte by byte, so a character of several UTF-8 bytes gives several underscores: "Zoë 1"
  // becomes "Zo___1", two for the ë and one for the blank.
  for (unsigned char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_';
    out += ok ? static_cast<char>(c) : '_';
  }
  if (out.empty()) out = "_";
  // Every byte is plain ASCII by now, so cutting at 120 cannot split a character.
  return out.substr(0, 120);
}

void fetchProfilePic::showDefault(const Request& r, const std::function<void()>& onDone) {
  // A missing group or texture manager skips the drawing, yet onDone below still runs so the
  // caller can go on.
  if (r.group && r.group->exists()) {
    if (auto* tm = textures()) {
      auto image = tm->display.newImageRect({tm->getTexture("mainmenu"),
                                             std::string("defaultpic"),
                                             r.width,
                                             r.height,
                                             {},
                                             {},
                                             r.group});
      place(image, r, kDefaultMask);
    }
  }
  if (onDone) onDone();
}

void fetchProfilePic::fethUrl(Request r, std::function<void()> onDone) {
  if (!r.group) r.group = display::newGroup(nullptr);
  if (auto* tm = textures()) {
    tm->display.newImageRect(
        {tm->getTexture("mainmenu"), std::string("spinner_dp"), {}, {}, r.x, r.y, r.group});
  }
  // A shop request without a URL is decided by the login type: none hides the whole group, "g"
  // shows the default picture, and any other type leaves the placeholder as it is.
  if (r.fromShop && !r.url) {
    auto profile = findShared<ProfileManager>();
    std::optional<std::string> kind = profile ? profile->getloginType() : std::nullopt;
    if (!kind) {
      r.group->setVisible(false);
      return;
    }
    if (*kind != "g") return;
    return showDefault(r, onDone);
  }
  if (!r.url) return showDefault(r, onDone);

  auto& rt = engine::Runtime::current();
  const std::string stem = safeFileName(r.name);
  const std::filesystem::path finalFile = engine::storage::documentsDir(rt) / (stem + ".png");
  // The download lands beside the picture and replaces it only once it reads as an image.
  const std::filesystem::path partFile =
      engine::storage::documentsDir(rt) / (stem + ".download.png");
  rt.service<engine::net::Http>().download(
      *r.url, partFile,
      [this, r, onDone, stem, finalFile, partFile](const engine::net::HttpResult& res) {
        if (res.isError || res.status != 200) return showDefault(r, onDone);
        std::error_code ec;
        // A reply with status 200 may still carry something other than a picture, so the file is
        // decoded once before it may replace the earlier one.
        std::shared_ptr<display::Texture> probe =
            display::current().loadTexture(partFile.string(), display::BaseDir::Documents);
        if (!probe) {
          engine::print("fetchProfilePic: the picture for " + stem + " is not an image");
          std::filesystem::remove(partFile, ec);
          return showDefault(r, onDone);
        }
        // Lets go of the test texture before the file it was read from is renamed.
        probe.reset();
        std::filesystem::rename(partFile, finalFile, ec);
        if (ec) return showDefault(r, onDone);
        // The group may have been removed while the download ran; showDefault then draws nothing
        // and just reports completion.
        if (!r.group->exists()) return showDefault(r, onDone);
        auto image = display::newImageRect(r.group, finalFile.string(), r.width, r.height,
                                           display::BaseDir::Documents);
        if (!image) return showDefault(r, onDone);
        place(image, r, kPictureMask);
        if (onDone) onDone();
      });
}

}  // namespace client
