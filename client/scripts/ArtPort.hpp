#pragma once

// What the dialogs, the result screens and the promotional popups need of the application
// frame's drawing (atlas frames, the font, profile pictures, PNG sizes), as one
// interface; each module uses the operations it needs. The app wires AppArtPort (every module
// found at each use); tests start from NullArtPort.

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace engine::display {
class DisplayObject;
class Group;
}  // namespace engine::display

namespace client {

class ArtPort {
 public:
  virtual ~ArtPort() = default;
  // A frame of an atlas as an image in `parent`; null when the atlas lacks it.
  virtual std::shared_ptr<engine::display::DisplayObject> image(engine::display::Group& parent,
                                                                const std::string& atlas,
                                                                const std::string& frame) = 0;
  virtual std::string fontFile() = 0;  // empty: the system face
  virtual void loadAtlas(const std::string& atlas) = 0;
  virtual void destroyTexture(const std::string& atlas) = 0;
  // A picture through the profile-picture loader, `size` wide and high.
  virtual void fethUrl(const std::shared_ptr<engine::display::Group>& group,
                       const std::string& name, const nlohmann::json& url, double x, double y,
                       double size, double maskScale) = 0;
  // {width, height, ...} of a PNG in the documents folder; throws for a file that is not one.
  virtual nlohmann::json getPngInfo(const std::string& file) = 0;
};

// No art: every image is skipped, the system face is used and no size is known.
class NullArtPort : public ArtPort {
 public:
  std::shared_ptr<engine::display::DisplayObject> image(engine::display::Group&, const std::string&,
                                                        const std::string&) override {
    return nullptr;
  }
  std::string fontFile() override { return {}; }
  void loadAtlas(const std::string&) override {}
  void destroyTexture(const std::string&) override {}
  void fethUrl(const std::shared_ptr<engine::display::Group>&, const std::string&,
               const nlohmann::json&, double, double, double, double) override {}
  nlohmann::json getPngInfo(const std::string&) override { return nullptr; }
};

class AppArtPort : public ArtPort {
 public:
  std::shared_ptr<engine::display::DisplayObject> image(engine::display::Group& parent,
                                                        const std::string& atlas,
                                                        const std::string& frame) override;
  std::string fontFile() override;
  void loadAtlas(const std::string& atlas) override;
  void destroyTexture(const std::string& atlas) override;
  void fethUrl(const std::shared_ptr<engine::display::Group>& group, const std::string& name,
               const nlohmann::json& url, double x, double y, double size,
               double maskScale) override;
  nlohmann::json getPngInfo(const std::string& file) override;
};

}  // namespace client
