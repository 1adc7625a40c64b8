#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/display/DisplayObject.hpp"

namespace engine {
class Runtime;
}

namespace engine::display {

namespace detail {
class Renderer;
struct TextureData;
struct FontCache;
class ImageDecoder;
}  // namespace detail

// A picture loaded once and shared by every image drawn from it.
class Texture {
 public:
  explicit Texture(std::unique_ptr<detail::TextureData> data);
  ~Texture();
  int width() const;
  int height() const;
  const std::string& path() const;
  detail::TextureData& data() const { return *data_; }

 private:
  std::unique_ptr<detail::TextureData> data_;
};

// A greyscale mask: luminance 0..255 per pixel.
class Mask {
 public:
  // Samples at least this bright count as solid white: a JPEG's noise leaves some at 252-254.
  static constexpr std::uint8_t kSolid = 250;
  Mask(int w, int h, std::vector<std::uint8_t> lum, std::string path)
      : w_(w), h_(h), lum_(std::move(lum)), path_(std::move(path)) {
    findSolidRuns();
  }
  int width() const { return w_; }
  int height() const { return h_; }
  const std::string& path() const { return path_; }
  // Nearest sample; 0 outside the image.
  std::uint8_t at(int x, int y) const {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return 0;
    return lum_[static_cast<std::size_t>(y) * w_ + x];
  }
  // Row after row, width() samples each.
  const std::uint8_t* data() const { return lum_.data(); }
  // Per row, the first and last column of its longest solid run (first > last: none).
  const std::vector<std::pair<int, int>>& solidRuns() const { return solid_; }

 private:
  void findSolidRuns() {
    if (w_ <= 0 || h_ <= 0 || lum_.size() < static_cast<std::size_t>(w_) * h_) return;
    solid_.assign(static_cast<std::size_t>(h_), {0, -1});
    for (int y = 0; y < h_; ++y) {
      const std::uint8_t* row = lum_.data() + static_cast<std::size_t>(y) * w_;
      auto& best = solid_[static_cast<std::size_t>(y)];
      for (int x = 0; x < w_;) {
        if (row[x] < kSolid) {
          ++x;
          continue;
        }
        int end = x;
        while (end + 1 < w_ && row[end + 1] >= kSolid)
          ++end;
        if (end - x > best.second - best.first) best = {x, end};
        x = end + 1;
      }
    }
  }

  int w_, h_;
  std::vector<std::uint8_t> lum_;
  std::string path_;
  std::vector<std::pair<int, int>> solid_;
};

// One frame of an image sheet, in the sheet image's pixels; a trimmed frame says where it sits
// in its uncut size.
struct SheetFrame {
  double x = 0, y = 0, width = 0, height = 0;
  double sourceX = 0, sourceY = 0;
  double sourceWidth = 0, sourceHeight = 0;  // 0: not trimmed
};

// An image plus a list of frame rectangles. Frames are numbered from 0 in list order.
class ImageSheet {
 public:
  ImageSheet(std::shared_ptr<Texture> texture, std::vector<SheetFrame> frames)
      : texture_(std::move(texture)), frames_(std::move(frames)) {}
  const std::shared_ptr<Texture>& texture() const { return texture_; }
  std::size_t frameCount() const { return frames_.size(); }
  const SheetFrame* frame(std::size_t index) const {
    return index < frames_.size() ? &frames_[index] : nullptr;
  }
  // Uncut size of a frame (its rect size when not trimmed).
  double frameWidth(std::size_t index) const;
  double frameHeight(std::size_t index) const;

 private:
  std::shared_ptr<Texture> texture_;
  std::vector<SheetFrame> frames_;
};

// The parent argument of the factories: a group, a shared group, or nothing (the stage).
struct Parent {
  Group* group = nullptr;
  Parent(std::nullptr_t) {}        // NOLINT
  Parent(Group* g) : group(g) {}   // NOLINT
  Parent(Group& g) : group(&g) {}  // NOLINT
  template <class T>
  Parent(const std::shared_ptr<T>& g) : group(g.get()) {}  // NOLINT
};

struct TextOptions {
  Parent parent = nullptr;
  std::string text;
  double x = 0, y = 0;
  double width = 0;  // wrap width; 0 = no wrapping
  std::string font;  // a TTF path (resource dir or absolute); empty = the system font
  double fontSize = 24;
  TextAlign align = TextAlign::Left;
  Color color{1, 1, 1, 1};
};

// The display facility: the stage (root group), the content area, the renderer (window or
// offscreen surface), textures, fonts and masks. Draws in the runtime's Draw stage.
class Display {
 public:
  explicit Display(Runtime& runtime);
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  Runtime& runtime() { return runtime_; }

