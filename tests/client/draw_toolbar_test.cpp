// The drawer's toolbar on a canvas hosted alone: gating, tool presses, swatches, the eraser popup,
// the size indicator, clear and undo, and the score button.
#include "draw_fixture.hpp"
#include "scripts/class/drawToolbar.hpp"

namespace {

using draw_test::DrawTest;
using nlohmann::json;
namespace display = engine::display;

// Owning all of these leaves no tool locked and no colour pack under a sleeve; the gating tests
// pass a shorter list.
const std::vector<std::string> kAll = {"D1", "D2", "D3", "D4", "D5", "D6", "D7", "D8",
                                       "D9", "DA", "DB", "DC", "DD", "DE", "DF", "DG"};

// Puts a toolbar on the fixture's canvas with the same sender and dispatch, so a press can be
// checked in three places: the message on the wire, the state of the canvas and the turn's list.
class Toolbar : public DrawTest {
 protected:
  using DrawTest::DrawTest;
  // Every test calls owns first, so that ownership is settled when the toolbar is created. The
  // second events.clear drops whatever building records, which lets tests count events from the
  // first press on.
  void build(bool drawer = true, bool ios = false) {
    events.clear();
    // Both groups join the host after the canvas did, so the controls lie above it and take a tap
    // before it can begin a stroke.
    group = display::newGroup(host);
    subMain = display::newGroup(host);
    client::drawToolbar::Params p;
    p.group = group;
    p.subMainGroup = subMain;
    p.canvas = canvas;
    p.sender = sender;
    // The toolbar's own items reach the turn's list through this callback; without it
    // dispatch.size() would stay empty.
    p.draw = [this](const json& item) { dispatch.draw(item); };
    p.openScoreBoard = [this] { ++scoreBoards; };
    p.isDrawer = drawer;
    p.isIOS = ios;
    bar = client::drawToolbar::create(p);
    events.clear();
  }
  // Gives false for a control that does not exist. Tests of locked controls ignore the result and
  // check for side effects instead.
  bool press(const std::shared_ptr<display::DisplayObject>& o) { return o && driver.tap(*o); }
  std::shared_ptr<display::Group> group, subMain;
  std::shared_ptr<client::drawToolbar> bar;
  int scoreBoards = 0;
};

TEST_F(Toolbar, NothingOwnedShowsEveryControlLockedAndNoneResponds) {
  owns({});
  build();
  // Ten tools, plus the sleeves of packs 2 and 3 (pack 1 gets none).
  EXPECT_EQ(bar->locks().size(), 12u);
  EXPECT_EQ(bar->sleeves().size(), 2u);
  for (const auto& t : client::drawToolbar::tools()) {
    auto b = bar->toolButton(t.id);
    ASSERT_TRUE(b);
    // The exact tint is left open; the button just must not be plain white.
    EXPECT_NE(b->fillColor(), (display::Color{1, 1, 1, 1})) << t.id;
    EXPECT_FALSE(b->hasTouchListeners()) << t.id;
    press(b);
  }
  for (int pack = 1; pack <= 3; ++pack)
    for (int c = 1; c <= 6; ++c)
      EXPECT_FALSE(bar->swatch(pack, c)->hasTouchListeners());
  // Clear and undo lie over the canvas: a tap on them neither acts nor begins a stroke.
  press(bar->clearButton());
  press(bar->undoButton());
  EXPECT_TRUE(sender->sent.empty());
  EXPECT_TRUE(strokes().empty());
  EXPECT_TRUE(events.empty());
  // The optional itself is empty: a list comes into being with the first recorded item, so this
  // also rules out an item that was recorded but not applied.
  EXPECT_FALSE(dispatch.size());
  // The pencil is marked and still draws in dark grey.
  EXPECT_TRUE(bar->toolSelected("D2")->isVisible());
  touch("began", 0, 0);
  touch("ended", 0, 0);
  // One message for each phase. Own points go to the sender but not into the turn's list.
  EXPECT_EQ(sender->sent.size(), 2u);
  EXPECT_EQ(strokes()[0]->child(0)->fillColor(), (display::Color{0.152, 0.152, 0.16, 1}));
}

TEST_F(Toolbar, ToolPressSendsItsMessageMarksItAndShowsTheSize) {
  owns(kAll);
  build();
  struct Case {
    const char* id;
    const char* event;
    double radius;  // shown by the size indicator's dot: half of getSize
  };
  // The dot's radius is half the size, so 21.25 for D4 means a size of 42.5. The canvas starts on
  // D2, which is not among the cases, so each press is a real change of tool.
  const Case cases[] = {{"D1", "gameScene_pen", 5},
                        {"D4", "gameScene_crayons", 21.25},
                        {"D7", "gameScene_paintroller", 100},
                        {"D8", "gameScene_highlighter", 12.5},
                        {"D3", "gameScene_brush", 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    sender->sent.clear();
    events.clear();
    ASSERT_TRUE(press(bar->toolButton(c.id)));
    ASSERT_EQ(sender->sent.size(), 1u);
    EXPECT_EQ(sender->sent[0], (json{{"bh", c.id}}));  // no mySelf on the wire
    EXPECT_EQ(canvas->getcurrentBrush(), c.id);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, c.event);
    // Goes over all tools, not just the pressed one, to prove that the mark of the tool before was
    // taken away.
    for (const auto& t : client::drawToolbar::tools())
      EXPECT_EQ(bar->toolSelected(t.id)->isVisible(), t.id == c.id) << t.id;
    auto indicator = bar->sizeChooserGroup();
    ASSERT_TRUE(indicator);
    // The dot is the last child of the indicator. The check of its kind must stay ahead of the
    // static_cast below, which would be undefined for another shape.
    const auto& dot = *indicator->child(indicator->numChildren() - 1);
    ASSERT_EQ(dot.kind(), display::Kind::Circle);
    EXPECT_DOUBLE_EQ(static_cast<const display::Circle&>(dot).radius(), c.radius);
  }
  // The indicator fades out over two seconds; the fill shows none.
  auto shown = bar->sizeChooserGroup();
  // 100 ms past the end of the fade, so alpha has reached its final value.
  driver.advance(2100);
  EXPECT_DOUBLE_EQ(shown->alpha(), 0);
  ASSERT_TRUE(press(bar->toolButton("D9")));
  // The faded group is still held, so a null check would not do; the same pointer shows that the
  // fill built no new indicator.
  EXPECT_EQ(bar->sizeChooserGroup(), shown);
  EXPECT_EQ(sender->sent.back(), (json{{"bh", "D9"}}));
  // Every own toolbar item is in the turn's list, as its whole table.
  EXPECT_EQ(dispatch.size(), 6u);
  EXPECT_EQ(dispatch._drawTable()->back(), (json{{"data", {{"bh", "D9"}, {"mySelf", true}}}}));
}

TEST_F(Toolbar, EraserPopupSendsTheSmallestSizeAtOnceAndAToolClosesIt) {
  owns(kAll);
  build();
  ASSERT_TRUE(press(bar->toolButton("DB")));
  ASSERT_TRUE(bar->eraserGroup());
  EXPECT_TRUE(bar->toolSelected("DB")->isVisible());
  ASSERT_EQ(sender->sent.size(), 1u);
  EXPECT_EQ(sender->sent[0], (json{{"ac", "DB"}, {"useFreeExtend", false}, {"c", 3}}));
  EXPECT_TRUE(canvas->getErazer());
  // Index 3 is the narrowest eraser: 70, against 85 for index 2 and 200 for index 1.
  EXPECT_DOUBLE_EQ(canvas->strokeWidth(), 70);
  auto buttons = bar->eraserSizeButtons();
  ASSERT_EQ(buttons.size(), 3u);
  // The vector counts from 0 and the message from 1, so buttons[2] is the size sent as c = 3.
  EXPECT_DOUBLE_EQ(bar->eraserMarker()->x(), buttons[2]->x());
  ASSERT_TRUE(press(buttons[0]));
  EXPECT_EQ(sender->sent.back(), (json{{"ac", "DB"}, {"useFreeExtend", false}, {"c", 1}}));
  EXPECT_DOUBLE_EQ(bar->eraserMarker()->x(), buttons[0]->x());
  EXPECT_DOUBLE_EQ(canvas->strokeWidth(), 200);
  // Colour taps while the eraser is on do nothing at all.
  const auto before = sender->sent.size();
  events.clear();
  // The result is not asserted, because this tap is meant to have no effect.
  press(bar->swatch(1, 2));
  EXPECT_EQ(sender->sent.size(), before);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(bar->swatchMarker());
  // A tool closes the popup and ends the eraser.
  ASSERT_TRUE(press(bar->toolButton("D5")));
  EXPECT_FALSE(bar->eraserGroup());
  EXPECT_FALSE(canvas->getErazer());
  // The width returns to that of D5 and does not keep the 200 of the eraser.
  EXPECT_DOUBLE_EQ(canvas->strokeWidth(), 100);
}

TEST_F(Toolbar, SwatchesSendTheirPackAndIndexAndMoveTheMarker) {
  owns(kAll);
  build();
  EXPECT_FALSE(bar->swatchMarker());
  EXPECT_TRUE(bar->sleeves().empty());
  struct Case {
    int pack, c;
    const char* bh;
    const char* event;
  };
  // Event numbers run on through the packs, as (pack - 1) * 6 + c with two digits: pack 2, colour
  // 4 gives 6 + 4 = 10, and pack 3, colour 6 gives 18.
  const Case cases[] = {{1, 1, "DC", "gameScene_colour01"},
                        {2, 4, "DD", "gameScene_colour10"},
                        {3, 6, "DE", "gameScene_colour18"}};
  for (const auto& c : cases) {
    events.clear();
    auto s = bar->swatch(c.pack, c.c);
    ASSERT_TRUE(press(s));
    EXPECT_EQ(sender->sent.back(), (json{{"bh", c.bh}, {"c", c.c}}));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, c.event);
    ASSERT_TRUE(bar->swatchMarker());
    // One marker serves all three packs, so it has to follow in y as well as in x.
    EXPECT_DOUBLE_EQ(bar->swatchMarker()->x(), s->x());
    EXPECT_DOUBLE_EQ(bar->swatchMarker()->y(), s->y());
  }
  EXPECT_EQ(canvas->paintColor(), (client::drawClass::RGBA{0, 0.047, 0.972, 1}));
}

