#include <gtest/gtest.h>

#include <cstdint>
#include <engine/core/JsonText.hpp>
#include <engine/core/Runtime.hpp>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>

#include "support/TempDir.hpp"
#include "support/TestRuntime.hpp"

namespace {

std::string nested(std::size_t depth, const std::string& inner = "1") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(JsonText, DocumentsOverTheLimitsAreRefusedWithoutRecursion) {
  struct Case {
    std::string text;
    bool taken;
  };
  const Case cases[] = {
      {R"({"a":[1,{"b":"c"}]})", true},
      {nested(64), true},
      {nested(65), false},     // a value inside 65 containers
      {nested(65, ""), true},  // 65 containers, the innermost empty
      {nested(66, ""), false},
      {nested(66), false},
      // Brackets inside strings, escaped quotes included, are not nesting.
      {"{\"k\":\"" + std::string(100, '[') + "\"}", true},
      {"[\"\\\"" + std::string(100, '{') + "\"]", true},
      {"[\"\\\\\"," + nested(70) + "]", false},  // the string ends before the brackets
      // A key as deep as a value.
      {nested(64, "{\"k\":1}"), false},
      {nested(63, "{\"k\":1}"), true},
      {"{\"x\":" + nested(200000) + "}", false},  // would exhaust the stack if copied
      {nested(300000, ""), false},
      {"not json", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto v = engine::parseJson(c.text, "test");
    EXPECT_EQ(v.has_value(), c.taken) << c.text.substr(0, 40);
    if (v) {
      EXPECT_LE(engine::jsonDepth(*v), 65);
    }
  }
  engine::JsonLimits small;
  small.maxBytes = 10;
  EXPECT_FALSE(engine::parseJson(R"({"a":"0123456789"})", "test", small));
  EXPECT_TRUE(engine::parseJson(R"({"a":1})", "test", small));
}

TEST(JsonText, DepthIsCountedWithoutRecursion) {
  EXPECT_EQ(engine::jsonDepth(nlohmann::json(3)), 0);
  EXPECT_EQ(engine::jsonDepth(nlohmann::json::object()), 1);
  EXPECT_EQ(engine::jsonDepth(nlohmann::json{{"a", {{"b", {1, 2}}}}}), 3);
  // A value built deep in memory (as a relay might be) is measured, not walked recursively.
  nlohmann::json deep = 1;
  for (int i = 0; i < 100; ++i)
    deep = nlohmann::json::array({std::move(deep)});
  EXPECT_EQ(engine::jsonDepth(deep), 100);
  EXPECT_FALSE(engine::readableBack(deep));
}

TEST(JsonText, ProvidersFileNestedTooDeepLeavesTheDefaults) {
  testsupport::TempDir dir{"deep-providers"};
  std::ofstream(dir.path() / "providers.json") << nested(200000);
  engine::Runtime rt(testsupport::runtimeOptions(dir.path()));
  EXPECT_FALSE(rt.options().settings.contains("providers"));
}

// The same value and the same number types, all the way down.
bool sameTyped(const nlohmann::json& a, const nlohmann::json& b) {
  if (a.type() != b.type() || a != b) return false;
  if (a.is_object()) {
    for (auto it = a.begin(); it != a.end(); ++it) {
      if (!sameTyped(it.value(), b.at(it.key()))) return false;
    }
  } else if (a.is_array()) {
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!sameTyped(a[i], b[i])) return false;
    }
  }
  return true;
}

