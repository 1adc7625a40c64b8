#include <gtest/gtest.h>

#include <engine/core/JsonText.hpp>
#include <engine/core/Runtime.hpp>
#include <fstream>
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

}  // namespace