TEST_F(Toolbar, LockedColourPacksGetASleeveAndOwnedOnesStayOpen) {
  // DD, the id of pack 2, is the one pack left out, so the single sleeve must lie on the second
  // row.
  owns({"D1", "D2", "DC", "DE"});
  build();
  ASSERT_EQ(bar->sleeves().size(), 1u);
  EXPECT_DOUBLE_EQ(bar->sleeves()[0]->y(), bar->swatch(2, 1)->y());
  EXPECT_DOUBLE_EQ(bar->sleeves()[0]->width(), 0.65 * display().contentWidth());
  EXPECT_TRUE(bar->swatch(3, 1)->hasTouchListeners());
  EXPECT_FALSE(bar->swatch(2, 1)->hasTouchListeners());
  // The sleeve lies above every swatch of its row.
  EXPECT_GT(group->indexOf(*bar->sleeves()[0]), group->indexOf(*bar->swatch(2, 6)));
  EXPECT_TRUE(bar->toolButton("D1")->hasTouchListeners());
  EXPECT_FALSE(bar->toolButton("D4")->hasTouchListeners());
}

TEST_F(Toolbar, ClearAndUndoSendActionsThatCarryUseFreeExtend) {
  owns(kAll);
  build();
  // Two dots, so that one is left after the undo and the clear still has something to remove.
  for (double y : {0, 50}) {
    touch("began", 0, y);
    touch("ended", 0, y);
  }
  sender->sent.clear();
  ASSERT_TRUE(press(bar->undoButton()));
  EXPECT_EQ(sender->sent.back(), (json{{"ac", "DF"}, {"useFreeExtend", false}}));
  EXPECT_EQ(strokes().size(), 1u);
  ASSERT_TRUE(press(bar->clearButton()));
  EXPECT_EQ(sender->sent.back(), (json{{"ac", "DG"}, {"useFreeExtend", false}}));
  EXPECT_TRUE(strokes().empty());
  EXPECT_EQ(events.back().first, "gameScene_ClearAllDraw");
  // The extend button goes through the same sender; it is recorded and changes nothing.
  bar->sender().send(json{{"ac", "ET"}, {"useFreeExtend", true}},
                     client::drawItemSender::Kind::Action);
  EXPECT_EQ(sender->sent.back(), (json{{"ac", "ET"}, {"useFreeExtend", true}}));
  // Undo, clear and extend. The dots drawn above are own points and are not counted.
  EXPECT_EQ(dispatch.size(), 3u);
  EXPECT_EQ(bar->_buttonsWhichComesAboveDrawScreen().size(), 3u);  // clear, undo, score
}

