// Frame cost of the drawing canvas as strokes pile up, in the headless software renderer at the
// content size. The canvas is built the way the game builds it: a clipping container of the
// content width and 0.63 of its height holding a background three times the content size, a
// group per stroke, and per point a masked dot plus, for moved points, a segment subgroup under
// a turned rectangle mask.
#include <benchmark/benchmark.h>

#include "FrameTimes.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <engine/core/Runtime.hpp>
#include <engine/display/Display.hpp>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using bench::percentile;

using namespace engine;

std::map<std::string, std::vector<double>> gSamples;  // ms per frame
constexpr int kIterations = 300;

RuntimeOptions benchOptions() {
  RuntimeOptions o;
  o.headless = true;
  o.virtualClock = true;
  o.dataDir = std::filesystem::temp_directory_path() / "pictorio-bench";
  return o;
}

double angleOf(double ax, double ay, double bx, double by) {
  double t = std::atan((by - ay) / (bx - ax)) * 180 / 3.14159265358979323846;
  if (bx - ax < 0) t += 180;
  return t + 90;
}

struct Canvas {
  std::shared_ptr<display::Container> group;
  std::shared_ptr<display::Mask> circle, rect;
  double width = 20, radius = 10;
  double w = 0, h = 0;

  explicit Canvas(display::Display& d) {
    w = d.contentWidth();
    h = 0.63 * d.contentHeight();
    auto parent = display::newGroup();
    group = display::newContainer(parent, w, h);
    group->setAnchor(0, 0);
    group->setPosition(0, 150);
    auto bg = display::newRect(group, 0, 0, 3 * d.contentWidth(), 3 * d.contentHeight());
    bg->setFillColor(0.988, 0.988, 0.988);
    circle = display::newMask("images/mask/mask1k.jpg");
    rect = display::newMask("images/mask/rectanglemask2.jpg");
  }

  void dot(display::Group& stroke, double x, double y) {
    auto c = display::newCircle(stroke, x, y, radius);
    c->setFillColor(0.152, 0.152, 0.16);
    if (circle) {
      c->setMask(circle);
      c->setMaskScaleX(radius / 300);
      c->setMaskScaleY(radius / 300);
    }
  }

  void segment(display::Group& stroke, double x1, double y1, double x2, double y2) {
    auto seg = display::newGroup(stroke);
    auto l = display::newLine(seg, x1, y1, x2, y2);
    l->setStrokeWidth(width);
    l->setStrokeColor(0.152, 0.152, 0.16);
    if (rect) {
      seg->setMask(rect);
      seg->setMaskScaleX(width * 0.5 / 300);
      seg->setMaskScaleY(std::hypot(x2 - x1, y2 - y1) / 600);
      seg->setMaskRotation(angleOf(x2, y2, x1, y1));
      seg->setMaskX(x2);
      seg->setMaskY(y2);
    }
    dot(stroke, x2, y2);
  }

  // Strokes of 100 points each, a seeded random walk over the canvas (origin at its centre).
  void draw(int points) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> step(-25, 25);
    double x = 0, y = 0;
    for (int done = 0; done < points;) {
      auto stroke = display::newGroup(group);
      dot(*stroke, x, y);
      ++done;
      for (int i = 1; i < 100 && done < points; ++i, ++done) {
        const double nx = std::clamp(x + step(rng), -w / 2 + 20, w / 2 - 20);
        const double ny = std::clamp(y + step(rng), -h / 2 + 20, h / 2 - 20);
        segment(*stroke, x, y, nx, ny);
        x = nx;
        y = ny;
      }
    }
  }
};

void timeFrames(benchmark::State& state, Runtime& rt, const std::string& name) {
  auto& d = rt.service<display::Display>();
  d.setRenderEveryPass(true, true);  // time every frame, still ones included
  rt.advance(200);                   // settle: finished strokes join the canvas picture
  auto& samples = gSamples[name];
  samples.clear();
  for (auto _ : state) {
    const double ms = bench::timedMs([&] { rt.advance(1000.0 / 30); });
    samples.push_back(ms);
    state.SetIterationTime(ms / 1000);
  }
}

void BM_ClearPresent(benchmark::State& state) {
  Runtime rt(benchOptions());
  timeFrames(state, rt, "clear+present");
}

void BM_Canvas(benchmark::State& state) {
  Runtime rt(benchOptions());
  auto& d = rt.service<display::Display>();
  Canvas canvas(d);
  const int points = static_cast<int>(state.range(0));
  canvas.draw(points);
  timeFrames(state, rt, "canvas " + std::to_string(points));
}

BENCHMARK(BM_ClearPresent)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Canvas)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(3000)
    ->UseManualTime()
    ->Iterations(kIterations)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::runBenchmarks(argc, argv);
  std::printf("\n%-16s %10s %10s\n", "frame", "p50 ms", "p99 ms");
  for (const char* name : {"clear+present", "canvas 0", "canvas 1000", "canvas 3000"}) {
    auto it = gSamples.find(name);
    if (it == gSamples.end()) continue;
    std::printf("%-16s %10.3f %10.3f\n", name, percentile(it->second, 0.5),
                percentile(it->second, 0.99));
  }
  auto p50 = [](const char* n) { return percentile(gSamples[n], 0.5); };
  if (gSamples.count("canvas 0") && gSamples.count("canvas 3000") && p50("canvas 0") > 0) {
    std::printf("ratio 1000 / empty canvas: %.2fx\n", p50("canvas 1000") / p50("canvas 0"));
    std::printf("ratio 3000 / empty canvas: %.2fx (goal <= 1.5x)\n",
                p50("canvas 3000") / p50("canvas 0"));
    std::printf("ratio empty canvas / clear+present: %.2fx\n",
                p50("canvas 0") / p50("clear+present"));
    std::printf("3000-point p99: %.3f ms (goal < 16 ms)\n",
                percentile(gSamples["canvas 3000"], 0.99));
  }
  return 0;
}
