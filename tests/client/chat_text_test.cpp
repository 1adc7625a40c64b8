// Chat text wrapping, the held text of a message field and the bubble heights.
#include <gtest/gtest.h>

#include <string>

#include "scripts/class/chatText.hpp"

namespace {

using client::chat_text::bubbleHeight;
using client::chat_text::HeldText;
using client::chat_text::textWrap;

std::string wrap(const std::string& s) {
  return textWrap(s).value();
}

std::vector<std::size_t> lineBytes(const std::string& s) {
  std::vector<std::size_t> out;
  std::size_t start = 0;
  for (;;) {
    auto nl = s.find('\n', start);
    out.push_back((nl == std::string::npos ? s.size() : nl) - start);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

TEST(TextWrap, Table) {
  const std::string word40(40, 'w');
  struct Row {
    std::string in;
    std::string out;
  } rows[] = {
      {"one two three four five six seven eight nine ten eleven twelve",
       "one two three four five six\nseven eight nine ten eleven\ntwelve"},
      {"  hi  there  ", "hi  there"},
      {"hi " + word40 + " end", "hi\n" + word40 + "\nend"},
      {std::string(30, 'x'), std::string(30, 'x')},
      {std::string(45, 'x'), std::string(30, 'x') + "\n" + std::string(15, 'x')},
      {"a\tb", "a\tb"},
      {"\t\n hello \r\n", "hello"},
      {"", ""},
      // Without a blank a long text is cut, tabs or not.
      {std::string(20, 'a') + "\t\t" + std::string(20, 'b'),
       std::string(20, 'a') + "\t\t" + std::string(8, 'b') + "\n" + std::string(12, 'b')},
      // A white-space run before a word that overflows becomes one line break.
      {std::string(20, 'a') + " \t " + std::string(20, 'b'),
       std::string(20, 'a') + "\n" + std::string(20, 'b')},
  };
  for (const auto& r : rows)
    EXPECT_EQ(wrap(r.in), r.out) << r.in;
  EXPECT_FALSE(textWrap(std::nullopt).has_value());
}

TEST(TextWrap, LongTextWithoutBlankKeepsTwoHundredBytes) {
  std::string in;
  for (int i = 0; i < 250; ++i)
    in += static_cast<char>('a' + i % 26);
  std::string out = wrap(in);
  EXPECT_EQ(lineBytes(out), (std::vector<std::size_t>{30, 30, 30, 30, 30, 30, 20}));
  std::string joined;
  for (char c : out)
    if (c != '\n') joined += c;
  EXPECT_EQ(joined, in.substr(0, 200));
}

TEST(TextWrap, MultiByteTextIsCutAtCharacterBoundaries) {
  // "é" is two bytes: 16 of them make 32 bytes; a piece of 30 bytes holds 15 whole ones.
  std::string e16;
  for (int i = 0; i < 16; ++i)
    e16 += "\xC3\xA9";
  EXPECT_EQ(lineBytes(wrap(e16)), (std::vector<std::size_t>{30, 2}));
  // "€" is three bytes: 11 of them (33 bytes) split 30 + 3; "x€€..." would split mid-sign.
  std::string x = "x";
  for (int i = 0; i < 11; ++i)
    x += "\xE2\x82\xAC";
  auto lines = lineBytes(wrap(x));
  EXPECT_EQ(lines, (std::vector<std::size_t>{28, 6}));
  // 70 three-byte signs (210 bytes): the kept 200 bytes end on a boundary (198 bytes).
  std::string many;
  for (int i = 0; i < 70; ++i)
    many += "\xE2\x82\xAC";
  std::size_t total = 0;
  for (auto n : lineBytes(wrap(many))) {
    EXPECT_EQ(n % 3, 0u);
    EXPECT_LE(n, 30u);
    total += n;
  }
  EXPECT_EQ(total, 198u);
}

TEST(TextWrap, IndentsStartLines) {
  EXPECT_EQ(textWrap(std::string("one two three four five six seven eight nine"), 30, "> ", "* "),
            "* one two three four five six\n> seven eight nine");
}

TEST(BubbleHeight, Bands) {
  struct Row {
    double measured, h;
  } rows[] = {{65, 95}, {250, 280}, {251, 261}, {499, 509}, {500, 530}, {501, 481}, {700, 680}};
  for (const auto& r : rows)
    EXPECT_DOUBLE_EQ(bubbleHeight(r.measured), r.h) << r.measured;
}

TEST(HeldText, EditsSendsAndPlaceholder) {
  HeldText held(" ");
  EXPECT_TRUE(held.placeholderVisible());
  EXPECT_FALSE(held.held().has_value());
  EXPECT_FALSE(held.toSend().has_value());

  // A single blank shows the placeholder; deleting down to nothing does not.
  EXPECT_FALSE(held.edit(" "));
  EXPECT_TRUE(held.placeholderVisible());
  EXPECT_FALSE(held.edit(" h"));
  EXPECT_FALSE(held.placeholderVisible());
  EXPECT_FALSE(held.edit(""));
  EXPECT_FALSE(held.placeholderVisible());

  EXPECT_FALSE(held.edit("  hello \t"));
  EXPECT_EQ(held.toSend(), "hello");
  held.sent();
  EXPECT_EQ(held.held(), " ");
  EXPECT_TRUE(held.placeholderVisible());
  EXPECT_FALSE(held.toSend().has_value());  // only blanks: nothing to send

  held.clear();
  EXPECT_EQ(held.held(), "");

  HeldText party("");
  party.edit("x");
  party.sent();
  EXPECT_EQ(party.held(), "");
}

TEST(HeldText, OverTheLimitEveryEditIsUndone) {
  HeldText held(" ");
  const std::string full(200, 'a');
  EXPECT_FALSE(held.edit(std::string(199, 'a')));
  EXPECT_FALSE(held.edit(full));  // the held text had 199 bytes: accepted
  // Typing or deleting now gives the field back its held text.
  EXPECT_EQ(held.edit(full + "b"), full);
  EXPECT_EQ(held.edit(std::string(199, 'a')), full);
  EXPECT_EQ(held.held(), full);
  EXPECT_EQ(held.toSend(), full);  // sending still works
  held.sent();
  EXPECT_FALSE(held.edit("x"));
}

}  // namespace