TEST_F(Toolbar, GuessersGetOnlyTheScoreButton) {
  owns(kAll);
  build(false);
  EXPECT_FALSE(bar->toolButton("D1"));
  EXPECT_FALSE(bar->clearButton());
  ASSERT_TRUE(bar->scoreButton());
  ASSERT_TRUE(press(bar->scoreButton()));
  // The score board opens through the callback alone; nothing goes to the other players, as the
  // empty sent list shows.
  EXPECT_EQ(scoreBoards, 1);
  EXPECT_EQ(events.back().first, "gameScene_scoreboardButton");
  EXPECT_TRUE(sender->sent.empty());
}

// An iPhone-shaped screen: 540 x 1200 pixels give a content height above 2000.
engine::RuntimeOptions tallScreen() {
  auto o = engine::test::Driver::defaultOptions();
  o.screenWidth = 540;
  o.screenHeight = 1200;
  return o;
}

// The iOS flag is needed twice: here for the canvas, which the base constructor makes, and again
// in build for the toolbar.
class TallIosToolbar : public Toolbar {
 protected:
  TallIosToolbar() : Toolbar(tallScreen(), true) {}
};

TEST_F(TallIosToolbar, CanvasStartsLowerAndTheToolsStandOnABlackBar) {
  ASSERT_GE(display().contentHeight(), 2000);
  // The canvas starts at 350 in place of the 222 that the fixture passes. The fixture's touch
  // still counts from 222, so its points do not fit this canvas.
  EXPECT_DOUBLE_EQ(canvas->container()->y(), 350);
  owns(kAll);
  build(true, true);
  auto strip = driver.findByName("bottomBar");
  ASSERT_TRUE(strip);
  EXPECT_EQ(strip->fillColor(), (display::Color{0, 0, 0, 1}));
  // The bottom row stands above the bar.
  EXPECT_LT(bar->toolButton("D1")->contentBounds().yMax, strip->contentBounds().yMin + 1);
}

}  // namespace
