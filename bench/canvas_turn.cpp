// Every frame of a drawing turn, in the headless software renderer at the full content size:
// the strokes of a turn replayed at once (a reconnection, a large "d" push), the frames after it
// (finished strokes joining the cached picture), live drawing on top, the canvas moving and
// sliding with its parent, and an undo. Beside it, in the same run, the same phases on an empty
// canvas: the reference. Memory: peak resident size during the turn against the size at its
// start.
#include <benchmark/benchmark.h>

#include "FrameTimes.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <engine/core/Runtime.hpp>
#include <engine/display/Display.hpp>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using bench::percentile;

using namespace engine;

struct Phases {
  std::map<std::string, std::vector<double>> ms;  // per phase, every frame
  double startMb = 0, peakMb = 0;
  double treeMb = 0;     // the display objects themselves, measured before anything draws them
  int settleFrames = 0;  // frames until the replayed picture stops changing
};
std::map<int, Phases> gRuns;

RuntimeOptions benchOptions() {
  RuntimeOptions o;
  o.headless = true;
  o.virtualClock = true;
  o.screenWidth = 1080;
  o.screenHeight = 1920;
  o.dataDir = std::filesystem::temp_directory_path() / "pictorio-bench";
  return o;
}

double statusMb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string(field).size())) / 1024;
  }
  return 0;
}

void resetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

double angleOf(double ax, double ay, double bx, double by) {
  double t = std::atan((by - ay) / (bx - ax)) * 180 / 3.14159265358979323846;
  if (bx - ax < 0) t += 180;
  return t + 90;
}

// The canvas as the game builds it: a clipping container holding a background three times the
// content size and a group per stroke; per point a masked dot, per moved point a segment subgroup
// under a turned rectangle mask, or crayon stamps, or striped highlighter shapes.
struct Canvas {
  std::shared_ptr<display::Group> parent;
  std::shared_ptr<display::Container> group;
  std::shared_ptr<display::Mask> circle, rect;
  double w = 0, h = 0;
  std::mt19937 rng{7};
  double x = 0, y = 0;
  int tool = 0;

  explicit Canvas(display::Display& d) {
    w = d.contentWidth();
    h = 0.63 * d.contentHeight();
    parent = display::newGroup();
    group = display::newContainer(parent, w, h);
    group->setAnchor(0, 0);
    group->setPosition(0, 150);
    auto bg = display::newRect(group, 0, 0, 3 * d.contentWidth(), 3 * d.contentHeight());
    bg->setFillColor(0.988, 0.988, 0.988);
    circle = display::newMask("images/mask/mask1k.jpg");
    rect = display::newMask("images/mask/rectanglemask2.jpg");
  }

  double width() const { return tool == 1 ? 85 : tool == 2 ? 50 : 20; }
  display::Color colour() const {
    static const display::Color packs[] = {
        {0.152, 0.152, 0.16, 1}, {0.909, 0.098, 0.121, 1}, {0.035, 0.694, 0.972, 1}};
    return packs[tool % 3];
  }

  void dot(display::Group& stroke, double px, double py) {
    const double r = width() / 2;
    auto c = display::newCircle(stroke, px, py, r);
    c->setFillColor(colour());
    if (tool == 2) {
      c->setFill(display::Paint::stripes(colour(), {5, 1, 5, 1}, -45));
    } else if (tool == 1) {
      display::Paint p;
      p.type = display::Paint::Type::Image;
      p.file = "images/crayon/crayon.png";
      p.color = colour();
      c->setFill(p);
    } else if (circle) {
      c->setMask(circle);
      c->setMaskScaleX(r / 300);
      c->setMaskScaleY(r / 300);
    }
  }

  void segment(display::Group& stroke, double x1, double y1, double x2, double y2) {
    const double wd = width();
    if (tool == 1) {  // crayon: stamps along the way
      auto seg = display::newGroup(stroke);
      const double d = std::hypot(x2 - x1, y2 - y1), s = wd / 3;
      auto stamp = [&](double sx, double sy) {
        auto img = display::newImageRect(seg, "images/crayon/crayon.png", wd, wd);
        if (!img) return;
        img->setPosition(sx, sy);
        img->setFillColor(colour());
      };
      stamp(x2, y2);
      if (d > s && d / s > 1.3) {
        for (int i = 1; i <= static_cast<int>(d / s); ++i) {
          stamp(x1 + (x2 - x1) * i / (d / s), y1 + (y2 - y1) * i / (d / s));
        }
      }
      return;
    }
    if (tool == 2) {  // highlighter: a striped dot, then a striped line
      dot(stroke, x2, y2);
      auto l = display::newLine(stroke, x1, y1, x2, y2);
      l->setStrokeWidth(wd);
      l->setStroke(display::Paint::stripes(colour(), {5, 1, 5, 1}, -45));
      return;
    }
    auto seg = display::newGroup(stroke);
    auto l = display::newLine(seg, x1, y1, x2, y2);
    l->setStrokeWidth(wd);
    l->setStrokeColor(colour().r, colour().g, colour().b);
    if (rect) {
      seg->setMask(rect);
      seg->setMaskScaleX(wd * 0.5 / 300);
      seg->setMaskScaleY(std::hypot(x2 - x1, y2 - y1) / 600);
      seg->setMaskRotation(angleOf(x2, y2, x1, y1));
      seg->setMaskX(x2);
      seg->setMaskY(y2);
    }
    dot(stroke, x2, y2);
  }

