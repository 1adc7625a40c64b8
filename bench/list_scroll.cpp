// Scrolling long lists in the headless software renderer at the full content size: a chat of
// 1000 rows (bubble, avatar, two lines of text) and a map of 1000 nodes (a disc and its number),
// each in a clipping container, scrolled by a few units every frame. Beside them, in the same
// run, the same screens standing still and drawn every frame: the reference.
#include <benchmark/benchmark.h>

#include "FrameTimes.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <engine/core/Runtime.hpp>
#include <engine/display/Display.hpp>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using bench::percentile;

using namespace engine;

std::map<std::string, std::vector<double>> gSamples;  // ms per frame
constexpr int kFrames = 300;

RuntimeOptions benchOptions() {
  RuntimeOptions o;
  o.headless = true;
  o.virtualClock = true;
  o.screenWidth = 1080;
  o.screenHeight = 1920;
  o.dataDir = std::filesystem::temp_directory_path() / "pictorio-bench";
  return o;
}

// A clipping container of most of the screen and the scrolled content inside it.
std::shared_ptr<display::Group> listIn(display::Display& d) {
  auto box = display::newContainer(nullptr, d.contentWidth(), 1400);
  box->setPosition(d.contentWidth() / 2, d.contentHeight() / 2);
  display::newRect(box, 0, 0, d.contentWidth(), 1400)->setFillColor(0.95, 0.95, 0.97);
  return display::newGroup(box);
}

void chat(display::Display& d, display::Group& content) {
  for (int i = 0; i < 1000; ++i) {
    auto row = display::newGroup(content);
    row->setPosition(0, -650 + i * 140);
    const double side = i % 2 ? 1 : -1;
    auto bubble = display::newRoundedRect(row, side * 150, 0, 640, 120, 24);
    bubble->setFillColor(i % 2 ? 0.8 : 1, 0.9, 1);
    auto avatar = display::newImageRect(row, "images/crayon/crayon.png", 90, 90);
    if (avatar) avatar->setPosition(-side * (d.contentWidth() / 2 - 70), 0);
    display::TextOptions t;
    t.parent = row;
    t.text = "Player " + std::to_string(i % 37) + ": a guess of ordinary length, number " +
             std::to_string(i);
    t.x = side * 150;
    t.width = 600;
    t.fontSize = 34;
    t.color = {0.1, 0.1, 0.1, 1};
    display::newText(t);
  }
}

void map(display::Display&, display::Group& content) {
  for (int i = 0; i < 1000; ++i) {
    auto node = display::newGroup(content);
    node->setPosition((i % 2 ? 200 : -200) + (i % 5) * 30, -650 + i * 160);
    auto disc = display::newCircle(node, 0, 0, 60);
    disc->setFillColor(0.2 + (i % 3) * 0.2, 0.6, 0.3);
    disc->setStrokeWidth(6);
    disc->setStrokeColor(1, 1, 1);
    display::TextOptions t;
    t.parent = node;
    t.text = std::to_string(i + 1);
    t.fontSize = 48;
    t.align = display::TextAlign::Center;
    display::newText(t);
  }
}

void timeList(benchmark::State& state, const std::string& name,
              const std::function<void(display::Display&, display::Group&)>& build, bool scroll) {
  Runtime rt(benchOptions());
  auto& d = rt.service<display::Display>();
  d.setRenderEveryPass(true, true);  // the still screen is drawn every frame too
  auto content = listIn(d);
  build(d, *content);
  rt.advance(200);
  auto& samples = gSamples[name + (scroll ? " scroll" : " still")];
  samples.clear();
  double dy = -12;
  for (auto _ : state) {
    if (scroll) {
      if (content->y() < -140000 || content->y() > 0) dy = -dy;
      content->translate(0, dy);
    }
    const double ms = bench::timedMs([&] { rt.advance(1000.0 / 30); });
    samples.push_back(ms);
    state.SetIterationTime(ms / 1000);
  }
}

void BM_Chat(benchmark::State& state) {
  timeList(state, "chat 1000", chat, state.range(0) != 0);
}
void BM_Map(benchmark::State& state) {
  timeList(state, "map 1000", map, state.range(0) != 0);
}
BENCHMARK(BM_Chat)->Arg(0)->Arg(1)->UseManualTime()->Iterations(kFrames)->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_Map)->Arg(0)->Arg(1)->UseManualTime()->Iterations(kFrames)->Unit(
    benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::runBenchmarks(argc, argv);
  std::printf("\n%-18s %9s %9s %9s\n", "frames", "p50 ms", "p99 ms", "max ms");
  for (const auto& [name, v] : gSamples) {
    std::printf("%-18s %9.3f %9.3f %9.3f\n", name.c_str(), percentile(v, 0.5), percentile(v, 0.99),
                *std::max_element(v.begin(), v.end()));
  }
  for (const char* list : {"chat 1000", "map 1000"}) {
    const std::string s = std::string(list) + " scroll", r = std::string(list) + " still";
    if (!gSamples.count(s) || !gSamples.count(r)) continue;
    std::printf("%s: scrolling p99 %.3f ms (goal < 8 ms), %.2fx the still screen's p99\n", list,
                percentile(gSamples[s], 0.99),
                percentile(gSamples[s], 0.99) / percentile(gSamples[r], 0.99));
  }
  return 0;
}
