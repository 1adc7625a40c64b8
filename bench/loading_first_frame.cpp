// Start-up of a new guest in the headless software renderer at the full content size, against the
// stand-in game server and start-up files on loopback: every pass from launch to the main menu is
// timed and drawn. The figure: from the start of the pass in which the splash ends to the end of
// the first pass that presents the loading scene (goal <= 50 ms), passes paced as the loop paces
// them, beside the splash's own passes
// in the same run (a still full-screen image drawn every pass: the reference), and the worst
// pass while the loading scene shows. A second run holds the preference file's write lock from
// another connection until that frame is drawn, as a disk too busy to commit would: the frame
// must not wait for any commit.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include "FrameTimes.hpp"

#include <cstdio>
#include <engine/core/Runtime.hpp>
#include <engine/display/Display.hpp>
#include <engine/storage/Preferences.hpp>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "AppEntry.hpp"
#include "MainModule.hpp"
#include "libs/custom_libs/textureManager.hpp"
#include "pictorio_server/Server.hpp"
#include "pictorio_server/StorageServer.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/SceneModule.hpp"

namespace {

using bench::percentile;

struct Figures {
  std::vector<double> toFirstFrame, splash, worstSplash, loading, worstLoading, passesToMenu;
  std::vector<double> residentMiB, textureMiB;  // at the main menu
};

// This process's resident memory in MiB.
double residentMiB() {
  std::ifstream in("/proc/self/statm");
  long pages = 0, resident = 0;
  in >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}
Figures gFigures[2];  // [busy disk]

// The write lock of a store's file, held by a connection of its own until release().
struct WriteLock {
  sqlite3* db = nullptr;
  explicit WriteLock(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
      release();
  }
  ~WriteLock() { release(); }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;
  void release() {
    if (!db) return;
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
    db = nullptr;
  }
};

void BM_SplashToFirstLoadingFrame(benchmark::State& state) {
  const bool busyDisk = state.range(0) != 0;
  Figures& figures = gFigures[busyDisk ? 1 : 0];
  pictorio::server::ServerOptions so;
  so.heartbeat = 0;
  pictorio::server::Server server(so);
  pictorio::server::StorageServer storage;
  if (!server.listen() || !storage.listen()) {
    state.SkipWithError("no loopback servers");
    return;
  }
  server.start();
  storage.start();
  int run = 0;
  for (auto _ : state) {
    const auto dataDir = std::filesystem::temp_directory_path() /
                         ("pictorio-bench-loading-" + std::to_string(run++));
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
    engine::RuntimeOptions o;
    o.headless = true;
    o.virtualClock = true;
    o.screenWidth = 1080;
    o.screenHeight = 1920;
    o.dataDir = dataDir;
    o.settings["server"] = "127.0.0.1:" + std::to_string(server.port());
    o.settings["storageUrl"] = storage.url();
    std::vector<double> passMs;
    std::vector<std::string> sceneAfter;
    // The scene on screen when the pass drew: a scene made during a pass is drawn by the next.
    std::vector<std::string> sceneDrawn;
    std::vector<std::uint64_t> framesAfter;
    std::uint64_t splashEndPass = 0;
    {
      engine::Runtime rt(o);
      auto& display = rt.service<engine::display::Display>();
      display.setRenderEveryPass(true, true);  // a window draws every pass; so does this
      // Set before the entry module's own splash timer, so it fires first in the same pass.
      rt.timers().performWithDelay(
          client::kSplashMs, [&](const engine::TimerEvent&) { splashEndPass = rt.passCount(); });
      std::string drawing;
      rt.addHook(engine::Runtime::Stage::Frame, [&] { drawing = client::currentSceneKey(); });
      client::runEntryModule(rt);
      std::unique_ptr<WriteLock> lock;
      if (busyDisk) {
        rt.service<engine::storage::Preferences>().ok();  // the file exists
        lock = std::make_unique<WriteLock>(dataDir / "preferences.db");
        if (!lock->db) {
          state.SkipWithError("the preference file could not be locked");
          return;
        }
      }
      const double frame = 1000.0 / o.fps;
      // Passes at the loop's own pace: the splash lasts as long as a player sees it.
      auto due = bench::Clock::now();
      for (int i = 0; i < 3000 && client::currentSceneKey() != "MAINMENU_SCENE"; ++i) {
        passMs.push_back(bench::timedMs([&] { rt.advance(frame); }));
        sceneAfter.push_back(client::currentSceneKey());
        sceneDrawn.push_back(drawing);
        framesAfter.push_back(display.framesRendered());
        const bool drew = framesAfter.size() < 2 || framesAfter.back() > framesAfter.end()[-2];
        if (lock && drawing == "LOADING_SCENE" && drew) lock.reset();
        due += std::chrono::microseconds(static_cast<long>(frame * 1000));
        std::this_thread::sleep_until(due);
      }
      // What the main menu holds: the atlases' decoded pixels, and the rest of the process.
      rt.advance(frame);
      if (auto* textures = client::find<client::textureManager>()) {
        figures.textureMiB.push_back(static_cast<double>(textures->textureMemoryBytes()) /
                                     1048576.0);
        figures.residentMiB.push_back(residentMiB());
      }
    }
    std::filesystem::remove_all(dataDir, ec);
    if (!splashEndPass) {
      state.SkipWithError("the splash never ended");
      return;
    }
    // Pass numbers count from 1; passMs[k] is pass k + 1.
    const std::size_t endIndex = static_cast<std::size_t>(splashEndPass - 1);
    std::vector<double> splash(passMs.begin() + 1, passMs.begin() + static_cast<long>(endIndex));
    double toFirst = 0;
    std::size_t first = endIndex;
    for (; first < passMs.size(); ++first) {
      toFirst += passMs[first];
      const bool drew = framesAfter[first] > (first ? framesAfter[first - 1] : 0);
      if (sceneDrawn[first] == "LOADING_SCENE" && drew) break;
    }
    std::vector<double> loading;
    for (std::size_t k = first; k < passMs.size(); ++k)
      if (sceneDrawn[k] == "LOADING_SCENE") loading.push_back(passMs[k]);
    figures.toFirstFrame.push_back(toFirst);
    figures.splash.push_back(percentile(splash, 0.5));
    figures.worstSplash.push_back(percentile(splash, 1.0));
    figures.loading.push_back(percentile(loading, 0.99));
    figures.worstLoading.push_back(percentile(loading, 1.0));
    figures.passesToMenu.push_back(static_cast<double>(passMs.size()));
  }
  storage.stop();
  server.stop();
  state.counters["to_first_frame_ms"] = percentile(figures.toFirstFrame, 0.5);
  state.counters["splash_pass_ms"] = percentile(figures.splash, 0.5);
}

BENCHMARK(BM_SplashToFirstLoadingFrame)
    ->ArgName("busy_disk")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::runBenchmarks(argc, argv);
  const auto& f = gFigures[0];
  if (!f.toFirstFrame.empty()) {
    std::printf(
        "splash end -> first loading-scene frame: median %.1f ms, worst %.1f ms of %zu runs (goal "
        "<= 50 ms); a splash pass (still screen, drawn): %.1f ms; loading-scene passes p99 %.1f "
        "ms, worst %.1f ms; %.0f passes to the main menu\n",
        percentile(f.toFirstFrame, 0.5), percentile(f.toFirstFrame, 1.0), f.toFirstFrame.size(),
        percentile(f.splash, 0.5), percentile(f.loading, 0.5), percentile(f.worstLoading, 1.0),
        percentile(f.passesToMenu, 0.5));
    std::printf("worst splash pass %.1f ms (pixels arriving from the decoder)\n",
                percentile(f.worstSplash, 1.0));
  }
  if (const auto& busy = gFigures[1]; !busy.toFirstFrame.empty()) {
    std::printf(
        "with the preference file's write lock held elsewhere until that frame (no commit can "
        "finish): median %.1f ms, worst %.1f ms of %zu runs\n",
        percentile(busy.toFirstFrame, 0.5), percentile(busy.toFirstFrame, 1.0),
        busy.toFirstFrame.size());
  }
  if (!f.residentMiB.empty()) {
    const double resident = percentile(f.residentMiB, 0.5), pixels = percentile(f.textureMiB, 0.5);
    std::printf(
        "at the main menu: resident %.1f MiB, decoded atlas pixels %.1f MiB, the rest %.1f MiB "
        "(goal <= 64 MB; the rest includes this process's stand-in servers)\n",
        resident, pixels, resident - pixels);
  }
  return 0;
}
