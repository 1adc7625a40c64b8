// Skeletal effects: for each, a small atlas page, its text atlas and a JSON skeleton in the
// engine's own format (see engine/skeleton/Skeleton.hpp). Every effect starts with a short
// non-looping "idle" that holds the pose its own animation starts from.
#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "Generator.hpp"
#include "Pack.hpp"

namespace assetgen {

namespace {

using json = nlohmann::ordered_json;
using Draw = std::function<void(Canvas&, Box)>;

const Color kWhite{255, 255, 255, 255};
const Color kGold{250, 196, 40, 255};

struct Region {
  std::string name;
  int w, h;
  Draw draw;
};

// One key of a bone or slot timeline: time and values.
struct K {
  double t;
  // keys() reads a as the angle for "rotate" and a, b as x, y otherwise; alpha() reads a alone, as
  // an opacity from 0 to 1.
  double a = 0, b = 0;
};

// Collects the parts and animations of one effect in memory; nothing is drawn or saved until
// write(). Parts come first, since idle() only keys the slots it finds, and part() gives the bone,
// slot, attachment and region the same name, so one string addresses them all.
class Effect {
 public:
  Effect(std::string folder, std::string name)
      : folder_(std::move(folder)), name_(std::move(name)) {
    bones_.push_back({{"name", "root"}});
  }

  // A slot on its own bone, showing one region at (x, y) of the skeleton.
  Effect& part(const std::string& slot, int w, int h, Draw draw, double x = 0, double y = 0,
               bool visible = true) {
    regions_.push_back({slot, w, h, std::move(draw)});
    bones_.push_back({{"name", slot}, {"parent", "root"}, {"x", x}, {"y", y}});
    json s{{"name", slot}, {"bone", slot}};
    // A hidden part has no attachment key, so it stays empty until an animation sets one, as
    // "drawingguessed" does for "drawn".
    if (visible) s["attachment"] = slot;
    slots_.push_back(s);
    skins_["default"][slot][slot] = {{"width", w}, {"height", h}};
    return *this;
  }
  // Another look of a slot's attachment under a named skin.
  Effect& skinned(const std::string& skin, const std::string& slot, const std::string& region,
                  int w, int h, Draw draw) {
    // Adds no bone or slot, so part() must have made the slot. The attachment keeps the slot's
    // name and only the region behind it differs.
    regions_.push_back({region, w, h, std::move(draw)});
    skins_[skin][slot][slot] = {{"region", region}, {"width", w}, {"height", h}};
    return *this;
  }
  json& anim(const std::string& name, double duration) {
    // An existing name returns the same animation with its keys intact and only the duration
    // overwritten, so helpers and later code can fill it in turns. ordered_json stores its members
    // in a vector, so a new name may move the others: finish with one returned reference before
    // adding the next animation.
    json& a = anims_[name];
    a["duration"] = duration;
    return a;
  }
  static void keys(json& anim, const std::string& bone, const std::string& kind,
                   std::initializer_list<K> ks) {
    json list = json::array();
    for (const K& k : ks) {
      if (kind == "rotate")
        list.push_back({{"time", k.t}, {"angle", k.a}});
      else
        list.push_back({{"time", k.t}, {"x", k.a}, {"y", k.b}});
    }
    anim["bones"][bone][kind] = list;
  }
  static void alpha(json& anim, const std::string& slot, std::initializer_list<K> ks) {
    json list = json::array();
    for (const K& k : ks) {
      char buf[16];
      // The colour is written as rrggbbaa with white for rrggbb; 0.5 * 255 = 127.5 rounds to 128
      // and gives "ffffff80". Values must stay within 0 to 1, as 1.1 would print three digits.
      std::snprintf(buf, sizeof buf, "ffffff%02x", static_cast<int>(std::lround(k.a * 255)));
      list.push_back({{"time", k.t}, {"color", buf}});
    }
    anim["slots"][slot]["color"] = list;
  }
  // The idle lead-in: the given scale and alpha on every part, held for 0.1 s.
  Effect& idle(double scale, double alphaValue) {
    json& a = anim("idle", 0.1);
    for (auto& r : slotNames()) {
      keys(a, r, "scale", {{0, scale, scale}});
      alpha(a, r, {{0, alphaValue}});
    }
    return *this;
  }
  std::vector<std::string> slotNames() const {
    std::vector<std::string> out;
    for (auto& s : slots_)
      out.push_back(s["name"]);
    return out;
  }