  std::shared_ptr<display::Group> begin() {
    auto stroke = display::newGroup(group);
    dot(*stroke, x, y);
    return stroke;
  }
  // One sampled point of a random walk over the canvas (origin at its centre).
  void step(display::Group& stroke) {
    std::uniform_real_distribution<double> d(-25, 25);
    const double nx = std::clamp(x + d(rng), -w / 2 + 20, w / 2 - 20);
    const double ny = std::clamp(y + d(rng), -h / 2 + 20, h / 2 - 20);
    segment(stroke, x, y, nx, ny);
    x = nx;
    y = ny;
  }
  // Strokes of 100 points; the tools take turns: 6 of 8 strokes pen, then crayon, highlighter.
  void draw(int points) {
    int strokes = 0;
    for (int done = 0; done < points; ++strokes) {
      tool = strokes % 8 == 6 ? 1 : strokes % 8 == 7 ? 2 : 0;
      auto stroke = begin();
      ++done;
      for (int i = 1; i < 100 && done < points; ++i, ++done)
        step(*stroke);
    }
    tool = 0;
  }
};

double timePass(Runtime& rt) {
  return bench::timedMs([&] { rt.advance(1000.0 / 30); });
}

void turn(int points, Phases& out) {
  Runtime rt(benchOptions());
  auto& d = rt.service<display::Display>();
  d.setRenderEveryPass(true, true);  // time every frame, still ones included
  Canvas canvas(d);
  for (int i = 0; i < 10; ++i)
    timePass(rt);
  out.startMb = statusMb("VmRSS:");
  resetPeak();
  auto& replay = out.ms["replay"];
  canvas.draw(points);
  out.treeMb = statusMb("VmRSS:") - out.startMb;
  for (int i = 0; i < 90; ++i) {
    replay.push_back(timePass(rt));
    if (std::getenv("BENCH_TRACE")) std::printf("replay frame %d: %.2f ms\n", i, replay.back());
  }
  auto& live = out.ms["draw"];
  auto stroke = canvas.begin();
  for (int i = 0; i < 150; ++i) {
    canvas.step(*stroke);
    if (i % 50 == 49) stroke = canvas.begin();  // lift the finger now and then
    live.push_back(timePass(rt));
  }
  auto& move = out.ms["move"];
  for (int i = 0; i < 60; ++i) {
    canvas.group->translate(1, 0);
    move.push_back(timePass(rt));
  }
  auto& slide = out.ms["slide"];
  for (int i = 0; i < 40; ++i) {
    canvas.parent->translate(i < 20 ? -37.5 : 37.5, 0);
    slide.push_back(timePass(rt));
  }
  auto& undo = out.ms["undo"];
  for (int i = 0; i < 30; ++i) {
    if (i % 10 == 0 && canvas.group->numChildren() > 1) {
      canvas.group->child(canvas.group->numChildren() - 1)->removeSelf();
    }
    undo.push_back(timePass(rt));
  }
  out.peakMb = statusMb("VmHWM:");
}

// Frames until a replayed canvas shows all of its strokes (outside the timed and measured run).
int settleFrames(int points) {
  Runtime rt(benchOptions());
  auto& d = rt.service<display::Display>();
  d.setRenderEveryPass(true, true);  // time every frame, still ones included
  Canvas canvas(d);
  rt.advance(1000.0 / 30);
  canvas.draw(points);
  std::size_t previous = 0;
  int settled = 0;
  for (int i = 0; i < 90; ++i) {
    rt.advance(1000.0 / 30);
    const auto px = d.presentedPixels();
    const std::size_t hash = std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(px.data()), px.size() * 4));
    if (hash != previous) settled = i + 1;
    previous = hash;
  }
  return settled;
}

void BM_CanvasTurn(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Phases p;
    turn(points, p);
    double total = 0;
    for (auto& [name, v] : p.ms)
      for (double ms : v)
        total += ms;
    state.SetIterationTime(total / 1000);
    state.PauseTiming();
    if (!std::getenv("BENCH_NO_SETTLE")) p.settleFrames = settleFrames(points);
    state.ResumeTiming();
    gRuns[points] = std::move(p);
  }
}

BENCHMARK(BM_CanvasTurn)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Arg(30000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::runBenchmarks(argc, argv);
  std::printf("\n%-7s %-7s %9s %9s %9s %11s\n", "points", "phase", "p50 ms", "p99 ms", "max ms",
              "p99/empty");
  bool ok = !gRuns.empty();
  for (auto& [points, run] : gRuns) {
    for (auto& [phase, v] : run.ms) {
      const double p99 = percentile(v, 0.99);
      double ref = 0;
      if (gRuns.count(0)) ref = percentile(gRuns[0].ms[phase], 0.99);
      std::printf("%-7d %-7s %9.3f %9.3f %9.3f %10.2fx\n", points, phase.c_str(),
                  percentile(v, 0.5), p99, *std::max_element(v.begin(), v.end()),
                  ref > 0 ? p99 / ref : 0.0);
      ok = ok && p99 < 16;
    }
    const double drawing = run.peakMb - run.startMb - run.treeMb;
    std::printf(
        "%-7d memory: %.1f MB at turn start, peak %.1f MB (+%.1f MB, of which the display "
        "objects %.1f MB, drawing them %.1f MB); replay settles after %d frames\n",
        points, run.startMb, run.peakMb, run.peakMb - run.startMb, run.treeMb, drawing,
        run.settleFrames);
    ok = ok && drawing <= 40;
  }
  std::printf("goals (every frame p99 < 16 ms, drawing <= 40 MB beyond the objects): %s\n",
              ok ? "met" : "NOT met");
  return 0;
}