  // The root. New objects without a parent go here, always below the overlay.
  Group& stage() { return *stage_; }
  const std::shared_ptr<Group>& stageShared() { return stage_; }
  // Top-level layer above everything else on the stage (dialogs, spinners); survives scenes.
  Group& overlay() { return *overlay_; }
  const std::shared_ptr<Group>& overlayShared() { return overlay_; }

  // Content area (fractional sizes kept) and its letterbox placement in screen pixels.
  double contentWidth() const { return contentW_; }
  double contentHeight() const { return contentH_; }
  double contentCenterX() const { return contentW_ / 2; }
  double contentCenterY() const { return contentH_ / 2; }
  // Content units per screen pixel is 1/contentScale(); letterbox keeps the whole content.
  double contentScale() const { return scale_; }
  int pixelWidth() const { return pixelW_; }
  int pixelHeight() const { return pixelH_; }
  // Screen pixel -> content coordinates.
  Point screenToContent(double px, double py) const;
  // Content size for a screen of w x h pixels (1080 x 1920 widened or heightened against 1.78).
  static std::pair<double, double> contentSizeFor(int screenW, int screenH);

  // "nearest" (default) or "linear" for textures created from now on.
  void setDefaultTextureFilter(const std::string& filter);
  const std::string& defaultTextureFilter() const { return filter_; }
  // Background colour the frame is cleared with.
  void setBackground(Color c) {
    background_ = c;
    dirty_ = true;
  }

  // Resolves a file name against a base directory.
  std::filesystem::path pathFor(const std::string& file, BaseDir dir) const;
  // Cached loaders; nullptr (and a console line) when the file cannot be read.
  std::shared_ptr<Texture> loadTexture(const std::string& file, BaseDir dir = BaseDir::Resource);
  std::shared_ptr<Mask> loadMask(const std::string& file, BaseDir dir = BaseDir::Resource);
  // Drops textures no image uses any more.
  void releaseUnusedTextures();
  // While the count is above zero (see DecodeOffLoop), a PNG file loaded as a texture is decoded
  // on a worker thread: loading answers at once with the image's size, each pass takes in the
  // pixels that have arrived, and a frame that draws a texture still decoding waits for it.
  void beginDecodeOffLoop() { ++offLoop_; }
  void endDecodeOffLoop() {
    if (offLoop_ > 0) --offLoop_;
  }
  // Textures whose pixels have not reached the renderer yet, and of those the ones whose rows are
  // going into it a band per pass (a texture is drawn only once whole: a frame that needs it
  // sooner puts the rest in at once).
  std::size_t texturesDecoding() const;
  std::size_t texturesUploading() const;
  // The time each pass gives to putting decoded pixels into textures (default 4 ms); at least one
  // band goes in per pass whatever the share.
  void setUploadShareMs(double ms) { uploadShareMs_ = ms < 0 ? 0 : ms; }
  // Starts decoding a PNG file off the loop thread now and keeps the texture until it is first
  // loaded, so the screen that loads it later finds its pixels ready or on their way.
  void decodeAhead(const std::string& file, BaseDir dir = BaseDir::Resource);

  // Renders the stage now (the Draw stage does this each pass in a window, and headless on
  // demand) and returns the frame's pixels as 0xAARRGGBB, row by row.
  void renderFrame();
  std::vector<std::uint32_t> readPixels();
  // The pixels of the frame last drawn (by the loop or on demand), without drawing again.
  std::vector<std::uint32_t> presentedPixels();
  // Saves the current frame as PNG at the offscreen surface size. Answers success.
  bool screenshot(const std::filesystem::path& file);
  // Saves one object (and its subtree) cropped to its bounds as PNG.
  bool save(DisplayObject& object, const std::filesystem::path& file);
  // Headless renders only when asked unless this is set (benchmarks time real frames). Either
  // way a loop pass in which nothing changed keeps the last frame, unless `evenUnchanged`.
  void setRenderEveryPass(bool on, bool evenUnchanged = false) {
    renderEveryPass_ = on;
    redrawUnchanged_ = evenUnchanged;
  }
  std::uint64_t framesRendered() const { return framesRendered_; }
  // Something the tree does not show changed (a texture's pixels arrived): draw the next pass.
  void markDirty() { dirty_ = true; }

  // Objects removed during this pass, kept alive until the end of the pass.
  void keepUntilEndOfPass(std::shared_ptr<DisplayObject> obj);

  // Text measurement in content units (used by Text).
  std::pair<double, double> measureText(const Text& text);

