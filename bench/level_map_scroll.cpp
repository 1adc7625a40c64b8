// The level map in the headless software renderer at the full content size (1080 x 1920):
// the cost of building it (path, 50 slots, 20 chests, friends' markers, task panel) and every
// frame of a scroll from level 1 to level 50, beside a frame that only clears and presents.
#include <benchmark/benchmark.h>

#include "FrameTimes.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <engine/core/Runtime.hpp>
#include <engine/display/Display.hpp>
#include <map>
#include <string>
#include <vector>

#include "CustomConfig.hpp"
#include "Globals.hpp"
#include "libs/custom_libs/textureManager.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/backGroundClass.hpp"
#include "scripts/class/levelMapLayout.hpp"
#include "scripts/class/unlockManager.hpp"

namespace {

using bench::percentile;

using namespace engine;

// Keyed by the names that main looks up, so a key changed in a benchmark must change there too.
// Each benchmark clears its own entry before sampling, so a repeated run replaces the earlier
// samples.
std::map<std::string, std::vector<double>> gSamples;  // ms per frame or per build
constexpr int kFrames = 150;                          // 5 s of scrolling at 30 fps

// Keeps nothing: every read finds no entry and every write or removal reports success, so no
// profile data passes from one run to the next.
class MemoryStorage : public ProfileStorage {
 public:
  std::optional<std::string> getEntry(const std::string&) override { return std::nullopt; }
  bool setEntry(const std::string&, const std::string&) override { return true; }
  std::optional<std::string> getSecret(const std::string&) override { return std::nullopt; }
  bool setSecret(const std::string&, const std::string&) override { return true; }
  bool removeSecret(const std::string&) override { return true; }
};

RuntimeOptions benchOptions() {
  RuntimeOptions o;
  o.headless = true;
  o.virtualClock = true;
  o.screenWidth = 1080;
  o.screenHeight = 1920;
  o.dataDir = std::filesystem::temp_directory_path() / "pictorio-bench";
  return o;
}

// The run's configuration with the services the map reads.
struct App {
  // Declared first so that it is destroyed last, after the unlock manager and the profile.
  Runtime rt{benchOptions()};
  std::shared_ptr<ProfileManager> profile;
  std::shared_ptr<unlockManager> unlocks;

  App() {
    rt.console().setSink([](const std::string&) {});
    auto& state = rt.service<client::AppState>();
    state.makeConfig();
    auto textures = state.modules.require<client::textureManager>(client::textureManager::kPath);
    client::config->libs.put("TEXTURE_MANAGER", textures);
    profile = std::make_shared<ProfileManager>(std::make_shared<MemoryStorage>());
    profile->setLogSink([](const std::string&) {});
    profile->initialize();
    profile->setUserID("P1");
    profile->setUserName("bench");
    client::config->class_.put("PROFILE_MANAGER", client::hold(profile));
    // Takes the profile by reference, so the profile has to exist first.
    unlocks = std::make_shared<unlockManager>(*profile, nullptr);
    client::config->class_.put("UNLOCK_MANAGER", client::hold(unlocks));
    // Friends on 30 levels, some levels shared.
    nlohmann::json friends = nlohmann::json::array();
    // 7 and 50 share no factor, so the 40 friends get 40 different levels: i = 0 gives 1, i = 7
    // gives 50, i = 8 wraps to 7. Avatars run from a1 to a19 and start again at i = 19.
    for (int i = 0; i < 40; ++i) {
      friends.push_back({{"uid", "G" + std::to_string(i)},
                         {"nametoview", "friend" + std::to_string(i)},
                         {"currentAvatar", "a" + std::to_string(1 + i % 19)},
                         {"level", 1 + (i * 7) % 50}});
    }
    // Reads the store, replaces just its friends list and writes it back, so other keys in it
    // survive.
    nlohmann::json store = profile->getfriends();
    store["friends"] = friends;
    profile->setfriends(store);
    for (int i = 0; i < 9; ++i)
      profile->increaseTreasureOpenedCount();
    // Atlases loaded once, as the main-menu scene does before the map.
    for (const char* a : {"mainmenu", "avathar", "texture1", "texture2", "texture3", "texture4"})
      textures->getTexture(a);
  }

