#pragma once

#include <array>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <engine/display/Display.hpp>

#include "scripts/Module.hpp"
#include "scripts/RegistryKey.hpp"

namespace engine {
class Runtime;
}

namespace client {

class textureManager;

// One atlas's sheet definition: the sheet record for the platform and the frame names.
struct SheetDefinition {
  nlohmann::json sheet;  // {frames: [{x, y, width, height, sourceX?...}], sheetContentWidth, ...}
  std::map<std::string, int> frameIndex;  // name -> 1-based position in sheet.frames
  std::vector<engine::display::SheetFrame> frames;

  const nlohmann::json& getSheet() const { return sheet; }
  std::optional<int> getFrameIndex(const std::string& name) const;
  // Reads path + ".json"; null (and a console line) when it is missing or malformed.
  static std::shared_ptr<const SheetDefinition> load(const std::string& dataPath);
};

// A loaded atlas. It answers the manager's own operations too (getFontFileName).
class TextureObject : public Module {
 public:
  TextureObject(textureManager& manager, std::shared_ptr<engine::display::ImageSheet> sheet,
                std::shared_ptr<const SheetDefinition> data, std::optional<std::string> atlas);

  std::shared_ptr<engine::display::ImageSheet> getImageSheet() const { return imagesheet; }
  std::optional<int> getFrameIndex(const std::string& frame) const;
  std::optional<std::pair<double, double>> getWidthHeight(const std::string& frame) const;
  // The frame record of the definition, or null.
  const nlohmann::json* getFrame(const std::string& frame) const;
  void destroy();
  std::optional<std::string> getFontFileName(const std::string& key) const;
  // The sheet record of the definition, or null once destroyed.
  const nlohmann::json* getImageSheetData() const;

  std::shared_ptr<engine::display::ImageSheet> imagesheet;
  std::shared_ptr<const SheetDefinition> imagesheetData;
  std::optional<std::string> __atlas;

 private:
  textureManager& manager_;
};

// Options of newImageRect.
struct ImageRectOptions {
  std::shared_ptr<TextureObject> texture;
  std::optional<std::string> frame;
  std::optional<double> w, h, x, y;
  // The group to insert into; one that can no longer take children is reported.
  std::shared_ptr<engine::display::DisplayObject> parent;
};

// The texture manager (library TEXTURE_MANAGER): interface images by atlas key and frame name.
class textureManager : public Module {
 public:
  static constexpr const char* kPath = "libs/custom_libs/textureManager";
  static constexpr client::LibraryKey kKey{"TEXTURE_MANAGER"};

  struct AtlasFiles {
    const char* key;
    const char* image;
    const char* data;  // the image path without ".png"
  };
  static const std::array<AtlasFiles, 26>& allGuiFilenames();

  explicit textureManager(engine::Runtime& runtime);

  // The cached texture of the key, loaded on first use. A key the registry lacks gives an empty
  // texture (not cached) whose frame lookups are reported, never nothing.
  std::shared_ptr<TextureObject> getTexture(const std::string& key);
  void destroyTexture(const std::string& key);
  void destroyAllTexture();
  std::optional<std::string> getFontFileName(const std::string& key) const;
  bool isLoaded(const std::string& key) const { return allTextures.count(key) > 0; }
  // Pixel bytes of the loaded atlases (4 a pixel).
  std::size_t textureMemoryBytes() const;

  // Image and sheet-definition files of an atlas (the definition's path without ".json").
  struct Files {
    std::string image;
    std::string data;
  };
  // Loads the atlas and keeps an invisible 100 x 100 image of its first frame off screen, so
  // the atlas stays warm; removePreLoad drops that image.
  void preLoad(const std::string& key);
  void removePreLoad(const std::string& key);
  // An uncached texture from explicit files.
  std::shared_ptr<TextureObject> getTextureFromImageAndDataFiles(const Files& files);
  // Points an atlas key at other files; a loaded atlas is rebuilt into the same object.
  void setTextureSource(const std::string& key, const Files& files);
  // Deletes the numbered ".png" files named after the atlas (key + digits + ".png") from the
  // documents folder; answers how many went.
  int removeImageFromTemp(const std::string& key);
  // Look-ups in tables that hold nothing.
  std::optional<std::string> getMaskFileName(const std::string&) const { return std::nullopt; }
  std::optional<std::string> getBgFileName(const std::string&) const { return std::nullopt; }
  std::optional<std::string> getIndividualItem(const std::string&) const { return std::nullopt; }
  std::optional<std::string> getPhysicsFileName(const std::string&) const { return std::nullopt; }

  // The `display` table of the manager.
  struct DisplayTable {
    textureManager& manager;
    // An image of the frame, or an inert image that draws nothing when the texture or the frame
    // is missing (reported to analytics).
    std::shared_ptr<engine::display::DisplayObject> newImageRect(const ImageRectOptions& options);
  };
  DisplayTable display{*this};

  // Reports an analytics event through the analytics wrapper, when it is loaded.
  void report(const std::string& event, const nlohmann::json& value) const;
  void reportSheetError(const std::string& message) const;
  bool simulator() const { return isSimulator_; }

 private:
  std::shared_ptr<TextureObject> build(const std::string& key, const Files& files,
                                       bool cacheDefinition);
  std::optional<Files> filesOf(const std::string& key) const;

  engine::Runtime& runtime_;
  std::map<std::string, std::shared_ptr<TextureObject>> allTextures;
  std::map<std::string, std::shared_ptr<const SheetDefinition>> definitions_;
  std::map<std::string, std::string> fonts_;
  std::map<std::string, Files> sources_;  // setTextureSource's replacements
  std::shared_ptr<engine::display::Group> preloads_;
  std::map<std::string, std::shared_ptr<engine::display::DisplayObject>> preloaded_;
  bool isSimulator_ = false;
  bool isAndroid_ = false;
  bool isIos_ = false;
};

}  // namespace client
