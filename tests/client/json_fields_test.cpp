/*
 * Pins down how the client::fields readers turn loose JSON values into numbers, whole numbers,
 * texts, flags, ports and ids. A value of the wrong kind gives an empty optional, not an exception
 * or a forced conversion. The same readers also take an object and a key, and then a missing field
 * counts as empty too.
 */
#include <gtest/gtest.h>

#include "libs/others/JsonFields.hpp"

namespace {

using nlohmann::json;
namespace fields = client::fields;

// Spaces around the digits are allowed, but the rest of the text must be one finite number: 12abc
// has a tail, and 1e999 is too large for a double.
TEST(JsonFields, NumbersComeFromNumbersOrFromNumericTextAlone) {
  struct Row {
    json in;
    std::optional<double> out;
  };
  const Row rows[] = {
      {7, 7},
      {-2.5, -2.5},
      {"12", 12},
      {" 12 ", 12},
      {"1.5e3", 1500},
      {"-0.25", -0.25},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"12abc", std::nullopt},
      {"abc", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"1e999", std::nullopt},
      {true, std::nullopt},
      {nullptr, std::nullopt},
      {json::array({1}), std::nullopt},
      {json::object(), std::nullopt},
  };
  for (const auto& r : rows)
    EXPECT_EQ(fields::number(r.in), r.out) << r.in.dump();
}

TEST(JsonFields, WholeNumbersTextsAndFlagsTakeOnlyTheirKind) {
  EXPECT_EQ(fields::whole(json(42)), 42);
  EXPECT_EQ(fields::whole(json("42")), 42);
  EXPECT_EQ(fields::whole(json(4.0)), 4);
  EXPECT_EQ(fields::whole(json(4.5)), std::nullopt);
  // The largest unsigned 64-bit value is refused, not wrapped to a negative number.
  EXPECT_EQ(fields::whole(json(18446744073709551615ULL)), std::nullopt);
  EXPECT_EQ(fields::text(json("a")), "a");
  EXPECT_EQ(fields::text(json(1)), std::nullopt);
  EXPECT_EQ(fields::flag(json(false)), false);
  EXPECT_EQ(fields::flag(json("true")), std::nullopt);
  EXPECT_EQ(fields::flag(json(1)), std::nullopt);
}

// The limits are tried on both sides: 1 and 65535 pass, 0 and 65536 do not.
TEST(JsonFields, PortsAreWholeNumbersFromOneTo65535) {
  struct Row {
    const char* in;
    std::optional<int> out;
  };
  for (const Row& r : {Row{"700", 700}, Row{" 3014 ", 3014}, Row{"1", 1}, Row{"65535", 65535},
                       Row{"0", std::nullopt}, Row{"65536", std::nullopt}, Row{"-80", std::nullopt},
                       Row{"80.5", std::nullopt}, Row{"80x", std::nullopt}, Row{"", std::nullopt},
                       Row{"99999999999999999999", std::nullopt}})
    EXPECT_EQ(fields::port(r.in), r.out) << r.in;
}

// 12.0 reads as 12 without a fraction, and the largest unsigned value keeps all its digits, which
// a detour through double would round.
TEST(JsonFields, IdsReadAsTextFromTextOrNumbers) {
  struct Row {
    json in;
    std::optional<std::string> out;
  };
  for (const Row& r :
       {Row{"P12", "P12"}, Row{12, "12"}, Row{12.0, "12"}, Row{-3, "-3"}, Row{1.5, "1.5"},
        Row{18446744073709551615ULL, "18446744073709551615"}, Row{true, std::nullopt},
        Row{nullptr, std::nullopt}, Row{json::array(), std::nullopt}})
    EXPECT_EQ(fields::idText(r.in), r.out) << r.in.dump();
}

TEST(JsonFields, FieldsOfAnythingButAnObjectAreAbsent) {
  const json body = {{"n", "3"}, {"s", "x"}, {"b", true}, {"z", nullptr}};
  EXPECT_EQ(fields::number(body, "n"), 3);
  EXPECT_EQ(fields::whole(body, "n"), 3);
  EXPECT_EQ(fields::text(body, "s"), "x");
  EXPECT_EQ(fields::flag(body, "b"), true);
  EXPECT_EQ(fields::number(body, "missing"), std::nullopt);
  EXPECT_EQ(fields::text(body, "z"), std::nullopt);
  EXPECT_NE(fields::field(body, "z"), nullptr);  // present, though null
  // An array that holds the text n is still no object with a key n.
  for (const json& notObject : {json(nullptr), json("n"), json::array({"n"}), json(3)}) {
    EXPECT_EQ(fields::field(notObject, "n"), nullptr);
    EXPECT_EQ(fields::number(notObject, "n"), std::nullopt);
  }
}

}  // namespace
