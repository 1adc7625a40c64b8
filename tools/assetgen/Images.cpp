// Single images loaded directly by their users: the splash, luminance masks, drawing stamps.
#include <SDL_image.h>

#include <cmath>
#include <stdexcept>

#include "Generator.hpp"

namespace assetgen {

namespace {

enum class MaskShape { Circle, RoundRect, Bar };

// Masks are luminance images: white shows, black hides. Their edge keeps a black border.
void saveMask(const Context& ctx, const std::string& rel, int w, int h, MaskShape shape) {
  Canvas c(w, h, ctx.fonts);
  c.clear({0, 0, 0, 255});
  if (shape == MaskShape::Circle)
    c.circle(w / 2.0, h / 2.0, std::min(w, h) / 2.0 - 6, {255, 255, 255, 255});
  else if (shape == MaskShape::RoundRect)
    c.roundRect({6, 6, w - 12, h - 12}, std::min(w, h) / 10, {255, 255, 255, 255});
  else
    c.rect({6, 6, w - 12, h - 12}, {255, 255, 255, 255});
  auto file = ctx.out / rel;
  std::filesystem::create_directories(file.parent_path());
  if (IMG_SaveJPG(c.surface(), file.string().c_str(), 95) != 0) ctx.savePng(c, file);
}

}  // namespace

void writeImages(const Context& ctx) {
  {
    Canvas c(1080, 1920, ctx.fonts);
    c.verticalGradient({0, 0, 1080, 1920}, {255, 196, 60, 255}, {240, 90, 60, 255});
    for (int i = 0; i < 30; ++i) {
      std::uint32_t h = hashName("splash" + std::to_string(i));
      c.circle(h % 1080, (h / 11) % 1920, 30 + h % 90, {255, 255, 255, 45});
    }
    c.roundRect({140, 640, 800, 420}, 60, {255, 255, 255, 235});
    c.text({160, 660, 760, 240}, "PICTORIO", {240, 90, 60, 255}, 0.9);
    c.text({160, 890, 760, 140}, "draw & guess", {90, 70, 120, 255}, 0.8, false);
    ctx.savePng(c, ctx.out / "BG.png");
  }
  saveMask(ctx, "images/mask/Profilepicmask.jpg", 256, 256, MaskShape::Circle);
  saveMask(ctx, "images/mask/partyprofilemask.jpg", 256, 256, MaskShape::Circle);
  saveMask(ctx, "images/mask/watchadmask.jpg", 256, 128, MaskShape::RoundRect);
  // The canvas scales these by r / 300 and by (w / 600, length / 600): the white circle has a
  // radius of 300 pixels and the white bar is 600 wide and twice 600 long, so a dot shows at its
  // radius and a segment, centred on its end point, shows whole at its width. The bar's corners
  // are square: the whole segment lies on white, so the renderer draws it without masking.
  saveMask(ctx, "images/mask/mask1k.jpg", 612, 612, MaskShape::Circle);
  saveMask(ctx, "images/mask/rectanglemask2.jpg", 612, 1212, MaskShape::Bar);
  {
    // Grainy round stamp for the crayon and the spray: white so that a tint gives the colour.
    Canvas c(64, 64, ctx.fonts);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        double d = std::hypot(x - 31.5, y - 31.5);
        std::uint32_t h = hashName(std::to_string(x * 64 + y));
        if (d < 30 && h % 3 != 0)
          c.plot(x, y, {255, 255, 255, static_cast<std::uint8_t>(140 + h % 115)});
      }
    ctx.savePng(c, ctx.out / "images/crayon/crayon.png");
  }
  for (const char* stamp : {"Stampflower", "Stampsnowflake", "Stampsparkle1", "Stampsparkle2",
                            "Stampstar3", "Stampsun"}) {
    Canvas c(128, 128, ctx.fonts);
    c.star(64, 64, 60, 24, 5 + static_cast<int>(hashName(stamp) % 4), {255, 255, 255, 255});
    ctx.savePng(c, ctx.out / "images/stamps" / (std::string(stamp) + ".png"));
  }
  {
    Canvas c(1080, 160, ctx.fonts);
    c.rect({0, 0, 1080, 160}, {40, 40, 60, 255});
    ctx.savePng(c, ctx.out / "images/adspace.png");
    Canvas t(600, 80, ctx.fonts);
    t.text({0, 0, 600, 80}, "REMOVE ADS", {255, 255, 255, 255}, 0.8);
    ctx.savePng(t, ctx.out / "images/adspacetxt.png");
  }
}

}  // namespace assetgen
