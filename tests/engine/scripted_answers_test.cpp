// Scripted answers of the provider stand-ins: parsing, one-shot answers first, and delivery on
// the loop as each outcome says.
#include <gtest/gtest.h>

#include <engine/plugins/providers/ScriptedAnswers.hpp>
#include <fstream>
#include <testing/Driver.hpp>

namespace {

using engine::providers::Answer;
using engine::providers::ProviderScript;
using engine::providers::ScriptedProvider;
using nlohmann::json;

class Probe : public ScriptedProvider {
 public:
  explicit Probe(engine::Runtime& rt) : ScriptedProvider(rt, "probe") {}
  void ask(const std::string& op) {
    // Recorded before delivery, so a question that never gets an answer still counts as a call.
    record(op);
    // The answer is drawn from the script at once, in the order of asking; only the callback waits
    // for the loop.
    deliver(script().next(op), [this](const Answer& a) { got.push_back(a.outcome); });
  }
  std::vector<std::string> got;
};

TEST(ScriptedAnswers, ParsesScriptsAndUsesQueuedAnswersFirst) {
  auto script = ProviderScript::fromJson(json::parse(R"({
      "absent": true,
      "answers": {"login": {"outcome": "error", "errorMessage": "nope"}},
      "queued": {"login": ["cancel", {"outcome": "success", "data": {"id": "7"}}]}})"));
  EXPECT_TRUE(script.absent);
  EXPECT_FALSE(script.loadFails);
  // The two queued answers are used up in order, then the standing one takes over. An operation
  // with neither succeeds. A bare string such as "cancel" stands for an answer with just that
  // outcome, and an unknown word becomes an error.
  EXPECT_EQ(script.next("login").outcome, "cancel");
  auto second = script.next("login");
  EXPECT_EQ(second.outcome, "success");
  EXPECT_EQ(second.data["id"], "7");
  auto standing = script.next("login");
  EXPECT_EQ(standing.outcome, "error");
  EXPECT_EQ(standing.errorMessage, "nope");
  EXPECT_EQ(script.next("other").outcome, "success");
  EXPECT_EQ(Answer::fromJson(json("bogus")).outcome, "error");
  EXPECT_FALSE(Answer::fromJson(json("never")).delivers());
}

TEST(ScriptedAnswers, DeliversOnTheLoopAsTheOutcomeSays) {
  engine::test::Driver driver;
  Probe probe(driver.runtime());
  probe.script().answers["d"] = Answer::fromJson(json{{"outcome", "duplicate"}, {"delayMs", 100}});
  probe.script().answers["n"] = Answer::fromJson(json("never"));
  probe.script().answers["l"] = Answer::fromJson(json{{"outcome", "late"}, {"lateMs", 5000}});
  probe.ask("s");
  EXPECT_TRUE(probe.got.empty());  // never inside the call
  driver.step();
  EXPECT_EQ(probe.got, std::vector<std::string>{"success"});
  probe.got.clear();
  probe.ask("d");
  probe.ask("n");
  probe.ask("l");
  driver.advance(1000);
  // After 1000 ms the 100 ms answer has come twice, "n" stays silent and the late one is still
  // waiting. The next 4100 ms bring the clock to 5100, past its 5000.
  EXPECT_EQ(probe.got, (std::vector<std::string>{"duplicate", "duplicate"}));
  driver.advance(4100);
  EXPECT_EQ(probe.got.back(), "late");
  EXPECT_EQ(probe.count("n"), 1u);
  EXPECT_EQ(probe.calls().size(), 4u);
}

TEST(ScriptedAnswers, ReadsTheProvidersFileOfTheDataDir) {
  engine::test::Driver first;
  // The directory has to outlast this driver's own cleanup, so the test removes it itself at the
  // end.
  first.keepDataDir();
  const auto dir = first.dataDir();
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // Runtime reads it.
  std::ofstream(dir / "providers.json") << R"({"probe": {"loadFails": true}})";
  auto options = engine::test::Driver::defaultOptions();
  options.dataDir = dir;
  {
    engine::Runtime rt(options);
    Probe probe(rt);
    EXPECT_TRUE(probe.script().loadFails);
  }
  // A new Runtime and Probe read the file again. Text that does not parse leaves the script at its
  // defaults and adds a console line.
  std::ofstream(dir / "providers.json") << "not json";
  {
    engine::Runtime rt(options);
    Probe probe(rt);
    EXPECT_FALSE(probe.script().loadFails);
    EXPECT_TRUE(rt.console().contains("providers.json is not a JSON object"));
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