  void write(const Context& ctx) const {
    std::vector<PackItem> items;
    int area = 0, widest = 0;
    for (auto& r : regions_) {
      items.push_back({r.w, r.h});
      area += (r.w + 2) * (r.h + 2);
      widest = std::max(widest, r.w + 2);
    }
    // Aims at a square page with 20% to spare, but at least as wide as the widest part, since the
    // loop only adds height. The spinner's eight 40x40 dots give an area of 8 * 42 * 42 = 14112,
    // so the page starts 130 wide and 108 high; only two rows of three fit, the height grows by
    // 108 / 4 + 8 to 143, and three rows then end at 124.
    int pw = std::max(widest, static_cast<int>(std::sqrt(area * 1.2)));
    int ph = std::max(16, area / pw);
    while (!pack(items, pw, ph, 2)) {
      if (ph > 8192) throw std::runtime_error(name_ + ": parts do not fit an atlas page");
      ph += ph / 4 + 8;
    }
    int used = 0;
    for (auto& it : items)
      used = std::max(used, it.y + it.h);
    ph = used;
    Canvas page(pw, ph, ctx.fonts);
    std::ostringstream atlas;
    atlas << "# " << name_ << "\npage " << name_ << ".png " << pw << " " << ph << "\n";
    for (std::size_t i = 0; i < regions_.size(); ++i) {
      // pack() sorts a list of indexes and not the items, so items[i] still belongs to
      // regions_[i]. The box leaves out the gap, so a drawing must keep inside it or it may show
      // in a neighbour's region.
      Box b{items[i].x, items[i].y, regions_[i].w, regions_[i].h};
      regions_[i].draw(page, b);
      // Fields are separated by spaces, so region and effect names must not contain any.
      atlas << "region " << regions_[i].name << " " << b.x << " " << b.y << " " << b.w << " " << b.h
            << "\n";
    }
    auto dir = ctx.out / "images/spine_assets" / folder_;
    ctx.savePng(page, dir / (name_ + ".png"));
    writeText(dir / (name_ + ".atlas"), atlas.str());
    json skel{{"skeleton", {{"name", name_}}},
              {"bones", bones_},
              {"slots", slots_},
              {"skins", skins_},
              {"animations", anims_}};
    writeText(dir / (name_ + ".json"), skel.dump(1));
  }