  detail::Renderer& renderer() { return *renderer_; }
  bool headless() const { return headless_; }

 private:
  void layout();
  void renderFrame(bool budgeted);
  using UploadClock = std::chrono::steady_clock;
  // A texture about to be drawn gets its pixels now, decoding them here if need be.
  void settle(detail::TextureData& data);
  // Uploads the pixels that finished decoding, within a small time share of the pass.
  void takeDecoded();
  // Makes the texture, then puts rows in until `until` (every row when null); true once the
  // texture is whole or has failed.
  bool uploadSome(detail::TextureData& data, const UploadClock::time_point* until);
  bool failUpload(detail::TextureData& data);
  Runtime& runtime_;
  bool headless_;
  double contentW_ = 1080, contentH_ = 1920;
  double scale_ = 1, offsetX_ = 0, offsetY_ = 0;
  int pixelW_ = 1080, pixelH_ = 1920;
  std::string filter_ = "nearest";
  Color background_{0, 0, 0, 1};
  bool renderEveryPass_ = false;
  bool redrawUnchanged_ = false;
  bool dirty_ = true;
  std::uint64_t drawnRevision_ = 0;
  double drawnScale_ = 0, drawnOffsetX_ = 0, drawnOffsetY_ = 0;
  std::uint64_t framesRendered_ = 0;
  std::shared_ptr<Group> stage_;
  std::shared_ptr<Group> overlay_;
  std::unique_ptr<detail::Renderer> renderer_;
  std::vector<std::shared_ptr<DisplayObject>> graveyard_;
  std::vector<std::pair<std::string, std::weak_ptr<Texture>>> textures_;
  std::vector<std::pair<std::string, std::shared_ptr<Mask>>> masks_;
  std::unique_ptr<detail::ImageDecoder> decoder_;
  std::vector<std::weak_ptr<Texture>> decoding_;
  std::vector<std::shared_ptr<Texture>> ahead_;  // decoded ahead, not loaded yet
  int offLoop_ = 0;
  double uploadShareMs_ = 4;
  std::uint64_t drawHook_ = 0, endHook_ = 0;
  friend class detail::Renderer;
};

// The display facility of the current runtime.
Display& current();

// Textures loaded while this lives decode off the loop thread (Display::beginDecodeOffLoop).
class DecodeOffLoop {
 public:
  explicit DecodeOffLoop(Display& display = current()) : display_(display) {
    display_.beginDecodeOffLoop();
  }
  ~DecodeOffLoop() { display_.endDecodeOffLoop(); }
  DecodeOffLoop(const DecodeOffLoop&) = delete;
  DecodeOffLoop& operator=(const DecodeOffLoop&) = delete;

 private:
  Display& display_;
};

// Factories; a null parent means the stage. Each answers the new object, already inserted.
std::shared_ptr<Group> newGroup(Parent parent = nullptr);
std::shared_ptr<Container> newContainer(Parent parent, double w, double h);
std::shared_ptr<Rect> newRect(Parent parent, double x, double y, double w, double h);
std::shared_ptr<Rect> newRoundedRect(Parent parent, double x, double y, double w, double h,
                                     double radius);
std::shared_ptr<Circle> newCircle(Parent parent, double x, double y, double radius);
std::shared_ptr<Line> newLine(Parent parent, double x1, double y1, double x2, double y2);
std::shared_ptr<Text> newText(const TextOptions& options);
// An image at its natural size; nullptr when the file cannot be read.
std::shared_ptr<Image> newImage(Parent parent, const std::string& file,
                                BaseDir dir = BaseDir::Resource);
// An image scaled to w x h.
std::shared_ptr<Image> newImageRect(Parent parent, const std::string& file, double w, double h,
                                    BaseDir dir = BaseDir::Resource);
// A frame of a sheet at its uncut size, or at w x h; nullptr for a missing sheet or frame.
std::shared_ptr<Image> newImage(Parent parent, const std::shared_ptr<ImageSheet>& sheet,
                                std::size_t frame);
std::shared_ptr<Image> newImageRect(Parent parent, const std::shared_ptr<ImageSheet>& sheet,
                                    std::size_t frame, double w, double h);
std::shared_ptr<ImageSheet> newImageSheet(const std::string& file, std::vector<SheetFrame> frames,
                                          BaseDir dir = BaseDir::Resource);
std::shared_ptr<Mask> newMask(const std::string& file, BaseDir dir = BaseDir::Resource);

Group& getStage();
Group& getOverlay();
double contentWidth();
double contentHeight();

// The system font path.
inline constexpr const char* kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

}  // namespace engine::display
