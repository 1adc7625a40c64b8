/*
 * Pins down the text rules behind the popups without building any display: how a lives record
 * becomes a ticking countdown, how long names are shortened, and which options a notice carries.
 * The countdown and name tests walk tables of input and expected text, with a scoped trace naming
 * the failing row. The notice test takes options straight from the catalogue and reads single
 * keys.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripts/class/popupText.hpp"

namespace {

using client::popup_text::LivesCountdown;

TEST(LivesCountdown, CountsDownToZeroAndStays) {
  struct Row {
    nlohmann::json record;
    std::vector<std::string> shown;  // the first text, then one per second
  };
  // Bad numbers are repaired field by field: in the last row minutes 2.7 and seconds 75 start at
  // 02:59, the fraction dropped and the seconds capped at 59.
  const std::vector<Row> rows = {
      {{{"minutes", 4}, {"seconds", 2}}, {"04:02", "04:01", "04:00", "03:59"}},
      {{{"minutes", 0}, {"seconds", 1}}, {"00:01", "00:00", "00:00"}},
      {{{"minutes", 10}, {"seconds", 0}}, {"10:00", "09:59"}},
      {{{"minutes", 0}, {"seconds", 0}}, {"00:00", "00:00"}},
      // No poll answered yet, or a record that is not one: the countdown shows 00:00.
      {false, {"00:00", "00:00"}},
      {nullptr, {"00:00"}},
      {{{"minutes", "4"}, {"seconds", -3}}, {"00:00"}},
      {{{"minutes", 2.7}, {"seconds", 75}}, {"02:59", "02:58"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.record.dump());
    auto c = LivesCountdown::fromRecord(row.record);
    std::vector<std::string> shown{c.text()};
    // The length of the expected list sets the number of steps, so a row with one text checks only
    // the starting value.
    while (shown.size() < row.shown.size()) {
      c.step();
      shown.push_back(c.text());
    }
    EXPECT_EQ(shown, row.shown);
  }
}

TEST(NameCutting, CutsAtCharacterBoundaries) {
  using client::popup_text::shortName;
  struct Row {
    std::string name;
    // The limit counts bytes of the name alone; the two dots come on top, so "Alexandri.." has 11
    // bytes under a limit of 9.
    std::size_t bytes;
    std::string shown;
  };
  const std::vector<Row> rows = {
      {"Alexandrina", 9, "Alexandri.."},
      {"Alexandri", 9, "Alexandri"},
      {"", 9, ""},
      // "é" is two bytes: the 9-byte cut falls inside the fifth one and keeps four.
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 9, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.."},
      // A four-byte emoji after seven ASCII letters does not fit in 9 bytes.
      {"Playerz\xF0\x9F\x98\x80!", 9, "Playerz.."},
      // Three-byte CJK characters: three fit in 9 bytes.
      {"\xE7\x8C\xAB\xE7\x8C\xAB\xE7\x8C\xAB\xE7\x8C\xAB", 9,
       "\xE7\x8C\xAB\xE7\x8C\xAB\xE7\x8C\xAB.."},
      {"Bob", 7, "Bob"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(shortName(row.name, row.bytes), row.shown);
  }
  // Broken UTF-8 never comes out broken.
  std::string cut = client::popup_text::cutUtf8("ab\xC3", 9);
  // Three bytes fit the limit of 9, so the lone lead byte has to go for being incomplete, not for
  // length.
  EXPECT_NE(cut.find("ab"), std::string::npos);
  EXPECT_EQ(cut.find('\xC3'), std::string::npos);
}

TEST(NoticeCatalogue, OptionsCarryTheExactTexts) {
  using client::popup_text::Notice;
  using client::popup_text::noticeOptions;
  auto coins = noticeOptions(Notice::NotEnoughCoins);
  EXPECT_EQ(coins["okPopUp"], true);
  EXPECT_EQ(coins["headLinetext"], "");
  EXPECT_EQ(coins["text"], "You don't have enough coins to purchase this item");
  EXPECT_EQ(coins["FontSize_text"], 60);
  EXPECT_EQ(coins["FontSize_head"], 70);
  EXPECT_EQ(coins["msgg"], "not_enough_coins");

  auto update = noticeOptions(Notice::OptionalUpdate);
  EXPECT_EQ(update["text"],
            "There's a new version available for update. \n                 Please update the "
            "game. ");
  EXPECT_EQ(update["headLinetext"], "Update Available!");

  auto lost = noticeOptions(Notice::ConnectionLost);
  // The key must be absent, not empty: the coins notice above does carry it, with an empty string.
  EXPECT_FALSE(lost.contains("headLinetext"));
  EXPECT_EQ(lost["isDisconnected"], true);
  EXPECT_EQ(lost["msgg"], "Disconnected");

  // The name is cut to 7 bytes here, without the two dots that shortName adds.
  auto left = noticeOptions(Notice::InviterLeftParty, std::nullopt, "Alexandrina");
  EXPECT_EQ(left["text"], "Oops, Alexand has left the party!");
  EXPECT_EQ(left["headLinetext"], "Party");

  auto maint = noticeOptions(Notice::Maintenance, "Back at 5");
  EXPECT_EQ(maint["text"], "Back at 5");
  EXPECT_EQ(maint["headLinetext"], "Maintenence");
}

}  // namespace