 private:
  // The folder may hold slashes and spaces, as it only forms the path, and several effects may
  // share one; their names must then differ, or the later effect would overwrite the earlier one's
  // files.
  std::string folder_, name_;
  std::vector<Region> regions_;
  json bones_ = json::array(), slots_ = json::array(), skins_ = json::object(),
       anims_ = json::object();
};

// Drawings of the parts.
Draw banner(const std::string& text, Color fill) {
  // Captures by value, as the callback runs in write(), long after the arguments are gone. The
  // darker panel must be drawn first to remain as a rim around the inner one.
  return [=](Canvas& c, Box b) {
    c.roundRect(b, b.h / 3, fill.darker(0.35));
    c.roundRect(b.inset(6), b.h / 3, fill);
    c.text(b.inset(10), text, kWhite, 0.8);
  };
}
Draw words(const std::string& text, Color col) {
  return [=](Canvas& c, Box b) { c.text(b, text, col, 0.95); };
}
Draw burst(Color col, int points) {
  return [=](Canvas& c, Box b) {
    // The shorter side sets the radius, so a 320x160 box gets a star of radius 80 in its middle
    // and the star is not stretched.
    double r = std::min(b.w, b.h) / 2.0;
    c.star(b.x + b.w / 2.0, b.y + b.h / 2.0, r, r * 0.35, points, col);
  };
}
Draw rays(Color col) {
  return [=](Canvas& c, Box b) {
    double cx = b.x + b.w / 2.0, cy = b.y + b.h / 2.0, r = std::min(b.w, b.h) / 2.0;
    for (int i = 0; i < 12; ++i) {
      // Wedges start 30 degrees apart and are 11.25 wide, so the figure repeats with each 30
      // degree turn; the animations that turn it by 60, 90 or 120 end on the look they began with.
      double a0 = i * M_PI / 6, a1 = a0 + M_PI / 16;
      c.polygon({{cx, cy},
                 {cx + r * std::cos(a0), cy + r * std::sin(a0)},
                 {cx + r * std::cos(a1), cy + r * std::sin(a1)}},
                col);
    }
  };
}
Draw ringOf(Color col, double thickness) {
  return [=](Canvas& c, Box b) {
    c.ring(b.x + b.w / 2.0, b.y + b.h / 2.0, std::min(b.w, b.h) / 2.0 - 1, thickness, col);
  };
}
Draw dot(Color col) {
  return [=](Canvas& c, Box b) { c.circle(b.x + b.w / 2.0, b.y + b.h / 2.0, b.w / 2.0 - 1, col); };
}
Draw heartOf(Color col) {
  return [=](Canvas& c, Box b) {
    c.heart(b, col.darker(0.3));
    c.heart(b.inset(b.w / 12), col);
  };
}
Draw chest(Color wood, bool lid) {
  return [=](Canvas& c, Box b) {
    c.roundRect(b, b.h / 6, wood.darker(0.3));
    c.roundRect(b.inset(6), b.h / 6, wood);
    c.rect({b.x + 6, b.y + (lid ? b.h - 22 : 18), b.w - 12, 14}, kGold);
    if (!lid) c.roundRect({b.x + b.w / 2 - 18, b.y + 8, 36, 44}, 8, kGold.darker(0.2));
  };
}

// A burst that grows, turns and fades over `len` seconds.
void burstAnim(Effect& e, const std::string& anim, const std::string& part, double len) {
  // Times are shares of len: for 0.8 s the part reaches 1.2 at 0.4 s, stays opaque until 0.48 s
  // and is gone at 0.8 s, while still growing.
  json& a = e.anim(anim, len);
  Effect::keys(a, part, "scale", {{0, 0.2, 0.2}, {len * 0.5, 1.2, 1.2}, {len, 1.5, 1.5}});
  Effect::keys(a, part, "rotate", {{0, 0}, {len, -90}});
  Effect::alpha(a, part, {{0, 1}, {len * 0.6, 1}, {len, 0}});
}

// A banner that pops in, holds and fades; its rays turn behind it.
void bannerAnim(Effect& e, const std::string& anim, double len, bool fadeOut,
                const std::string& text = "text", const std::string& back = "rays") {
  json& a = e.anim(anim, len);
  // The pop-in times are fixed and do not follow len, so len must be longer than 0.4 s. The scale
  // overshoots to 1.15 before it settles at 1.
  Effect::keys(a, text, "scale", {{0, 0.1, 0.1}, {0.25, 1.15, 1.15}, {0.4, 1, 1}});
  Effect::alpha(a, text, {{0, 1}, {len * 0.8, 1}, {len, fadeOut ? 0.0 : 1.0}});
  Effect::keys(a, back, "rotate", {{0, 0}, {len, -120}});
  Effect::keys(a, back, "scale", {{0, 0.3, 0.3}, {0.3, 1, 1}});
  Effect::alpha(a, back, {{0, 0.8}, {len * 0.8, 0.8}, {len, fadeOut ? 0.0 : 0.8}});
}

}  // namespace

void writeSkeletons(const Context& ctx) {
  std::vector<Effect> effects;

  {  // Busy spinner: eight dots chasing round.
    Effect e("progress_circle", "spinner");
    for (int i = 0; i < 8; ++i) {
      double a = i * M_PI / 4;
      e.part("dot" + std::to_string(i), 40, 40, dot({255, 255, 255, 255}), std::cos(a) * 90,
             std::sin(a) * 90);
    }
    e.idle(1, 0.3);
    json& p = e.anim("progress2", 1.0);
    for (int i = 0; i < 8; ++i) {
      double t = i / 8.0;
      std::string s = "dot" + std::to_string(i);
      // Each dot flashes i / 8 s into the cycle: dot 4 rises from 0.5 to 0.56 and fades until 0.9.
      // For dots 5 to 7 the fade would pass 1.0 and is cut there, so every dot ends at the 0.3 it
      // began with and the cycle can repeat without a jump. Dot 0 has two equal keys at time 0.
      Effect::alpha(p, s, {{0, 0.3}, {t, 0.3}, {t + 0.06, 1}, {std::min(1.0, t + 0.4), 0.3}});
    }
    effects.push_back(std::move(e));
  }
  {  // Loading bar: a block sliding along a track.
    Effect e("loading", "loadingbar");
    e.part("track", 420, 36, [](Canvas& c, Box b) {
      c.roundRect(b, b.h / 2, {255, 255, 255, 90});
    });
    e.part("block", 120, 28, [](Canvas& c, Box b) {
      c.roundRect(b, b.h / 2, {255, 210, 60, 255});
    });
    e.part("text", 300, 60, words("LOADING", {255, 255, 255, 255}), 0, 60);
    e.idle(1, 1);
    json& a = e.anim("loading", 1.2);
    Effect::keys(a, "block", "translate", {{0, -150, 0}, {0.6, 150, 0}, {1.2, -150, 0}});
    Effect::alpha(a, "text", {{0, 1}, {0.6, 0.5}, {1.2, 1}});
    effects.push_back(std::move(e));
  }
  {
    Effect e("buttonEffect", "buttoneffect");
    e.part("burst", 260, 260, burst(kGold, 10));
    // Matches the scale and alpha of burstAnim's first keys, so nothing jumps when the burst
    // follows.
    e.idle(0.2, 1);
    burstAnim(e, "buttoneffect", "burst", 0.8);
    effects.push_back(std::move(e));
  }
  {
    Effect e("heartFill", "heartfill");
    e.part("glow", 200, 200, burst({255, 230, 120, 255}, 12));
    e.part("heart", 120, 106, heartOf({230, 40, 60, 255}));
    e.idle(0.3, 0);
    json& a = e.anim("heartfill", 1.0);
    Effect::keys(a, "heart", "scale", {{0, 0.3, 0.3}, {0.35, 1.4, 1.4}, {0.6, 1, 1}});
    Effect::alpha(a, "heart", {{0, 1}, {0.8, 1}, {1.0, 0}});
    Effect::keys(a, "glow", "rotate", {{0, 0}, {1.0, -90}});
    Effect::keys(a, "glow", "scale", {{0, 0.3, 0.3}, {0.5, 1.3, 1.3}});
    Effect::alpha(a, "glow", {{0, 1}, {0.5, 0.8}, {1.0, 0}});
    effects.push_back(std::move(e));
  }
  {
    Effect e("levelCompleted", "completed");
    e.part("rays", 420, 420, rays({255, 230, 120, 200}));
    e.part("text", 460, 120, banner("COMPLETED!", {60, 180, 75, 255}));
    e.idle(0.1, 1);
    // The one banner that fades: held until 0.72 s and gone at 0.9 s.
    bannerAnim(e, "completed", 0.9, true);
    effects.push_back(std::move(e));
  }
  {
    Effect e("levelup_num", "levelupfinal");
    e.part("rays", 900, 900, rays({255, 230, 120, 170}));
    e.part("text", 700, 180, banner("LEVEL UP!", {120, 60, 170, 255}), 0, 150);
    e.idle(0.1, 1);
    bannerAnim(e, "levelup", 1.2, false);
    effects.push_back(std::move(e));
  }
  {
    Effect e("title_anim", "titlefinal");
    e.part("rays", 900, 900, rays({255, 230, 120, 170}));
    e.part("text", 700, 180, banner("NEW TITLE!", {230, 110, 40, 255}), 0, 150);
    e.idle(0.1, 1);
    bannerAnim(e, "title_animation", 1.2, false);
    effects.push_back(std::move(e));
  }
  {
    Effect e("titleChange", "titlechange");
    e.part("burst", 320, 160, burst({255, 255, 255, 255}, 8));
    e.idle(0.2, 1);
    burstAnim(e, "titlechange", "burst", 0.8);
    effects.push_back(std::move(e));
  }
  {
    Effect e("pichange", "picchange");
    e.part("ring", 260, 260, ringOf({255, 255, 255, 255}, 14));
    e.part("burst", 220, 220, burst(kGold, 12));
    e.idle(0.2, 1);
    burstAnim(e, "picchange", "burst", 0.8);
    // Returns the animation burstAnim has just filled, so the ring's keys join the burst's; the
    // duration is set again and must be the same.
    json& a = e.anim("picchange", 0.8);
    Effect::keys(a, "ring", "scale", {{0, 0.5, 0.5}, {0.8, 1.4, 1.4}});
    Effect::alpha(a, "ring", {{0, 1}, {0.8, 0}});
    effects.push_back(std::move(e));
  }
  {
    Effect e("wordGuess", "wordguessed_final");
    e.part("rays", 900, 900, rays({255, 230, 120, 170}));
    e.part("text", 760, 180, banner("YOU GUESSED IT!", {60, 180, 75, 255}), 0, 200);
    e.part("drawn", 760, 180, banner("THEY GUESSED IT!", {60, 140, 210, 255}), 0, 200, false);
    e.idle(0.1, 1);
    bannerAnim(e, "wordguessed", 1.4, false);
    bannerAnim(e, "drawingguessed", 1.8, false, "drawn");
    for (const char* n : {"wordguessed", "drawingguessed"}) {
      // Reopens the two animations; the lengths must repeat those given to bannerAnim, because
      // anim() overwrites them.
      json& a = e.anim(n, n[0] == 'w' ? 1.4 : 1.8);
      bool guessed = n[0] == 'w';
      json shown = "text", hidden = nullptr;
      json drawn = "drawn";
      // Each animation keys both slots, so playing one after the other cannot leave the wrong
      // banner showing.
      a["slots"]["text"]["attachment"] =
          json::array({{{"time", 0}, {"name", guessed ? shown : hidden}}});
      a["slots"]["drawn"]["attachment"] =
          json::array({{{"time", 0}, {"name", guessed ? hidden : drawn}}});
    }
    effects.push_back(std::move(e));
  }
  {
    Effect e("wordGuess", "wordnotguessed_final");
    e.part("rays", 900, 900, rays({180, 180, 200, 150}));
    e.part("text", 760, 180, banner("NOT GUESSED", {215, 70, 60, 255}), 0, 200);
    e.idle(0.1, 1);
    bannerAnim(e, "wordnotguessed", 1.8, false);
    effects.push_back(std::move(e));
  }
  {
    Effect e("time's up", "timesup_final");
    e.part("rays", 900, 900, rays({180, 180, 200, 150}));
    e.part("text", 760, 180, banner("TIME'S UP!", {215, 70, 60, 255}), 0, 200);
    e.idle(0.1, 1);
    bannerAnim(e, "timesup", 1.8, false);
    effects.push_back(std::move(e));
  }
  {
    Effect e("winnerAnim", "youwintext");
    e.part("rays", 900, 900, rays({255, 230, 120, 170}));
    e.part("text", 700, 200, banner("YOU WIN!", {230, 160, 20, 255}));
    e.idle(0.1, 1);
    bannerAnim(e, "you_win_animation", 1.5, false);
    effects.push_back(std::move(e));
  }
  {
    Effect e("winnerAnim", "cornereffect");
    for (int i = 0; i < 5; ++i)
      e.part("confetti" + std::to_string(i), 36, 36,
             dot(hueColor(static_cast<std::uint32_t>(i * 70), 0.8, 0.95)), 0, 0);
    e.idle(0.5, 1);
    json& a = e.anim("cornereffect", 1.0);
    for (int i = 0; i < 5; ++i) {
      std::string s = "confetti" + std::to_string(i);
      double ang = (20 + i * 12) * M_PI / 180;
      Effect::keys(a, s, "translate", {{0, 0, 0}, {1.0, std::cos(ang) * 420, std::sin(ang) * 420}});
      Effect::alpha(a, s, {{0, 1}, {0.7, 1}, {1.0, 0}});
    }
    effects.push_back(std::move(e));
  }
  {
    Effect e("menuTutorial", "menututorialanimation");
    e.part("text", 700, 140, banner("WELCOME! TAP PLAY", {60, 140, 210, 255}), 0, 120);
    e.part("hand", 120, 120, dot({255, 220, 180, 255}), 0, -150);
    e.idle(0.1, 0);
    json& a = e.anim("welcome", 2.0);
    Effect::keys(a, "text", "scale", {{0, 0.1, 0.1}, {0.3, 1.1, 1.1}, {0.45, 1, 1}});
    Effect::alpha(a, "text", {{0, 1}});
    Effect::keys(a, "hand", "translate",
                 {{0, 0, 0}, {0.5, 0, -40}, {1.0, 0, 0}, {1.5, 0, -40}, {2.0, 0, 0}});
    Effect::alpha(a, "hand", {{0, 1}});
    effects.push_back(std::move(e));
  }
  {
    Effect e("yourTurn", "yourturn");
    e.part("text", 640, 150, banner("YOUR TURN!", {230, 110, 40, 255}));
    e.idle(0.6, 1);
    json& a = e.anim("blinkanimation", 0.8);
    Effect::keys(a, "text", "scale", {{0, 1, 1}, {0.4, 1.08, 1.08}, {0.8, 1, 1}});
    Effect::alpha(a, "text", {{0, 1}, {0.4, 0.55}, {0.8, 1}});
    effects.push_back(std::move(e));
  }
  {  // The treasure chest: three skins of wood, a lid that opens and a glow.
    Effect e("treasure/anim", "Treasure");
    e.part("glow", 600, 600, rays({255, 230, 120, 200}), 0, 60);
    e.part("chest", 300, 200, chest({150, 90, 40, 255}, false));
    e.part("lid", 320, 110, chest({170, 105, 50, 255}, true), 0, 150);
    const Color woods[3] = {{150, 90, 40, 255}, {90, 110, 170, 255}, {170, 60, 140, 255}};
    // The slots stay "chest" and "lid" under each skin and only the regions differ, chest_1 to
    // chest_3 and lid_1 to lid_3, so the animations below are written once.
    for (int i = 0; i < 3; ++i) {
      std::string skin = "treasurebox_" + std::to_string(i + 1);
      e.skinned(skin, "chest", "chest_" + std::to_string(i + 1), 300, 200, chest(woods[i], false));
      e.skinned(skin, "lid", "lid_" + std::to_string(i + 1), 320, 110,
                chest(woods[i].lighter(0.1), true));
    }
    e.anim("idle", 0.1);
    // Built by hand, as idle() would scale and fade the chest as well; here just the glow is
    // hidden.
    Effect::alpha(e.anim("idle", 0.1), "glow", {{0, 0}});
    json& shake = e.anim("treasure_shake", 0.6);
    for (const char* p : {"chest", "lid"})
      Effect::keys(shake, p, "rotate", {{0, 0}, {0.15, 6}, {0.3, 0}, {0.45, -6}, {0.6, 0}});
    Effect::alpha(shake, "glow", {{0, 0}});
    json& open = e.anim("treasure_open", 0.8);
    // Ends on the pose that "treasure_glow" holds with its single keys, the lid at (-60, 110)
    // turned by 30 and the glow opaque, so the two must change together.
    Effect::keys(open, "lid", "translate", {{0, 0, 0}, {0.4, -40, 90}, {0.8, -60, 110}});
    Effect::keys(open, "lid", "rotate", {{0, 0}, {0.4, 25}, {0.8, 30}});
    Effect::alpha(open, "glow", {{0, 0}, {0.8, 1}});
    Effect::keys(open, "glow", "scale", {{0, 0.2, 0.2}, {0.8, 1, 1}});
    json& glow = e.anim("treasure_glow", 1.0);
    Effect::keys(glow, "lid", "translate", {{0, -60, 110}});
    Effect::keys(glow, "lid", "rotate", {{0, 30}});
    Effect::keys(glow, "glow", "rotate", {{0, 0}, {1.0, -60}});
    Effect::alpha(glow, "glow", {{0, 1}});
    effects.push_back(std::move(e));
  }
  {
    Effect e("treasure/anim", "popupglow");
    e.part("rays", 600, 600, rays({255, 230, 120, 220}));
    e.part("sparkle", 200, 200, burst({255, 255, 255, 230}, 8));
    e.idle(1, 1);
    json& a = e.anim("treasure_final", 2.0);
    // A quarter turn is three ray steps of 30 degrees, and the half turn below is four steps of
    // the eight-pointed star, so the last pose looks like the first.
    Effect::keys(a, "rays", "rotate", {{0, 0}, {2.0, -90}});
    Effect::keys(a, "sparkle", "rotate", {{0, 0}, {2.0, 180}});
    Effect::keys(a, "sparkle", "scale", {{0, 0.8, 0.8}, {1.0, 1.2, 1.2}, {2.0, 0.8, 0.8}});
    effects.push_back(std::move(e));
  }

  // Drawing and saving start only here. An exception ends the loop and leaves the files of earlier
  // effects in place.
  for (const Effect& e : effects)
    e.write(ctx);
}

}  // namespace assetgen
