// One saving setter of the profile store on the engine's preference store, with a record the size
// of a player with a long chat history: the start-up load calls such setters twice per backlog
// message, many times within one event.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <engine/storage/Preferences.hpp>
#include <filesystem>

#include "scripts/class/ProfileManager.hpp"

namespace {

void BM_ProfileSavingSetter(benchmark::State& state) {
  auto dir = std::filesystem::temp_directory_path() /
             ("pictorio-bench-profile-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    engine::storage::KeyValueStore prefs(dir / "preferences.db");
    engine::storage::KeyValueStore secrets(dir / "protected.db", true);
    ProfileManager profile(std::make_shared<EngineProfileStorage>(prefs, secrets));
    profile.setLogSink([](const std::string&) {});
    profile.initialize();
    nlohmann::json table = nlohmann::json::object();
    for (int f = 0; f < state.range(0); ++f) {
      nlohmann::json list = nlohmann::json::array();
      for (int m = 0; m < 100; ++m) {
        list.push_back({{"friendUid", "G1"},
                        {"msg", "a message of some length"},
                        {"uidOfMsgToDisplay", "G" + std::to_string(f)}});
      }
      table["G" + std::to_string(f)] = list;
    }
    profile.setMsgTable(table);
    int n = 0;
    for (auto _ : state)
      profile.setFriendCount(++n % 2 == 0);
    state.counters["entry_bytes"] = static_cast<double>(prefs.get("new_ProfileData")->size());
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ProfileSavingSetter)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