std::optional<nlohmann::json> generalParse(const std::string& text) {
  try {
    auto v = nlohmann::json::parse(text, nullptr, false);
    if (v.is_discarded()) return std::nullopt;
    return v;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

// Text refused for its nesting says so once; text the parser refuses before it gets that deep
// is simply not JSON, as many callers expect of plain text.
TEST(JsonText, ALineOnlyWhenTheNestingComesBeforeTheFault) {
  testsupport::TempDir dir{"json-lines"};
  engine::Runtime rt(testsupport::runtimeOptions(dir.path()));
  const struct {
    std::string text;
    bool line;
  } cases[] = {
      {nested(70), true},
      {nested(70, "x"), true},
      {"x" + nested(70), false},
      {"[}" + nested(70), false},
      {"[\"\x01\"," + nested(70) + "]", false},
      {"{\"a\":1]" + nested(70), false},
  };
  for (const auto& c : cases) {
    rt.console().clearLines();
    EXPECT_FALSE(engine::parseJson(c.text, "test"));
    EXPECT_EQ(rt.console().contains("nested deeper than"), c.line) << c.text.substr(0, 20);
  }
}

// Ordinary bodies take a shortcut; whatever the text, the result is the general parser's.
TEST(JsonText, ReadsExactlyWhatTheGeneralParserReads) {
  const std::string cases[] = {
      R"({"uid":"G12345","msg":"a guess of ordinary length","n":42})",
      R"( { "a" : [ 1 , -2 , 0 , -0 , 3.25 , -1e3 , 2E+2 , 5e-1 ] , "b" : { } , "c" : [ ] } )",
      R"({"k":1,"k":2,"k":{"x":null}})",  // a repeated key: the last one
      R"([true,false,null,"",""])",
      "\"\x7F\"",
      "123456789012345678",
      "-123456789012345678",
      "12345678901234567890",  // beyond 18 digits
      "-9223372036854775809",  // below int64
      "18446744073709551616",  // beyond uint64
      "1e400",
      "-1e400",
      "1e-400",
      "4.9e-324",
      "0.1",
      "1.7976931348623157e308",
      R"({"a":"caf\u00e9","b":"\"","c":"\\"})",  // escapes
      "{\"a\":\"caf\xC3\xA9\"}",
      "{\"a\":\"\xFF\"}",
      "\xEF\xBB\xBF{}",         // non-ASCII, BOM
      "{\"a\":\"tab\there\"}",  // a control character inside a string
      "01",
      "-",
      "1.",
      ".5",
      "1e",
      "+1",
      "--1",
      "1.e5",
      "0x10",
      "Infinity",
      "NaN",
      "tru",
      "truex",
      "nul",
      "[1,]",
      "{\"a\":1,}",
      "{,}",
      "[,1]",
      "{\"a\"}",
      "{\"a\" 1}",
      "{1:2}",
      "[1 2]",
      "[",
      "]",
      "{",
      "\"open",
      "",
      " ",
      "1 2",
      "[]x",
      "{}{}",
      "\"a\"\"b\"",
      nested(32),
      nested(33),
      nested(64),
      nested(33, "{\"k\":[1,2]}"),
      // Refused in one pass, before anything is built.
      "[}",
      "{]",
      "[1,{\"a\":2]}",
      "[1]]",
      "}",
      "\x01",
      std::string("[0\0]", 4),
      std::string("0\0]", 3),  // the parser ends the text at a NUL
      std::string("\0", 1),
      "[\"a\x01\"]",
      "[\"a\\\"]",  // the escape takes the closing quote
      "[\"a\\",
      "\xEF{}",
      "\xEF\xBB{}",
      "{}\xEF\xBB\xBF",
      "[x]",
      "[1]/",
      "#",
      ",",
      ":",
      nested(40, "1]"),
  };
  for (const auto& text : cases) {
    const auto ours = engine::parseJson(text, "test");
    const auto theirs = generalParse(text);
    ASSERT_EQ(ours.has_value(), theirs.has_value()) << text.substr(0, 60);
    if (ours) {
      EXPECT_TRUE(sameTyped(*ours, *theirs)) << text.substr(0, 60);
    }
  }
  // Short texts of the grammar's characters in random order: accepted or refused alike.
  const std::string alphabet = "{}[]\",:0123-.eE+ tfnrulsa\\\x7F\xC3\t";
  std::mt19937 random(20261228);
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    const auto length = random() % 10;
    for (std::uint32_t j = 0; j < length; ++j)
      text.push_back(alphabet[random() % alphabet.size()]);
    const auto ours = engine::parseJson(text, "test");
    const auto theirs = generalParse(text);
    ASSERT_EQ(ours.has_value(), theirs.has_value()) << text;
    if (ours) {
      ASSERT_TRUE(sameTyped(*ours, *theirs)) << text;
    }
  }
  // Whole documents of every kind of value, numbers of every form, repeated keys.
  const char* const numbers[] = {"0",
                                 "-0",
                                 "7",
                                 "-7",
                                 "0.5",
                                 "-0.0",
                                 "1e3",
                                 "1E-3",
                                 "2.5e+2",
                                 "123456789012345678",
                                 "-1e-7",
                                 "6.02e23",
                                 "3.14159265358979323846"};
  std::function<std::string(int)> document = [&](int depth) -> std::string {
    switch (random() % (depth < 4 ? 7 : 4)) {
      case 0:
        return numbers[random() % std::size(numbers)];
      case 1:
        return random() % 2 ? "true" : (random() % 2 ? "false" : "null");
      case 2:
      case 3:
        return "\"" + std::string(random() % 20, static_cast<char>('a' + random() % 26)) + "\"";
      case 4:
      case 5: {
        std::string out = "{";
        const auto n = random() % 4;
        for (std::uint32_t i = 0; i < n; ++i)
          out += (i ? ", \"" : "\"") + std::string(1, static_cast<char>('a' + random() % 3)) +
                 "\" : " + document(depth + 1);
        return out + "}";
      }
      default: {
        std::string out = "[ ";
        const auto n = random() % 4;
        for (std::uint32_t i = 0; i < n; ++i)
          out += (i ? "," : "") + document(depth + 1);
        return out + "]";
      }
    }
  };
  for (int i = 0; i < 3000; ++i) {
    const std::string text = document(0);
    const auto ours = engine::parseJson(text, "test");
    const auto theirs = generalParse(text);
    ASSERT_TRUE(ours && theirs) << text;
    ASSERT_TRUE(sameTyped(*ours, *theirs)) << text;
  }
}

}  // namespace
