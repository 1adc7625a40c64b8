/*
 * Loads atlases (an image plus a JSON description of its frames), shares them by key and makes
 * display images from them. getTexture looks in allTextures, then gets the paths from filesOf and
 * lets build load the definition and the sheet. Callers receive a TextureObject, possibly an empty
 * one whose lookups return nothing. Frame positions count from 1 in the data and from 0 in the
 * engine calls. Replacing a source or destroying a texture changes the shared object in place, so
 * everyone who holds it sees the change.
 */
#include "libs/custom_libs/textureManager.hpp"

#include <engine/core/Runtime.hpp>
#include <engine/storage/Preferences.hpp>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <engine/core/JsonText.hpp>
#include "CustomConfig.hpp"
#include "libs/others/UtilBase.hpp"
#include "scripts/Firebase.hpp"
#include "scripts/Lookup.hpp"

namespace client {
namespace {

namespace display = engine::display;

const RegisterModule kModule(textureManager::kPath, [] {
  return std::make_shared<textureManager>(engine::Runtime::current());
});

// A file that can't be opened gives empty text, the same as an empty file; the caller tells them
// apart no further.
std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A missing or non-numeric entry counts as 0, so a frame without trim data still loads.
double field(const nlohmann::json& f, const char* key) {
  return f.contains(key) && f[key].is_number() ? f[key].get<double>() : 0;
}

}  // namespace

// Each row holds the key, the image path and the data path; the data path has no extension because
// SheetDefinition::load appends ".json".
const std::array<textureManager::AtlasFiles, 26>& textureManager::allGuiFilenames() {
  static constexpr std::array<AtlasFiles, 26> table{{
      {"mainmenu", "images/mainmenuAssets.png", "images/mainmenuAssets"},
      {"outOfLifes", "images/outoflifes.png", "images/outoflifes"},
      {"skiplevel", "images/skiplevel.png", "images/skiplevel"},
      {"login", "images/loginassets.png", "images/loginassets"},
      {"friends", "images/friends.png", "images/friends"},
      {"chat", "images/chat/private_chat.png", "images/chat/private_chat"},
      {"party", "images/party.png", "images/party"},
      {"profile", "images/profile.png", "images/profile"},
      {"lobby", "images/lobby/lobby.png", "images/lobby/lobby"},
      {"gameScreen", "images/ingame/gameScreen/gameScreen.png",
       "images/ingame/gameScreen/gameScreen"},
      {"scoreboard", "images/ingame/scoreboard/scoreBoard.png",
       "images/ingame/scoreboard/scoreBoard"},
      {"reportplayer", "images/ingame/reportPlayer/reportplayer.png",
       "images/ingame/reportPlayer/reportplayer"},
      {"popups", "images/popups/popup.png", "images/popups/popup"},
      {"swapWord", "images/ingame/chooseword/chooseword.png",
       "images/ingame/chooseword/chooseword"},
      {"treasure", "images/spine_assets/treasure/treasure.png",
       "images/spine_assets/treasure/treasure"},
      {"finalRound", "images/finalRound/finalRound.png", "images/finalRound/finalRound"},
      {"title", "images/shop/title/title.png", "images/shop/title/title"},
      {"shopAssests", "images/shop/shopAssests/shopassets.png",
       "images/shop/shopAssests/shopassets"},
      {"avathar", "images/shop/avathar/avathar.png", "images/shop/avathar/avathar"},
      {"interScoreboard", "images/ingame/inter_scoreboard/inter_score.png",
       "images/ingame/inter_scoreboard/inter_score"},
      {"settings", "images/settings/settingsUI.png", "images/settings/settingsUI"},
      {"levelup_num", "images/spine_assets/levelup_num/levelup_num.png",
       "images/spine_assets/levelup_num/levelup_num"},
      {"texture1", "images/background/level1-3.png", "images/background/level1-3"},
      {"texture2", "images/background/level4-6.png", "images/background/level4-6"},
      {"texture3", "images/background/level7-9.png", "images/background/level7-9"},
      {"texture4", "images/background/level10.png", "images/background/level10"},
  }};
  return table;
}

// ---- Sheet definitions

std::optional<int> SheetDefinition::getFrameIndex(const std::string& name) const {
  auto it = frameIndex.find(name);
  if (it == frameIndex.end()) return std::nullopt;
  return it->second;
}

// Accepts a definition whole or not at all: the first unusable entry is printed and null returned,
// so no half-filled definition gets into the cache.
std::shared_ptr<const SheetDefinition> SheetDefinition::load(const std::string& dataPath) {
  auto& rt = engine::Runtime::current();
  const std::string text = readFile(rt.resourceDir() / (dataPath + ".json"));
  nlohmann::json doc = engine::parseJson(text, "sheet definition " + dataPath)
                           .value_or(nlohmann::json(nlohmann::json::value_t::discarded));
  auto bad = [&](const std::string& why) {
    engine::print("sheet definition " + dataPath + " unusable: " + why);
    return nullptr;
  };
  if (doc.is_discarded() || !doc.is_object()) return bad("not a record");
  if (!doc.contains("sheet") || !doc["sheet"].is_object() || !doc["sheet"].contains("frames") ||
      !doc["sheet"]["frames"].is_array())
    return bad("no frame list");
  if (!doc.contains("frameIndex") || !doc["frameIndex"].is_object()) return bad("no frame index");
  auto def = std::make_shared<SheetDefinition>();
  def->sheet = doc["sheet"];
  for (const auto& f : def->sheet["frames"]) {
    if (!f.is_object()) return bad("a frame is not a record");
    def->frames.push_back({field(f, "x"), field(f, "y"), field(f, "width"), field(f, "height"),
                           field(f, "sourceX"), field(f, "sourceY"), field(f, "sourceWidth"),
                           field(f, "sourceHeight")});
  }
  // Positions must lie between 1 and the number of frames. getFrame relies on this check and
  // indexes the array without one of its own.
  const auto count = static_cast<long long>(def->frames.size());
  for (auto& [name, pos] : doc["frameIndex"].items()) {
    if (!pos.is_number_integer() || pos.get<long long>() < 1 || pos.get<long long>() > count)
      return bad("frame \"" + name + "\" has no valid position");
    def->frameIndex[name] = pos.get<int>();
  }
  return def;
}

// ---- Texture objects

TextureObject::TextureObject(textureManager& manager, std::shared_ptr<display::ImageSheet> sheet,
                             std::shared_ptr<const SheetDefinition> data,
                             std::optional<std::string> atlas)
    : imagesheet(std::move(sheet)),
      imagesheetData(std::move(data)),
      __atlas(std::move(atlas)),
      manager_(manager) {}

// An empty texture is reported to analytics, while a frame name missing from a loaded atlas is
// just printed, and that only in the simulator.
std::optional<int> TextureObject::getFrameIndex(const std::string& frame) const {
  if (!imagesheetData) {
    manager_.reportSheetError("texture is nil ");
    return std::nullopt;
  }
  auto index = imagesheetData->getFrameIndex(frame);
  if (!index && manager_.simulator()) engine::print("key  :  \t" + frame);
  return index;
}

// The pointer leads into the shared definition and is valid only as long as that definition is
// kept alive.
const nlohmann::json* TextureObject::getFrame(const std::string& frame) const {
  if (!imagesheetData) return nullptr;
  auto index = imagesheetData->getFrameIndex(frame);
  if (!index) return nullptr;
  return &imagesheetData->sheet["frames"][static_cast<std::size_t>(*index - 1)];
}

std::optional<std::pair<double, double>> TextureObject::getWidthHeight(
    const std::string& frame) const {
  const nlohmann::json* f = getFrame(frame);
  if (!f) return std::nullopt;
  return std::make_pair(field(*f, "width"), field(*f, "height"));
}

// Gives up this object's shares only. The definition may live on in the manager's cache, so
// loading the key again need not read the data file again.
void TextureObject::destroy() {
  imagesheet.reset();
  imagesheetData.reset();
}

const nlohmann::json* TextureObject::getImageSheetData() const {
  return imagesheetData ? &imagesheetData->getSheet() : nullptr;
}

std::optional<std::string> TextureObject::getFontFileName(const std::string& key) const {
  return manager_.getFontFileName(key);
}

// ---- The manager

textureManager::textureManager(engine::Runtime& runtime) : runtime_(runtime) {
  const auto& o = runtime.options();
  isSimulator_ = o.environment == "simulator";
  isAndroid_ = o.platform == "android";
  isIos_ = o.platform == "ios";
  // On iOS the font is named without its file extension.
  fonts_["ExtraBold"] = isIos_ ? "data/font/DOSIS-EXTRABOLD" : "data/font/DOSIS-EXTRABOLD.ttf";
}

void textureManager::report(const std::string& event, const nlohmann::json& value) const {
  Firebase* analytics = find<Firebase>();
  // Without a loaded Firebase module the report is dropped silently.
  if (analytics) analytics->buttonPress(event, value);
}

void textureManager::reportSheetError(const std::string& message) const {
  report(
      "imagesheetData_Error",
      {{"name", "imagesheetData_Error"}, {"errorMessage", message}, {"stackTrace", callStack()}});
}

std::shared_ptr<TextureObject> textureManager::build(const std::string& key, const Files& files,
                                                     bool cacheDefinition) {
  std::shared_ptr<const SheetDefinition> def;
  if (cacheDefinition) {
    auto& cached = definitions_[key];
    // A failed load leaves a null entry, so the next build for this key tries the file again.
    if (!cached) cached = SheetDefinition::load(files.data);
    def = cached;
  } else {
    def = SheetDefinition::load(files.data);
  }
  std::shared_ptr<display::ImageSheet> sheet;
  if (def) sheet = display::newImageSheet(files.image, def->frames);
  if (!sheet) engine::print("texture " + key + " could not be loaded");
  // Sheet and data are set together or not at all: when the image fails, the definition is
  // withheld too. The atlas name is given only to textures built under a cached key.
  return std::make_shared<TextureObject>(*this, sheet, sheet ? def : nullptr,
                                         cacheDefinition ? std::optional(key) : std::nullopt);
}

std::optional<textureManager::Files> textureManager::filesOf(const std::string& key) const {
  // A source set through setTextureSource goes before the built-in table, and can also add a key
  // that the table lacks.
  if (auto it = sources_.find(key); it != sources_.end()) return it->second;
  for (const auto& files : allGuiFilenames())
    if (key == files.key) return Files{files.image, files.data};
  return std::nullopt;
}

std::shared_ptr<TextureObject> textureManager::getTexture(const std::string& key) {
  auto cached = allTextures.find(key);
  if (cached != allTextures.end()) return cached->second;
  if (auto files = filesOf(key)) {
    auto texture = build(key, *files, true);
    // Stored even when loading failed, so later calls get the same empty object until
    // destroyTexture or setTextureSource changes that.
    allTextures[key] = texture;
    return texture;
  }
  // Not an atlas: an empty texture, so a caller that uses it gets reports instead of a crash.
  return std::make_shared<TextureObject>(*this, nullptr, nullptr, std::nullopt);
}

void textureManager::destroyTexture(const std::string& key) {
  auto it = allTextures.find(key);
  if (it == allTextures.end()) return;
  engine::print("deleting this texture\t" + key);
  // This copy keeps the object alive past the erase, so that destroy can still empty it for others
  // who hold it.
  auto texture = it->second;
  // destroyAllTexture passes a reference to the key inside this very entry, so key must not be
  // read after the erase.
  allTextures.erase(it);
  texture->destroy();
}

void textureManager::destroyAllTexture() {
  while (!allTextures.empty())
    destroyTexture(allTextures.begin()->first);
}

// Counts 4 bytes per pixel for the textures held by key: 1024 by 512 gives 2097152 bytes. Textures
// from getTextureFromImageAndDataFiles are not included.
std::size_t textureManager::textureMemoryBytes() const {
  std::size_t bytes = 0;
  for (const auto& [key, texture] : allTextures) {
    if (!texture->imagesheet || !texture->imagesheet->texture()) continue;
    const auto& t = *texture->imagesheet->texture();
    bytes += static_cast<std::size_t>(t.width()) * static_cast<std::size_t>(t.height()) * 4;
  }
  return bytes;
}

// Keeps a hidden image of the atlas's first frame in a hidden group, which holds on to the sheet
// until removePreLoad. Calling it again for a key replaces the earlier image.
void textureManager::preLoad(const std::string& key) {
  auto texture = getTexture(key);
  engine::print("PRELOADING : " + key);
  // The group is made anew when it was removed from outside.
  if (!preloads_ || !preloads_->exists()) {
    preloads_ = display::newGroup();
    preloads_->setVisible(false);
  }
  // The lookup adds a null entry for a new key; the failure branch below erases it again.
  if (auto old = preloaded_[key]) old->removeSelf();
  ImageRectOptions o;
  o.texture = texture;
  auto sheet = texture->getImageSheet();
  std::shared_ptr<display::DisplayObject> image;
  if (sheet && texture->imagesheetData && !texture->imagesheetData->frames.empty())
    image = display::newImageRect(preloads_, sheet, 0, 100, 100);
  if (!image) {
    preloaded_.erase(key);
    return;
  }
  image->setVisible(false);
  image->setX(-100);
  image->setY(-100);
  preloaded_[key] = image;
}

void textureManager::removePreLoad(const std::string& key) {
  engine::print("UNLOADING : " + key);
  auto it = preloaded_.find(key);
  if (it == preloaded_.end()) return;
  if (it->second) it->second->removeSelf();
  preloaded_.erase(it);
}

// The bracketed name serves only for messages. Neither the object nor its definition is cached, so
// each call loads the files afresh and destroyAllTexture does not reach the result.
std::shared_ptr<TextureObject> textureManager::getTextureFromImageAndDataFiles(const Files& files) {
  return build("(" + files.image + ")", files, false);
}

void textureManager::setTextureSource(const std::string& key, const Files& files) {
  sources_[key] = files;
  // Dropped so that the build below, or a later getTexture, reads the new data file instead of
  // reusing the old definition.
  definitions_.erase(key);
  auto it = allTextures.find(key);
  if (it == allTextures.end()) return;
  // build changes definitions_ but not allTextures, so the iterator stays valid. If the new files
  // can't be loaded, holders end up with an empty texture.
  auto fresh = build(key, files, true);
  // Holders of the old object see the new atlas.
  it->second->imagesheet = fresh->imagesheet;
  it->second->imagesheetData = fresh->imagesheetData;
  it->second->__atlas = fresh->__atlas;
}

// Deletes the numbered PNG files of a key and returns how many went. For the key "shot",
// "shot12.png" is deleted, while "shot.png" and "shota1.png" stay. An unreadable folder gives 0.
int textureManager::removeImageFromTemp(const std::string& key) {
  namespace fs = std::filesystem;
  if (key.empty()) return 0;
  const fs::path dir = engine::storage::documentsDir(runtime_);
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    // Names are compared, never built from the key, so no key can reach outside the folder.
    const std::string name = it->path().filename().string();
    // The length test comes first: it demands at least one character between key and extension,
    // and keeps the subtractions that follow from going below zero.
    if (name.size() <= key.size() + 4 || name.compare(0, key.size(), key) != 0 ||
        name.compare(name.size() - 4, 4, ".png") != 0)
      continue;
    const std::string number = name.substr(key.size(), name.size() - key.size() - 4);
    if (number.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code rm;
    // A file that can't be deleted is left out of the count and does not stop the loop.
    if (fs::remove(it->path(), rm)) ++removed;
  }
  return removed;
}

std::optional<std::string> textureManager::getFontFileName(const std::string& key) const {
  auto it = fonts_.find(key);
  if (it == fonts_.end()) return std::nullopt;
  return it->second;
}

std::shared_ptr<display::DisplayObject> textureManager::DisplayTable::newImageRect(
    const ImageRectOptions& o) {
  // An incomplete request is reported but not abandoned: the code goes on and ends with the inert
  // rectangle.
  if (!o.texture || !o.frame) {
    // The options record in its text form.
    nlohmann::json value = nlohmann::json::object();
    if (o.texture) value["texture"] = o.texture->__atlas.value_or("texture");
    if (o.frame) value["frame"] = *o.frame;
    if (o.w) value["w"] = *o.w;
    if (o.h) value["h"] = *o.h;
    if (o.x) value["x"] = *o.x;
    if (o.y) value["y"] = *o.y;
    if (o.parent) value["parent"] = o.parent->typeName();
    manager.report("ImageSheet_Error", value);
  }
  std::optional<int> index;
  std::optional<std::pair<double, double>> size;
  if (o.texture && o.frame) {
    // This lookup sends its own report when the texture is empty, so no further one is needed
    // here.
    index = o.texture->getFrameIndex(*o.frame);
    size = o.texture->getWidthHeight(*o.frame);
  }
  // A size given by the caller wins for each side separately: a 120 by 80 frame with w set to 60
  // becomes 60 by 80. Without a frame the missing side is 0.
  double w = o.w.value_or(size ? size->first : 0);
  double h = o.h.value_or(size ? size->second : 0);
  std::shared_ptr<display::DisplayObject> image;
  auto sheet = o.texture ? o.texture->getImageSheet() : nullptr;
  if (index && sheet) image = display::newImageRect(nullptr, sheet, *index - 1, w, h);
  // Reached for an unknown frame, an empty texture or a failed engine call, so the caller gets an
  // object in these cases too.
  if (!image) {
    // Inert: keeps the asked size for layout, draws nothing and takes no touch.
    auto inert = display::newRect(nullptr, 0, 0, w, h);
    inert->setFill(display::Paint::none());
    inert->setVisible(false);
    inert->setName("inert image");
    image = inert;
  }
  if (o.x) image->setX(*o.x);
  if (o.y) image->setY(*o.y);
  if (o.parent) {
    auto* group = dynamic_cast<display::Group*>(o.parent.get());
    // A parent that is not a group, or has already been removed, is reported, and the image is
    // returned without being inserted.
    if (group && group->exists()) {
      group->insert(image);
    } else {
      manager.reportSheetError("params.parent.insert is nil ");
    }
  }
  return image;
}

}  // namespace client
