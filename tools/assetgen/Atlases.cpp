// The 26 interface atlases: frame sizes, packing, plain legible art and the sheet definitions.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "Catalogue.hpp"
#include "Generator.hpp"
#include "Pack.hpp"
#include "scripts/class/levelMapLayout.hpp"

namespace assetgen {

namespace {

bool endsWith(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}
bool startsWith(const std::string& s, std::string_view prefix) {
  // Searching backwards from position 0 can match only at the start, so the rest of the string is
  // not scanned.
  return s.rfind(prefix, 0) == 0;
}
bool has(const std::string& s, std::string_view part) {
  return s.find(part) != std::string::npos;
}

// Suffixes of released / pressed / done button frames, longest first.
constexpr std::string_view kButtonSuffixes[] = {
    "_buttondown", "_buttonup", "buttondown", "buttonup", "_downbutton", "_upbutton", "_down",
    "_up",         "claimed",   "sent",       "donw",     "down",        "up"};

// A button frame's name split into what it shows and its state. The frames of one button share the
// base, which picks their label and colour; pressed selects the sunken art and done the grey art.
struct ButtonName {
  std::string base;
  bool pressed = false;
  bool done = false;
};

// Decides whether a frame is a button and strips its state from the name. Both defaultSize and
// drawFrame rely on it, so a name accepted here gets button size rules and, unless an earlier
// branch of drawFrame takes it, button art.
std::optional<ButtonName> buttonName(const std::string& name) {
  if (startsWith(name, "off_buttons/") || startsWith(name, "on_buttons/")) {
    std::string base = name.substr(name.find('/') + 1);
    bool on = startsWith(name, "on_");
    // Drops "down" (4 letters) or "up" (2) after the folder: "on_buttons/pendown" becomes base
    // "pen", pressed, and "off_buttons/penup" becomes "pen", released.
    base = base.substr(0, base.size() - (on ? 4 : 2));
    return ButtonName{base, on, false};
  }
  // The switch keeps its whole name as base, because drawButton tells the two positions apart by
  // it.
  if (name == "switch_on" || name == "switch_off") return ButtonName{name, name == "switch_off"};
  // The suffix loop would cut this to "shopup", which has no label; the next line likewise
  // prevents "pe".
  if (name == "shopupdown") return ButtonName{"shop", true};
  if (name == "pedown") return ButtonName{"pen", true};
  // Words that merely end in "up" or "down" are not buttons.
  static const char* notButtons[] = {"powerUp", "uparrow", "downarrow", "popup", "addmoreprogress"};
  // Without this list "popup" would be cut to a button named "pop".
  for (auto* n : notButtons)
    if (name == n) return std::nullopt;
  // The first match wins, so "play_buttondown" gives "play" and not "play_button". A name that
  // consists of the suffix alone is not a button, since its base would be empty.
  for (std::string_view suf : kButtonSuffixes) {
    if (endsWith(name, suf) && name.size() > suf.size()) {
      ButtonName b{name.substr(0, name.size() - suf.size())};
      // The misspelt ending "donw" counts as pressed too; it does not contain "down", so it needs
      // its own test.
      b.pressed = has(std::string(suf), "down") || suf == "donw";
      b.done = suf == "claimed" || suf == "sent";
      return b;
    }
  }
  return std::nullopt;
}

// Texts that a player reads on buttons and captions; anything else is spelt from its name.
const std::map<std::string, std::string>& labels() {
  // Built on the first call and shared afterwards. Keys are button bases without their state
  // suffix, or whole caption names, and the match is case-sensitive.
  static const std::map<std::string, std::string> m{
      {"play", "PLAY"},
      {"shop", "SHOP"},
      {"friends", "FRIENDS"},
      {"party", "PARTY"},
      {"editavatar", "PROFILE"},
      {"leaderboard", "RANKS"},
      {"invitefriends", "INVITE FRIENDS"},
      {"inviteslot", "+"},
      {"return", "<"},
      {"rewardedad", "FREE CHEST"},
      {"rewardedad2", "WATCH AD"},
      {"skiplevel", "SKIP LEVEL"},
      {"support", "?"},
      {"shoppplus", "+"},
      {"playasguest", "PLAY AS GUEST"},
      {"login", "LOGIN"},
      {"loginfb", "FACEBOOK"},
      {"logingoogle", "GOOGLE"},
      {"loadold", "LOAD OLD"},
      {"loadnew", "START NEW"},
      {"cancel", "CANCEL"},
      {"okay", "OKAY"},
      {"close", "X"},
      {"closesearch", "X"},
      {"menuclose", "X"},
      {"scoreclose", "X"},
      {"refill_all", "REFILL ALL"},
      {"refill_one", "REFILL ONE"},
      {"yes", "YES"},
      {"no", "NO"},
      {"Never", "NEVER"},
      {"Rate", "RATE"},
      {"later", "LATER"},
      {"nogreen", "NO"},
      {"yesred", "YES"},
      {"blockedplayers", "BLOCKED PLAYERS"},
      {"unblock", "UNBLOCK"},
      {"accept", "ACCEPT"},
      {"acceptbutton", "ACCEPT"},
      {"decline", "DECLINE"},
      {"declinebutton", "DECLINE"},
      {"addrandom", "ADD RANDOM"},
      {"inviterandom", "INVITED"},
      {"invite", "INVITE"},
      {"invitetogame", "INVITE TO GAME"},
      {"friendsmenu", "..."},
      {"block", "BLOCK"},
      {"unfriend", "UNFRIEND"},
      {"sendmessage", "SEND"},
      {"back", "<"},
      {"addmore", "ADD MORE"},
      {"exitparty", "EXIT PARTY"},
      {"buy", "BUY"},
      {"select", "SELECT"},
      {"settings", "SETTINGS"},
      {"share", "SHARE"},
      {"avatar_frame", "SELECT"},
      {"color_frame", "BUY"},
      {"titles_frame", "BUY"},
      {"treasure_frame", "OPEN"},
      {"freetreasure", "FREE"},
      {"avatars", "AVATARS"},
      {"colours", "COLOURS"},
      {"colors", "COLOURS"},
      {"titles", "TITLES"},
      {"tools", "TOOLS"},
      {"treasure", "TREASURE"},
      {"friendrequest", "ADD FRIEND"},
      {"sendfriendrequest", "ADD FRIEND"},
      {"appreciation", "LIKE"},
      {"leave", "LEAVE"},
      {"reportplayer", "REPORT"},
      {"abusivedrawing", "ABUSIVE DRAWING"},
      {"abusivemsg", "ABUSIVE MESSAGE"},
      {"submit", "SUBMIT"},
      {"mainmenu", "MAIN MENU"},
      {"rematch", "REMATCH"},
      {"freeword", "FREE SWAP"},
      {"wordcost", "SWAP"},
      {"brush", "BRUSH"},
      {"clear", "CLEAR"},
      {"crayon", "CRAYON"},
      {"eraser", "ERASER"},
      {"extendtime", "+TIME"},
      {"freeextendtime", "FREE +TIME"},
      {"fill", "FILL"},
      {"freehint", "FREE HINT"},
      {"hint", "HINT"},
      {"highlighter", "HIGHLIGHT"},
      {"keyboard", "TYPE"},
      {"marker", "MARKER"},
      {"pen", "PEN"},
      {"pencil", "PENCIL"},
      {"roller", "ROLLER"},
      {"spray", "SPRAY"},
      {"undo", "UNDO"},
      {"switch_on", "ON"},
      {"switch_off", "OFF"},
      // Captions.
      {"chooseusernametxt", "CHOOSE A USER NAME"},
      {"skipleveltxt", "SKIP LEVEL?"},
      {"lobbytxt", "WAITING FOR PLAYERS"},
      {"scoreboardtxt", "SCOREBOARD"},
      {"reporttxt", "REPORT PLAYER"},
      {"pickplayertext", "PICK A PLAYER"},
      {"type_here_text", "Type here..."},
      {"alreadyreported", "ALREADY REPORTED"},
      {"gameovertxt", "GAME OVER"},
      {"leveltxt", "LEVEL"},
      {"ChooseWord", "CHOOSE A WORD"},
      {"Startsin", "STARTS IN"},
      {"Gameendsin", "GAME ENDS IN"},
      {"Yourturntodraw", "YOUR TURN TO DRAW"},
      {"Rewards", "REWARDS"},
      {"txt_drew", "DREW"},
      {"txt_guessed", "GUESSED"},
      {"txt_picking", "PICKING"},
      {"freeswaps", "FREE SWAPS"},
      {"congraz", "CONGRATULATIONS!"},
      {"perkinvite", "INVITE FRIENDS"},
      {"perkranking", "RANKINGS"},
      {"perkschat", "CHAT"},
      {"perkchallenge", "CHALLENGES"},
      {"perksave", "SAVE PROGRESS"},
      {"liferefill", "REFILL LIVES"},
      {"customization", "CUSTOMIZE"},
      {"LOGIN", "LOGIN"},
      {"completed", "DONE"},
      {"Incompleted", ""},
  };
  return m;
}

// Turns a name into display text: "profile_pic" becomes "PROFILE PIC".
std::string spelt(std::string base) {
  for (char& c : base)
    c = c == '_' || c == '/' ? ' ' : static_cast<char>(std::toupper(c));
  return base;
}

std::string labelFor(const std::string& base) {
  // An entry with an empty text, such as "Incompleted", yields no text at all; the spelt name is
  // used only when the key is absent.
  auto it = labels().find(base);
  return it != labels().end() ? it->second : spelt(base);
}

bool isDigitName(const std::string& n) {
  return n.size() == 1 && std::isdigit(n[0]);
}

// A digit frame of a level sheet: prefix + one digit.
std::optional<char> prefixedDigit(const std::string& n) {
  // The length test admits exactly one character after the prefix: "completed7" gives '7', while
  // "completed" and "level12" give nothing and are handled as ordinary frames.
  for (std::string_view p : {"lvl", "level", "completed", "normal"}) {
    if (n.size() == p.size() + 1 && startsWith(n, p) && std::isdigit(n.back())) return n.back();
  }
  return std::nullopt;
}

// Captions are drawn as bare text without a panel. defaultSize and drawFrame both ask here, so a
// new caption name gets its wide box and its text style together.
bool isCaption(const std::string& n) {
  return endsWith(n, "txt") || endsWith(n, "_text") || startsWith(n, "txt_") ||
         startsWith(n, "perk") || n == "ChooseWord" || n == "Startsin" || n == "Gameendsin" ||
         n == "Yourturntodraw" || n == "Rewards" || n == "freeswaps" || n == "alreadyreported" ||
         n == "congraz" || n == "customization";
}

// Sizes for frames whose size only the art needs.
void defaultSize(const std::string& atlas, FrameSpec& f,
                 const std::map<std::string, FrameSpec*>& byName) {
  // A width already set means the frame list gave the size, which is kept. Below, the first rule
  // that applies wins, so exact names and special cases stand before the broad substring tests.
  if (f.w) return;
  // The frame is a trimmed picture, 10 narrower and 6 lower than its source. writeAtlases centres
  // it again, which gives offsets of 5 and 3.
  if (f.sourceW) {
    f.w = f.sourceW - 10, f.h = f.sourceH - 6;
    return;
  }
  // Frames that the narrow side columns of their sheets must take.
  static const std::map<std::string, std::pair<int, int>> fitted{
      {"profile/currenttitlebase", {300, 90}}, {"profile/titlebase", {300, 90}},
      {"profile/drawingframe", {300, 300}},    {"profile/profilepicbase", {220, 223}},
      {"scoreboard/titlebase", {300, 80}},     {"scoreboard/scoreboardtxt", {500, 70}},
  };
  // The key includes the atlas because the same frame name differs by sheet: "titlebase" is 300x90
  // in profile and 300x80 in scoreboard.
  if (auto it = fitted.find(atlas + "/" + f.name); it != fitted.end()) {
    f.w = it->second.first, f.h = it->second.second;
    return;
  }
  // Must come before the button rule: the base stays "switch_off", so the partner search would
  // look for names such as "switch_off_down" and never find "switch_on".
  if (f.name == "switch_off") {
    f.w = 302, f.h = 172;
    return;
  }
  if (startsWith(f.name, "off_buttons/") || startsWith(f.name, "on_buttons/")) {
    bool on = startsWith(f.name, "on_");
    f.w = on ? 538 : 462, f.h = on ? 167 : 176;
    return;
  }
  if (auto b = buttonName(f.name)) {
    // A button's frames share one size: take the listed partner's.
    for (std::string_view suf : kButtonSuffixes) {
      // Tries the base with every known ending, so "play_down" can find "play_up". A partner
      // without a size yet, or one that is trimmed, is passed over. Because sizes are written
      // through shared pointers in list order, when neither frame has a listed size the first
      // takes a default below and the second then copies it.
      std::string candidate = b->base + std::string(suf);
      auto it = byName.find(candidate);
      if (it != byName.end() && it->second != &f && it->second->w && !it->second->sourceW) {
        f.w = it->second->w, f.h = it->second->h;
        return;
      }
    }
    // Tested before the atlas, so a close button is 97 square on every sheet.
    if (has(b->base, "close")) {
      f.w = f.h = 97;
    } else if (atlas == "gameScreen") {
      if (has(b->base, "hint") || has(b->base, "extendtime"))
        f.w = 190, f.h = 266;
      else
        f.w = 157, f.h = 155;
    } else if (b->base == "return" || b->base == "back" || b->base == "support" ||
               b->base == "inviteslot" || b->base == "friendsmenu") {
      f.w = f.h = 110;
    } else if (atlas == "mainmenu") {
      f.w = 200, f.h = 160;
    } else if (atlas == "scoreboard") {
      f.w = 220, f.h = 90;
    } else if (atlas == "profile") {
      f.w = 290, f.h = 110;
    } else {
      f.w = 300, f.h = 120;
    }
    return;
  }
  const std::string& n = f.name;
  // Order matters from here on, since names match several tests. For example "titlebase" must
  // reach its 400x90 rule before the general "base" rule makes it 420x120, and "loadingbar" must
  // come before "bar".
  if (isCaption(n)) {
    f.w = 520, f.h = 80;
  } else if (has(n, "tick")) {
    f.w = f.h = 64;
  } else if (has(n, "arrow") || n == "rewardpointer") {
    f.w = 48, f.h = 44;
  } else if (n == "coin" || n == "Coin") {
    f.w = f.h = 72;
  } else if (has(n, "trophy") || n == "Trophy") {
    f.w = 80, f.h = 82;
  } else if (n == "lock") {
    f.w = 52, f.h = 62;
  } else if (n == "stars") {
    f.w = 320, f.h = 64;
  } else if (has(n, "count") || n == "menunotification") {
    f.w = f.h = 64;
  } else if (has(n, "pic") || has(n, "mask") || n == "spinner_dp" || n == "profilepicbase") {
    f.w = f.h = 160;
  } else if (startsWith(n, "icon_")) {
    f.w = f.h = 84;
  } else if (n == "treasuree" || n == "treasure_chest_closed" || n == "freebox") {
    f.w = 214, f.h = 193;
  } else if (n == "loadingbar") {
    f.w = 600, f.h = 40;
  } else if (n == "colorset_sleeve") {
    f.w = 960, f.h = 130;
  } else if (n == "colourselected" || n == "eraserselected") {
    f.w = 104, f.h = 103;
  } else if (has(n, "popup") || n == "erasersizepopup") {
    f.w = 520, f.h = 220;
  } else if (n == "messagebox") {
    f.w = 1000, f.h = 150;
  } else if (has(n, "titlebase") || n == "titleframe") {
    f.w = 400, f.h = 90;
  } else if (has(n, "base") || has(n, "frame") || has(n, "bar") || has(n, "slot") ||
             has(n, "area") || has(n, "bg")) {
    f.w = 420, f.h = 120;
  } else {
    f.w = 150, f.h = 120;
  }
}

const Color kWhite{255, 255, 255, 255};
const Color kInk{40, 40, 60, 255};
const Color kGold{250, 196, 40, 255};

// Colours carry meaning for the listed names: green to go on, red to refuse or leave. In "nogreen"
// and "yesred" the word and the colour are deliberately crossed, so NO is green and YES is red.
Color buttonColor(const std::string& base) {
  if (base == "play" || base == "okay" || base == "yes" || base == "accept" ||
      base == "acceptbutton" || base == "nogreen" || base == "submit" || base == "rematch")
    return {60, 180, 75, 255};
  if (has(base, "close") || base == "no" || base == "decline" || base == "declinebutton" ||
      base == "yesred" || base == "block" || base == "unfriend" || base == "leave" ||
      base == "cancel" || base == "exitparty" || has(base, "report") || has(base, "abusive"))
    return {215, 70, 60, 255};
  if (base == "loginfb") return {59, 89, 152, 255};
  if (base == "logingoogle") return {66, 133, 244, 255};
  // Hashing the base and not the full frame name gives the released and pressed frames of a button
  // the same hue.
  return hueColor(hashName(base), 0.6, 0.8);
}

// Paints one state of a button. Both states keep the same outline, lip depth and base colour, so
// swapping the frames on screen looks like the face sinking in place.
void drawButton(Canvas& c, Box b, const ButtonName& bn) {
  Color base = buttonColor(bn.base);
  // Grey replaces the button's own colour once its action is used up, whatever the name.
  if (bn.done) base = {150, 150, 150, 255};
  int radius = std::min(b.w, b.h) / 5;
  // At least 2, so that small buttons still show a lip. A 300x120 button gets a corner radius of
  // 24 and a depth of 8.
  int depth = std::max(2, b.h / 14);
  std::string label = labelFor(bn.base);
  if (bn.done) label = has(bn.base, "claimed") || bn.base == "rewardedad" ? "CLAIMED" : "SENT";
  if (bn.base == "switch_on" || bn.base == "switch_off") {
    bool on = bn.base == "switch_on";
    Color track = on ? Color{60, 180, 75, 255} : Color{160, 160, 160, 255};
    c.roundRect(b.inset(4), b.h / 2, track);
    double r = b.h / 2.0 - 10;
    // The knob sits right for on and left for off, and the word takes the space it leaves. At
    // 302x172 the off knob has radius 76 and spans 10 to 162 from the left edge, and the word runs
    // from 172 to 292.
    double cx = on ? b.x + b.w - b.h / 2.0 : b.x + b.h / 2.0;
    c.circle(cx, b.y + b.h / 2.0, r, kWhite);
    c.text({on ? b.x + 10 : b.x + b.h, b.y, b.w - b.h - 10, b.h}, on ? "ON" : "OFF", kWhite, 0.6);
    return;
  }
  if (!bn.pressed) {
    // Released: raised face over a darker lip.
    c.roundRect({b.x, b.y + depth, b.w, b.h - depth}, radius, base.darker(0.35));
    // Painted after the lip and shifted up by depth, so a strip of the lip stays visible below: at
    // height 120 the face ends at 112 and the lip at 120.
    c.roundRect({b.x, b.y, b.w, b.h - depth}, radius, base);
    // A translucent highlight over the top third of the face. It goes before the label so that the
    // text stays bright.
    c.roundRect({b.x + radius / 2, b.y + 3, b.w - radius, (b.h - depth) / 3}, radius / 2,
                base.lighter(0.25).withAlpha(120));
    c.text({b.x + 4, b.y, b.w - 8, b.h - depth}, label, kWhite, 0.72);
  } else {
    // Pressed: face pushed down onto the lip, darker, with an inner shadow.
    Color face = base.darker(0.2);
    // The face now covers exactly the area where the released frame has its lip, and the label
    // moves down by the same depth.
    c.roundRect({b.x, b.y + depth, b.w, b.h - depth}, radius, face);
    c.roundFrame({b.x, b.y + depth, b.w, b.h - depth}, radius, std::max(2, depth / 2),
                 base.darker(0.45));
    c.text({b.x + 4, b.y + depth, b.w - 8, b.h - depth}, label, Color{235, 235, 235, 255}, 0.68);
  }
}

// The general look for bases, bars and frames, and the fallback for names that no other rule
// draws. The fill is pale and its hue comes from the name, so different panels can be told apart.
void drawPanel(Canvas& c, Box b, const std::string& name) {
  Color fill = hueColor(hashName(name), 0.25, 0.97);
  // The 200 caps the radius at 25 on large panels; a 420x120 panel gets 15.
  int radius = std::min({b.w, b.h, 200}) / 8;
  c.roundRect(b, radius, fill.darker(0.3));
  c.roundRect(b.inset(std::max(2, std::min(b.w, b.h) / 40)), radius, fill);
  if (has(name, "topbar") || has(name, "bar")) {
    // The strip starts and ends one radius in, so it does not stick out of the rounded lower
    // corners. At 420x120 it is 10 high and 390 wide.
    c.rect(
        {b.x + radius, b.y + b.h - std::max(3, b.h / 12), b.w - 2 * radius, std::max(3, b.h / 12)},
        fill.darker(0.2));
  }
}

void drawHeart(Canvas& c, Box b, bool filled) {
  // The dark heart goes down first and a smaller one on top, which leaves an outline; the minimum
  // of 2 keeps it visible on small frames.
  Box inner = b.inset(std::max(2, b.w / 14));
  c.heart(inner, filled ? Color{50, 20, 20, 255} : Color{90, 90, 90, 255});
  Box face = inner.inset(std::max(2, b.w / 16));
  c.heart(face, filled ? Color{230, 40, 60, 255} : Color{200, 200, 200, 255});
}

void drawCoin(Canvas& c, Box b) {
  double r = std::min(b.w, b.h) / 2.0;
  c.circle(b.x + b.w / 2.0, b.y + b.h / 2.0, r - 1, kGold.darker(0.3));
  // The smaller disc leaves a dark rim: at 72 pixels the rim's radius is 35 and the face's about
  // 29.5.
  c.circle(b.x + b.w / 2.0, b.y + b.h / 2.0, r * 0.82, kGold);
  c.text(b, "$", kGold.darker(0.4), 0.6, false);
}

void drawTrophy(Canvas& c, Box b) {
  double cx = b.x + b.w / 2.0;
  c.polygon({{b.x + b.w * 0.15, b.y + b.h * 0.08},
             {b.x + b.w * 0.85, b.y + b.h * 0.08},
             {cx + b.w * 0.12, b.y + b.h * 0.62},
             {cx - b.w * 0.12, b.y + b.h * 0.62}},
            kGold);
  // The stem starts at 0.6 of the height, just above the cup's lower edge at 0.62, so no gap can
  // show. At height 82 it runs from 49 to 65, where the foot begins.
  c.rect({static_cast<int>(cx - b.w * 0.06), static_cast<int>(b.y + b.h * 0.6),
          std::max(2, b.w / 8), b.h / 5},
         kGold.darker(0.2));
  c.rect({b.x + b.w / 4, b.y + b.h * 4 / 5, b.w / 2, b.h / 6}, kGold.darker(0.35));
}

void drawPicture(Canvas& c, Box b, Color bg) {
  double cx = b.x + b.w / 2.0, cy = b.y + b.h / 2.0, r = std::min(b.w, b.h) / 2.0;
  c.circle(cx, cy, r - 1, bg);
  c.circle(cx, cy - r * 0.2, r * 0.33, kWhite.withAlpha(230));
  c.circle(cx, cy + r * 0.75, r * 0.6, kWhite.withAlpha(230));
}

void drawAvatar(Canvas& c, Box b, const std::string& name) {
  Color bg = hueColor(hashName(name) * 7, 0.55, 0.9);
  c.roundRect(b, b.w / 8, bg);
  double cx = b.x + b.w / 2.0, cy = b.y + b.h / 2.0, r = b.w * 0.34;
  // The remainder keeps the hue between 20 and 44, so faces vary but stay in skin tones, while the
  // background may take any hue.
  Color skin = hueColor(20 + hashName(name) % 25, 0.45, 0.95);
  c.circle(cx, cy, r, skin);
  c.circle(cx - r * 0.38, cy - r * 0.2, r * 0.12, kInk);
  c.circle(cx + r * 0.38, cy - r * 0.2, r * 0.12, kInk);
  c.polygon({{cx - r * 0.4, cy + r * 0.3}, {cx + r * 0.4, cy + r * 0.3}, {cx, cy + r * 0.6}},
            Color{180, 50, 60, 255});
  c.text({b.x, b.y + b.h * 4 / 5, b.w, b.h / 5}, name, kWhite, 0.8);
}

void drawTool(Canvas& c, Box b, const std::string& name) {
  c.roundRect(b, b.w / 10, Color{245, 240, 230, 255});
  // Drops the folder: "tools/pen" becomes "pen". Without a slash, npos + 1 wraps to 0 and the name
  // stays whole.
  std::string tool = name.substr(name.find('/') + 1);
  if (startsWith(name, "color/")) {
    for (int i = 0; i < 6; ++i) {
      // Six dots stand 60 degrees apart on a ring and their hues step by 60 as well, so they go
      // once round the colour wheel, starting from the name's own hue.
      double a = i * M_PI / 3;
      c.circle(b.x + b.w / 2.0 + std::cos(a) * b.w * 0.25,
               b.y + b.h * 0.42 + std::sin(a) * b.w * 0.25, b.w * 0.1,
               hueColor(hashName(name) + i * 60, 0.8, 0.9));
    }
  } else {
    Color body = hueColor(hashName(tool), 0.7, 0.85);
    c.polygon({{b.x + b.w * 0.25, b.y + b.h * 0.7},
               {b.x + b.w * 0.65, b.y + b.h * 0.15},
               {b.x + b.w * 0.8, b.y + b.h * 0.28},
               {b.x + b.w * 0.4, b.y + b.h * 0.82}},
              body);
    // The tip reuses the two lower corners of the body, so the shapes meet along one edge without
    // a gap.
    c.polygon({{b.x + b.w * 0.25, b.y + b.h * 0.7},
               {b.x + b.w * 0.4, b.y + b.h * 0.82},
               {b.x + b.w * 0.18, b.y + b.h * 0.88}},
              kInk);
  }
  c.text({b.x, b.y + b.h * 3 / 4, b.w, b.h / 4}, spelt(tool), kInk, 0.7, false);
}

// The road of the level map runs through every level slot and chest of the map's layout, and
// on from one stretch to the next, so the ten images read as one road.
void drawRoad(Canvas& c, Box b, int stretch) {
  namespace lm = client::level_map;
  struct P {
    double x, y;
  };
  std::vector<P> pts;
  for (const auto& r : lm::levelSlotPositions)
    pts.push_back({lm::columnX(lm::kTileWidth, r.xDivisor), r.y});
  for (const auto& r : lm::treasureChestPositions)
    pts.push_back({lm::columnX(lm::kTileWidth, r.xDivisor), r.y});
  // The y axis grows downwards, so the largest y comes first and the road runs from the bottom of
  // the map to its top. Slots and chests arrive as two separate lists, and this sort merges them
  // into one route.
  std::sort(pts.begin(), pts.end(), [](const P& a, const P& q) { return a.y > q.y; });
  // Leads in below level 1 and out above level 50 (twice: the spline needs a point beyond).
  for (int i = 0; i < 2; ++i) {
    // Each round copies the current end point and moves it 800 further, so the second lands 1600
    // out and the road leaves the map in a straight line.
    pts.insert(pts.begin(), P{pts.front().x, pts.front().y + 800});
    pts.push_back(P{pts.back().x, pts.back().y - 800});
  }
  // Top edge of this stretch in map coordinates. Stretch 1 lies lowest; every higher stretch
  // starts one tile height further up, and the last one starts at half a tile height.
  const double tileTop = lm::kTileHeight / 2 + (lm::kTiles - stretch) * lm::kTileHeight;
  const double sx = b.w / lm::kTileWidth, sy = b.h / lm::kTileHeight;
  const Color road{235, 215, 170, 255}, edge{150, 120, 80, 255};
  // Two passes over the whole road: all edge discs first, then the narrower road discs. In a
  // single pass, the edge of a later disc would cut into road already painted. The radii 34 and 26
  // leave a border of 8 pixels.
  for (int pass = 0; pass < 2; ++pass) {
    // Each piece needs a neighbour on both sides, so i starts at 1 and stops two short of the end;
    // the points added above fill that role at the ends.
    for (std::size_t i = 1; i + 2 < pts.size(); ++i) {
      const P p0 = pts[i - 1], p1 = pts[i], p2 = pts[i + 1], p3 = pts[i + 2];
      // Skips pieces that lie wholly above or below this tile. The margin of 60 allows for the
      // width of the road and for a curve that swings past its end points.
      if (std::max(p1.y, p2.y) < tileTop - 60 ||
          std::min(p1.y, p2.y) > tileTop + lm::kTileHeight + 60)
        continue;
      const double len = std::hypot(p2.x - p1.x, p2.y - p1.y);
      // One disc about every 8 map units, close enough to merge into a band. At least 4 steps keep
      // very short pieces covered, and also prevent a division by zero.
      const int steps = std::max(4, static_cast<int>(len / 8));
      for (int k = 0; k < steps; ++k) {
        const double t = static_cast<double>(k) / steps, t2 = t * t, t3 = t2 * t;
        // Catmull-Rom through p1 and p2.
        auto at = [&](double a, double q0, double q1, double q2) {
          // At t = 0 this yields q0 and at t = 1 it yields q1, so the road passes exactly through
          // the slots. The loop stops short of t = 1 because the next piece starts there.
          return 0.5 * ((2 * q0) + (-a + q1) * t + (2 * a - 5 * q0 + 4 * q1 - q2) * t2 +
                        (-a + 3 * q0 - 3 * q1 + q2) * t3);
        };
        const double x = at(p0.x, p1.x, p2.x, p3.x), y = at(p0.y, p1.y, p2.y, p3.y) - tileTop;
        // Discs centred just outside the tile are still painted, because part of them reaches in;
        // without them the road would show notches where two tiles meet.
        if (y < -40 || y > lm::kTileHeight + 40) continue;
        c.circle(b.x + x * sx, b.y + y * sy, pass == 0 ? 34 : 26, pass == 0 ? edge : road);
      }
    }
  }
}

void drawPath(Canvas& c, Box b, int stretch) {
  // One stretch of the level map: grass with a winding road of dots from bottom to top.
  Color top = hueColor(90 + stretch * 23, 0.45, 0.85), bottom = top.darker(0.25);
  c.verticalGradient(b, top, bottom);
  for (int i = 0; i < 40; ++i) {
    // Positions come from a hash of stretch and tree number, not from a random source, so they
    // depend on nothing else. With 40 trees and a step of 100 the numbers of two stretches cannot
    // coincide: stretch 1 uses 100 to 139, stretch 2 starts at 200.
    std::uint32_t h = hashName("tree" + std::to_string(stretch * 100 + i));
    // Dividing by 7 before taking the remainder keeps y from following x, which would line the
    // trees up.
    double x = b.x + h % b.w, y = b.y + (h / 7) % b.h;
    c.circle(x, y, 30 + h % 25, top.darker(0.35).withAlpha(200));
  }
  // After the trees, so that they never cover the road.
  drawRoad(c, b, stretch);
  c.text({b.x, b.y + b.h / 2 - 60, b.w, 120}, "STAGE " + std::to_string(stretch),
         kWhite.withAlpha(140), 0.5, false);
}

void drawBackground(Canvas& c, Box b, const std::string& name) {
  // The remainder limits the hue to 190 to 249, so backgrounds differ by name but remain in the
  // blue range.
  Color top = hueColor(hashName(name) % 60 + 190, 0.45, 0.95);
  c.verticalGradient(b, top, top.darker(0.35));
  for (int i = 0; i < 24; ++i) {
    std::uint32_t h = hashName(name + std::to_string(i));
    c.circle(b.x + h % b.w, b.y + (h / 13) % b.h, 20 + h % 60, kWhite.withAlpha(40));
  }
  if (name == "LOGIN") c.text({b.x, b.y + 40, b.w, 200}, "PICTORIO", kWhite, 0.8);
}

void drawGlyph(Canvas& c, Box b, char digit, const std::string& prefix) {
  Color col = prefix == "completed" ? kGold
              : prefix == "normal"  ? kWhite
              : prefix == "level"   ? Color{90, 90, 110, 255}
                                    : kWhite;
  // An empty prefix marks a plain digit frame and overrides the white chosen above. Of the level
  // prefixes, "lvl" has no colour of its own and falls through to white.
  if (prefix.empty()) col = Color{255, 230, 80, 255};
  c.text(b, std::string(1, digit), col, 1.05, true);
}

// Chooses the art for one frame from its atlas and name and paints it into the box where it was
// packed. The first match returns, so the order of the tests is part of the behaviour: whole-sheet
// rules, then exact patterns, then buttons, then loose substring tests, and last the panel.
void drawFrame(Canvas& c, const std::string& atlas, const FrameSpec& f, Box b) {
  const std::string& n = f.name;
  // The digits after "path" are the stretch number, so "path7" draws stretch 7; a name without a
  // number there makes stoi throw and ends the run.
  if (startsWith(atlas, "texture") && startsWith(n, "path"))
    return drawPath(c, b, std::stoi(n.substr(4)));
  if (atlas == "avathar") return drawAvatar(c, b, n);
  if (atlas == "title") {
    c.roundRect(b, b.h / 3, Color{120, 60, 170, 255});
    c.roundFrame(b, b.h / 3, 5, kGold);
    return c.text(b.inset(8), n, kWhite, 0.8);
  }
  if (isDigitName(n)) return drawGlyph(c, b, n[0], "");
  // Takes "completed3" here, so that the later test for "completed" sees only the plain badge. The
  // prefix without its digit picks the colour.
  if (auto d = prefixedDigit(n)) return drawGlyph(c, b, *d, n.substr(0, n.size() - 1));
  // Two characters must follow "colour", read as a number: "colour07" gives 7 and hue 140. Every
  // third number is paler, which helps to separate neighbouring swatches.
  if (startsWith(n, "colour") && n.size() == 8) {
    int i = std::stoi(n.substr(6));
    c.circle(b.x + b.w / 2.0, b.y + b.h / 2.0, std::min(b.w, b.h) / 2.0 - 2,
             Color{60, 60, 60, 255});
    return c.circle(b.x + b.w / 2.0, b.y + b.h / 2.0, std::min(b.w, b.h) / 2.0 - 7,
                    hueColor(i * 20, i % 3 == 0 ? 0.4 : 0.85, 0.95));
  }
  if (startsWith(n, "card_")) {
    c.roundRect(b, 20, Color{255, 245, 220, 255});
    c.roundFrame(b, 20, 8, kGold.darker(0.2));
    return c.text({b.x, b.y + b.h * 2 / 3, b.w, b.h / 4}, spelt(n.substr(5)), kInk, 0.75, false);
  }
  // Before the button test, so that a tool whose name happens to end like a button state is still
  // drawn as a tool.
  if (startsWith(n, "tools/") || startsWith(n, "color/colourset")) {
    if (n == "tools/tools_frame") return drawPanel(c, b, n);
    return drawTool(c, b, n);
  }
  if (n == "BG" && atlas == "mainmenu") return drawBackground(c, b, n);
  if (n == "menubg" || n == "scoreboardbg" || n == "LOGIN") return drawBackground(c, b, n);
  // Comes before the loose tests below, so a button whose base contains a word such as "arrow" or
  // "count" keeps its button art.
  if (auto bn = buttonName(n)) return drawButton(c, b, *bn);
  if (n == "heartfilled" || n == "heartempty") return drawHeart(c, b, n == "heartfilled");
  if (n == "coin" || n == "Coin") return drawCoin(c, b);
  if (has(n, "trophy") || n == "Trophy") return drawTrophy(c, b);
  if (has(n, "tick")) {
    c.circle(b.x + b.w / 2.0, b.y + b.h / 2.0, b.w / 2.0 - 1, Color{60, 180, 75, 255});
    return c.text(b, "v", kWhite, 0.8, false);
  }
  if (has(n, "arrow") || n == "rewardpointer") {
    bool up = n == "uparrow";
    bool down = n == "downarrow" || n == "rewardpointer";
    Color col = n == "bluearrow" ? Color{60, 120, 230, 255} : Color{240, 140, 40, 255};
    if (up)
      return c.polygon({{b.x + b.w / 2.0, b.y + 0.0},
                        {b.x + b.w + 0.0, b.y + b.h + 0.0},
                        {b.x + 0.0, b.y + b.h + 0.0}},
                       col);
    if (down)
      return c.polygon({{b.x + 0.0, b.y + 0.0},
                        {b.x + b.w + 0.0, b.y + 0.0},
                        {b.x + b.w / 2.0, b.y + b.h + 0.0}},
                       col);
    // Names that are neither up nor down, such as "bluearrow", point to the right.
    return c.polygon(
        {{b.x + 0.0, b.y + 0.0}, {b.x + b.w + 0.0, b.y + b.h / 2.0}, {b.x + 0.0, b.y + b.h + 0.0}},
        col);
  }
  if (n == "lock") {
    // The shackle is a full ring; the body painted next hides its lower part.
    c.ring(b.x + b.w / 2.0, b.y + b.h * 0.35, b.w * 0.3, b.w * 0.1, Color{120, 120, 120, 255});
    return c.roundRect({b.x, b.y + b.h * 2 / 5, b.w, b.h * 3 / 5}, 6, Color{150, 150, 150, 255});
  }
  if (n == "stars") {
    for (int i = 0; i < 5; ++i)
      c.star(b.x + b.w * (i + 0.5) / 5, b.y + b.h / 2.0, b.h * 0.48, b.h * 0.2, 5, kGold);
    return;
  }
  if (has(n, "count") || n == "menunotification") {
    return c.circle(b.x + b.w / 2.0, b.y + b.h / 2.0, std::min(b.w, b.h) / 2.0 - 1,
                    Color{230, 40, 50, 255});
  }
  if (n == "spinner_dp") {
    c.circle(b.x + b.w / 2.0, b.y + b.h / 2.0, b.w / 2.0 - 1, Color{220, 220, 220, 255});
    return c.ring(b.x + b.w / 2.0, b.y + b.h / 2.0, b.w * 0.3, b.w * 0.06,
                  Color{150, 150, 150, 255});
  }
  if (has(n, "defaultp") || n == "waitingpic" || n == "cascadepic")
    return drawPicture(c, b, Color{120, 140, 170, 255});
  if (has(n, "mask")) {
    return c.circle(b.x + b.w / 2.0, b.y + b.h / 2.0, std::min(b.w, b.h) / 2.0 - 1, kWhite);
  }
  if (startsWith(n, "treasure") || n == "freebox" || n == "treasuree") {
    bool open = has(n, "open");
    c.roundRect({b.x + b.w / 10, b.y + b.h * 2 / 5, b.w * 4 / 5, b.h * 3 / 5}, 12,
                Color{150, 90, 40, 255});
    c.rect({b.x + b.w / 10, b.y + b.h * 3 / 5, b.w * 4 / 5, b.h / 12}, kGold);
    // An open chest gets a glow above the box instead of the lid.
    if (open) return c.circle(b.x + b.w / 2.0, b.y + b.h * 0.38, b.w * 0.18, kGold.lighter(0.4));
    return c.roundRect({b.x + b.w / 12, b.y + b.h / 5, b.w * 5 / 6, b.h / 4}, 14,
                       Color{170, 105, 50, 255});
  }
  if (startsWith(n, "icon_")) {
    c.circle(b.x + b.w / 2.0, b.y + b.h / 2.0, b.w / 2.0 - 1, hueColor(hashName(n)));
    // An icon shows the first letter of its name: "icon_chat" shows C.
    return c.text(b, spelt(n.substr(5)).substr(0, 1), kWhite, 0.6);
  }
  if (n == "powerUp" || n == "rewardadshine") {
    return c.star(b.x + b.w / 2.0, b.y + b.h / 2.0, std::min(b.w, b.h) / 2.0,
                  std::min(b.w, b.h) / 5.0, 8, kGold.withAlpha(220));
  }
  if (isCaption(n) || n == "completed" || n == "Incompleted") {
    // These two states get a pill behind the text. The text of "Incompleted" is empty, so it
    // remains a blank grey pill, while true captions stay transparent around their letters.
    if (n == "completed" || n == "Incompleted") {
      c.roundRect(b, b.h / 3,
                  n == "completed" ? Color{60, 180, 75, 255} : Color{170, 170, 185, 255});
    }
    // Two captions use dark ink where the others are white.
    return c.text(b, labelFor(n), n == "chooseusernametxt" || n == "type_here_text" ? kInk : kWhite,
                  0.85);
  }
  drawPanel(c, b, n);
}

}  // namespace

// Turns each entry of the atlas table into a picture and a JSON definition that must agree. The
// order is fixed: sizes have to be complete before packing, and packing before drawing. An
// exception stops the run at that atlas, with the earlier ones already written.
void writeAtlases(const Context& ctx) {
  for (const AtlasSpec& a : kAtlases) {
    std::vector<FrameSpec> frames = parseFrames(a.frames);
    // Catches a frame added to or lost from the list before its change can shift the numbers in
    // the index.
    if (static_cast<int>(frames.size()) != a.frameCount)
      throw std::runtime_error("atlas " + std::string(a.key) +
                               ": frame count differs from the table");
    // Holds pointers into frames, so that vector must not grow or be reordered while the map is in
    // use.
    std::map<std::string, FrameSpec*> byName;
    for (auto& f : frames)
      byName[f.name] = &f;
    for (auto& f : frames)
      defaultSize(std::string(a.key), f, byName);

    // Entry i belongs to frames[i], and pack's positions are read back by the same index, so the
    // two lists must stay parallel.
    std::vector<PackItem> items;
    for (auto& f : frames)
      items.push_back({f.w, f.h});
    if (!pack(items, a.width, a.height)) {
      // The message lists each frame as name=WxH@x,y, which shows what takes up the room when a
      // sheet is too small.
      std::string list;
      for (std::size_t i = 0; i < frames.size(); ++i)
        list += " " + frames[i].name + "=" + std::to_string(frames[i].w) + "x" +
                std::to_string(frames[i].h) + "@" + std::to_string(items[i].x) + "," +
                std::to_string(items[i].y);
      throw std::runtime_error("atlas " + std::string(a.key) +
                               ": frames do not fit the sheet:" + list);
    }

    Canvas canvas(a.width, a.height, ctx.fonts);
    // Sheets of path art only are opaque to the last pixel, so the map's tiles copy unblended.
    const std::string key(a.key);
    // Filled before any frame is drawn, because it covers the whole canvas.
    if (key == "texture1" || key == "texture2" || key == "texture3") {
      const Color ground{40, 90, 40, 255};
      canvas.verticalGradient({0, 0, a.width, a.height}, ground, ground);
    }
    nlohmann::ordered_json sheet, frameList = nlohmann::ordered_json::array();
    nlohmann::ordered_json index = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const FrameSpec& f = frames[i];
      Box b{items[i].x, items[i].y, f.w, f.h};
      drawFrame(canvas, std::string(a.key), f, b);
      nlohmann::ordered_json rec{{"x", b.x}, {"y", b.y}, {"width", b.w}, {"height", b.h}};
      // Written for trimmed frames alone; the offsets place the smaller picture in the middle of
      // its source size.
      if (f.sourceW) {
        rec["sourceX"] = (f.sourceW - f.w) / 2;
        rec["sourceY"] = (f.sourceH - f.h) / 2;
        rec["sourceWidth"] = f.sourceW;
        rec["sourceHeight"] = f.sourceH;
      }
      frameList.push_back(rec);
      // Indices count from 1, so the first frame is 1 and not 0. If a name occurs twice, the later
      // frame wins.
      index[f.name] = i + 1;
    }
    sheet["frames"] = frameList;
    sheet["sheetContentWidth"] = a.width;
    sheet["sheetContentHeight"] = a.height;
    nlohmann::ordered_json def{{"sheet", sheet}, {"frameIndex", index}};

    auto image = ctx.out / (std::string(a.path) + ".png");
    // The table's path may contain folders, which must exist before the picture is saved. The JSON
    // file goes beside it under the same stem.
    std::filesystem::create_directories(image.parent_path());
    ctx.savePng(canvas, image);
    writeText(ctx.out / (std::string(a.path) + ".json"), def.dump(1));
  }
}

}  // namespace assetgen
