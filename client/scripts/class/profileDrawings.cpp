// The profile's stats grid and the strip of saved drawings with their share buttons.
#include <engine/core/Console.hpp>
#include <engine/core/Runtime.hpp>
#include <engine/display/Display.hpp>
#include <engine/input/TextField.hpp>
#include <engine/plugins/providers/ShareSheet.hpp>
#include <fstream>

#include "libs/custom_libs/AudioManager.hpp"
#include "libs/others/JsonFields.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/profileClass.hpp"

namespace client {

using nlohmann::json;
namespace ed = engine::display;

namespace {

// Fills the two lower sections of the profile page: a grid of six counts from the player's stats,
// and a sideways strip of drawings read from the documents folder. Both create methods need the
// frames made by createScrollView and start with newSection, which clears what stood there, so
// they can be repeated. drawingSet decides which numbered files are shown, and each tile's button
// leads to share, which opens the share sheet and reports to the server once it closes.
constexpr ed::Color kLabel{0.35, 0.35, 0.45, 1};
constexpr ed::Color kValue{0.95, 0.45, 0.1, 1};
constexpr ed::Color kGrey{0.5, 0.5, 0.5, 1};

struct Cell {
  const char* label;
  const char* field;
};
constexpr Cell kCells[6] = {
    {"Games Played", "gamesCount"},  {"Games Won", "gamewonCount"},
    {"Words Guessed", "guessCount"}, {"Drawings drawn", "drawCount"},
    {"Friends", "friendsCount"},     {"Appreciations", "appreciationsCount"},
};

// A count as the record holds it; a missing or unreadable one shows as 0.
std::string countText(const json& stats, const char* field) {
  if (auto n = fields::whole(stats, field)) return std::to_string(*n);
  // Reached when the field doesn't read as a whole number; the cast cuts the fraction, so 12.9
  // shows as 12.
  if (auto d = fields::number(stats, field)) return std::to_string(static_cast<long long>(*d));
  return "0";
}

std::filesystem::path documentsFile(const std::string& name) {
  return ed::current().pathFor(name, ed::BaseDir::Documents);
}

bool readable(const std::string& name) {
  // Tests by opening, so a file that exists but can't be read counts as missing.
  std::ifstream in(documentsFile(name), std::ios::binary);
  return static_cast<bool>(in);
}

std::string shareLink() {
  const json& settings = engine::Runtime::current().options().settings;
  if (auto link = fields::text(settings, profileClass::kShareLinkSetting)) return *link;
  return profileClass::kDefaultShareLink;
}

}  // namespace

// ---- stats

void profileClass::createStats() {
  // The frame gives the grid its place and size, so nothing is drawn before createScrollView has
  // run.
  if (!live() || !_mainScrollGroup || !sectionBg[kStats]) return;
  // 1.
  auto g = newSection(kStats);
  g->setName("statsSection");
  // 2.
  auto* p = menu::profile();
  // No profile gives an empty object, and the six counts then show as 0.
  const json stats = p ? p->getStats() : json::object();
  // 3.
  auto& bg = sectionBg[kStats];
  const double cellW = bg->contentWidth() / 3, rowH = bg->contentHeight() / 2;
  const double left = bg->x() - bg->contentWidth() / 2, top = bg->y() - bg->contentHeight() / 2;
  for (int i = 0; i < 6; ++i) {
    // Fills row by row: i = 4 is row 1, column 1, so its centre is 1.5 cells from the left and 1.5
    // rows from the top.
    const int row = i / 3, column = i % 3;
    const double x = left + cellW * (column + 0.5);
    const double y = top + rowH * (row + 0.5);
    // A long label wraps upwards; its value stays just under it.
    auto label = menu::text(*g, kCells[i].label, 50, x, y + 10, cellW - 16, kLabel);
    // The anchor is the bottom edge, fixed at y + 10, while the value is centred at y + 45.
    label->setAnchor(0.5, 1);
    label->setName(std::string("statLabel_") + kCells[i].field);
    auto value = menu::text(*g, countText(stats, kCells[i].field), 50, x, y + 45, 0, kValue);
    value->setName(std::string("stat_") + kCells[i].field);
  }
}

// ---- saved drawings

profileClass::DrawingSet profileClass::drawingSet(const std::function<bool(int)>& exists) {
  // Tries numbers 0 to 10 and stops at the first gap after 0. Files 0, 1 and 3 give 0 and 1; files
  // 1 and 2 without 0 give 1 and 2 with noFirst set.
  DrawingSet set;
  for (int n = 0; n < static_cast<int>(kDrawingsShown); ++n) {
    if (exists(n)) {
      set.numbers.push_back(n);
    } else if (n > 0) {
      break;
    } else {
      set.noFirst = true;
    }
  }
  return set;
}

void profileClass::createShareDrawings() {
  if (!live() || !_mainScrollGroup || !sectionBg[kDrawings]) return;
  // 1.
  auto section = newSection(kDrawings);
  section->setName("drawingsSection");
  // Comes after newSection, whose group the strip is put in.
  drawingStrip = newStrip(kDrawings, ProfileStrip::Drawings);
  // These point into the section just removed, so they go before new tiles are stored.
  shareButtons.clear();
  noDrawingsText.reset();
  // 2.
  const auto set = drawingSet([](int n) { return readable(drawingFile(n)); });
  auto [fw, fh] = menu::frameSize("profile", "drawingframe");
  // The tile width also sets the gap and the step between tiles, so a zero would pile them up.
  if (fw <= 0) fw = 300, fh = 380;
  const double gap = fw / 8;
  const double y = 15 + fh / 2;
  if (set.noFirst) {
    const double w = drawingStrip->width();
    noDrawingsText = menu::text(drawingStrip->content(), kNoDrawings, 60, w / 2,
                                drawingStrip->height() / 2, w / 2, kGrey);
    noDrawingsText->setName("noDrawings");
    drawingStrip->setHorizontalScrollDisabled(true);
  }
  std::weak_ptr<profileClass> weak = weak_from_this();
  double x = gap + fw / 2;
  for (int n : set.numbers) {
    const std::string file = drawingFile(n);
    auto tile = ed::newGroup(drawingStrip->content());
    tile->setName("drawing_" + std::to_string(n));
    menu::image(*tile, "profile", "drawingframe", x, y);
    auto picture = ed::newImageRect(*tile, file, fw * 0.8, fh * 0.8, ed::BaseDir::Documents);
    // A readable file may still fail to load as an image; the tile then keeps its frame and share
    // button.
    if (picture) {
      picture->setPosition(x, y);
    } else {
      engine::print("profileClass: " + file + " could not be shown");
    }
    // The file name is captured by value, as the press comes long after this loop. The button is
    // centred on the frame's lower edge.
    auto button = menu::ImageButton::make(
        *tile, "profile", "shareup", "sharedown", x, y + fh / 2,
        [] { menu::playSound(AudioManager::ALL_BUTTON); },
        [weak, file] {
          auto self = weak.lock();
          if (!self || !self->live()) return;
          menu::analytics("mainmenu_profile_share");
          self->share(file);
        });
    button->group()->setName("share_" + std::to_string(n));
    // Without this a drag starting on the button would not scroll the strip or the page.
    handDragsOn(*button, drawingStrip);
    shareButtons[file] = button;
    x += fw + gap;
  }
  // x is already one tile further, so x - fw / 2 is the last tile's right edge plus a gap. With fw
  // 300 and two tiles that is 675 + 37.5 = 712.5.
  if (!set.noFirst) fitStrip(*drawingStrip, x - fw / 2);
  // 3. The strip's touch area is in from newStrip.
}

void profileClass::share(const std::string& file) {
  // 2. Suspending while the sheet is up keeps the link.
  if (auto* p = menu::profile()) p->setFaceNGmailIsLive(true);
  // 3.
  auto& sheet = engine::Runtime::current().service<engine::providers::ShareSheet>();
  // The callback captures nothing of the screen, so it works the same if the profile has closed
  // meanwhile.
  sheet.showSocialPopup("facebook", kShareMessage, documentsFile(file).string(), {shareLink()}, [] {
    // 4. Shared or cancelled alike.
    if (auto field = engine::input::TextField::focused()) field->blur();
    // Looked up again rather than kept from before the sheet, then the flag set above is taken
    // back.
    if (auto* p = menu::profile()) p->setFaceNGmailIsLive(false);
    MenuRun::current().link().request(kShareRoute, json::object(), [](const json&) {
      // 5. The reply's content is not read.
      if (auto map = find<BackGroundScreen>()) map->updateLevel();
    });
  });
}

}  // namespace client