  // The level reaches the map through the profile, not through an argument, so it is set before
  // create. The caller takes the map down with removeGroup.
  std::shared_ptr<client::backGroundClass> build(int level) {
    profile->setLevel(level);
    auto map = client::backGroundClass::create(rt.service<display::Display>().stageShared(),
                                               nlohmann::json::object());
    map->currentLevelSlot();
    return map;
  }
};

void BM_ClearPresent(benchmark::State& state) {
  Runtime rt(benchOptions());
  auto& d = rt.service<display::Display>();
  d.setRenderEveryPass(true);
  rt.advance(100);
  auto& samples = gSamples["clear+present"];
  samples.clear();
  for (auto _ : state) {
    // A sample is the real time spent advancing the virtual clock by 33.3 ms.
    const double t = bench::timedMs([&] { rt.advance(1000.0 / 30); });
    samples.push_back(t);
    state.SetIterationTime(t / 1000);
  }
}

void BM_BuildMap(benchmark::State& state) {
  // Built outside the loop, so loading the atlases and filling the profile stay out of the build
  // samples.
  App app;
  auto& samples = gSamples["build"];
  samples.clear();
  for (auto _ : state) {
    std::shared_ptr<client::backGroundClass> map;
    const double t = bench::timedMs([&] { map = app.build(25); });
    samples.push_back(t);
    state.SetIterationTime(t / 1000);
    state.PauseTiming();
    // The old map goes, and one pass runs, before the next build; neither counts towards t.
    map->removeGroup();
    app.rt.runPass();
    state.ResumeTiming();
  }
}

// Every frame of a 5 s scroll from level 1 to level 50, and of dragging back down.
void BM_ScrollMap(benchmark::State& state) {
  App app;
  auto& d = app.rt.service<display::Display>();
  auto map = app.build(1);
  d.setRenderEveryPass(true);
  app.rt.advance(200);
  auto& samples = gSamples["scroll 1->50"];
  samples.clear();
  for (auto _ : state) {
    // Each iteration reuses the same map, which the last one left scrolled towards level 50, so it
    // first returns to level 1 with a duration of 0. The second call lasts 150 * 1000 / 30 = 5000
    // ms, exactly the span of the sampled frames.
    map->scrollView->scrollToPosition(std::nullopt, *client::level_map::scrollOffset(1), 0);
    map->scrollView->scrollToPosition(std::nullopt, *client::level_map::scrollOffset(50),
                                      kFrames * 1000.0 / 30);
    for (int f = 0; f < kFrames; ++f) {
      samples.push_back(bench::timedMs([&] { app.rt.advance(1000.0 / 30); }));
    }
    double total = 0;
    // Samples pile up over the iterations, so only the newest 150 are summed: the second iteration
    // adds up indices 150 to 299.
    for (std::size_t i = samples.size() - kFrames; i < samples.size(); ++i)
      total += samples[i];
    state.SetIterationTime(total / 1000);
  }
  map->removeGroup();
}

BENCHMARK(BM_ClearPresent)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);
// With 20 samples the p99 is index 18 (0.99 * 19 = 18.81, cut down), the second slowest build;
// only the maximum shows the slowest.
BENCHMARK(BM_BuildMap)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollMap)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::runBenchmarks(argc, argv);
  std::printf("\n%-16s %10s %10s %10s\n", "sample", "p50 ms", "p99 ms", "max ms");
  for (const char* name : {"clear+present", "build", "scroll 1->50"}) {
    // A benchmark left out by a command-line filter has no entry, and find skips it without
    // creating one.
    auto it = gSamples.find(name);
    if (it == gSamples.end()) continue;
    std::printf("%-16s %10.3f %10.3f %10.3f\n", name, percentile(it->second, 0.5),
                percentile(it->second, 0.99), percentile(it->second, 1));
  }
  // Goals are only printed; a missed one does not change the exit code.
  if (gSamples.count("scroll 1->50")) {
    std::printf("scroll frame p99: %.3f ms (goal < 16 ms)\n",
                percentile(gSamples["scroll 1->50"], 0.99));
  }
  if (gSamples.count("build")) {
    std::printf("map build max: %.3f ms (goal < 50 ms)\n", percentile(gSamples["build"], 1));
  }
  return 0;
}
