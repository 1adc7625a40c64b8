// The game's real drawing canvas through a turn, in the headless software renderer at the full
// content size, every frame timed: 3000 points drawn by touches with each tool in turn (pen,
// pencil, marker, brush, roller, spray, highlighter, crayon, eraser) and a fill; the frames after
// it, the canvas sliding with its screen, a replay of the turn's 3000 packed items in one push
// and the frames after that. Beside it, in the same run, the empty canvas: the reference. Also
// the drawer's touch to the notify handed to the link, over loopback.
#include <benchmark/benchmark.h>

#include "FrameTimes.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <engine/core/Runtime.hpp>
#include <engine/display/Display.hpp>
#include <map>
#include <string>
#include <testing/Driver.hpp>
#include <thread>
#include <vector>

#include "PomeloConfig.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/Dictionary.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/PomeloClient.hpp"
#include "pictorio_server/Server.hpp"
#include "scripts/class/drawClass.hpp"
#include "scripts/class/drawDispatch.hpp"

namespace {

using bench::percentile;

using namespace engine;
using bench::Clock;
using bench::ms;
using nlohmann::json;

std::map<std::string, std::vector<double>> gMs;  // phase -> ms per frame
double gReplayItemsPerMs = 0;
int gReplaySettleFrames = -1;  // frames until the replayed canvas costs what a still one does
std::vector<double> gTouchToNotifyMs;

RuntimeOptions benchOptions() {
  RuntimeOptions o;
  o.screenWidth = 1080;
  o.screenHeight = 1920;
  return o;
}

// Packs a drawMessage the way the stand-in relays it (b m e, ac, bh, c, x, y).
std::string pack(const json& m) {
  auto flag = [&](const char* k) { return m.contains(k) ? "1" : "0"; };
  auto two = [&](const char* k) { return m.contains(k) ? m[k].get<std::string>() : "00"; };
  auto five = [&](const char* k) {
    long long v = m.contains(k) ? m[k].get<long long>() : 0;
    char buf[24];  // room for any long long; the packed form uses five
    if (v < 0)
      std::snprintf(buf, sizeof buf, "-%04lld", -v);
    else
      std::snprintf(buf, sizeof buf, "%05lld", v);
    return std::string(buf);
  };
  const std::string c = m.contains("c") ? std::to_string(m["c"].get<int>()) : "0";
  return std::string(flag("b")) + flag("m") + flag("e") + two("ac") + two("bh") + c + five("x") +
         five("y");
}

class Recorder : public client::drawSender {
 public:
  void send(const json& m) override { sent.push_back(m); }
  std::vector<json> sent;
};

struct Turn {
  test::Driver driver{benchOptions()};
  std::shared_ptr<display::Group> host;
  std::shared_ptr<client::drawClass> canvas;
  std::shared_ptr<Recorder> sender = std::make_shared<Recorder>();
  client::drawDispatch dispatch;
  std::vector<std::string> packed;  // what the server would relay
  double top = 222;

  Turn() {
    driver.runtime().console().setSink([](const std::string&) {});
    driver.display().setRenderEveryPass(true, true);  // time every frame, still ones included
    host = display::newGroup();
    client::drawClass::Params p;
    p.group = host;
    p.y = top;
    p.sender = sender;
    p.isIOS = false;
    canvas = client::drawClass::new_(p);
    dispatch.setCanvas(canvas);
    canvas->enableDraw();
    newTurn();
  }
  ~Turn() { canvas->clearAll(); }
  void newTurn() {
    canvas->resetCanvas();
    canvas->setDefaultBrush();
    canvas->setDefaultColor();
    dispatch.drop();
  }
  void own(const json& m) {
    json d = m;
    d["mySelf"] = true;
    dispatch.draw(json{{"data", d}});
    packed.push_back(pack(m));
  }
  void frame(const std::string& phase, const std::function<void()>& work) {
    const auto t0 = Clock::now();
    work();
    gMs[phase].push_back(ms(t0, Clock::now()));
  }
  // A frame with nothing new.
  void idle(const std::string& phase) {
    frame(phase, [&] { driver.step(); });
  }
  // 3000 points: ten strokes of 30 points per tool, one touch event (and frame) each.
  void drawTurn() {
    const char* tools[] = {"D1", "D2", "D5", "D3", "D7", "D6", "D8", "D4", "ERASER"};
    const double cx = driver.display().contentWidth() / 2, cy = top + 0.63 * 1920 / 2;
    int points = 0;
    for (int t = 0; t < 9; ++t) {
      if (std::string(tools[t]) == "ERASER")
        own({{"ac", "DB"}, {"useFreeExtend", false}, {"c", 2}});
      else
        own({{"bh", tools[t]}});
      own({{"bh", "DD"}, {"c", 1 + t % 6}});
      const int strokes = t == 8 ? 12 : 11;
      for (int s = 0; s < strokes && points < 2999; ++s) {
        const double y = -560 + (s * 97 + t * 41) % 1120;
        double x = -480;
        const std::size_t before = sender->sent.size();
        frame("drawing", [&] { driver.touch("began", cx + x, cy + y); });
        for (int i = 1; i < 29; ++i) {
          x += 34;
          const double wy = y + 30 * std::sin(i * 0.6 + s);
          frame("drawing", [&] { driver.touch("moved", cx + x, cy + wy); });
        }
        frame("drawing", [&] { driver.touch("ended", cx + x, cy + y); });
        for (std::size_t i = before; i < sender->sent.size(); ++i)
          packed.push_back(pack(sender->sent[i]));
        points += static_cast<int>(sender->sent.size() - before);
      }
    }
    // And a fill.
    own({{"bh", "D9"}});
    own({{"bh", "DE"}, {"c", 1}});
    frame("drawing", [&] { driver.tap(cx, cy); });
    packed.push_back(pack(json{{"b", true}}));
  }
  void slide() {
    for (int i = 0; i <= 10; ++i)
      frame("sliding", [&] {
        host->setX(-108.0 * i);
        driver.step();
      });
    for (int i = 10; i >= 0; --i)
      frame("sliding", [&] {
        host->setX(-108.0 * i);
        driver.step();
      });
  }
};

void BM_EmptyCanvas(benchmark::State& state) {
  Turn turn;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    turn.driver.step();
    const double d = ms(t0, Clock::now());
    gMs["empty"].push_back(d);
    state.SetIterationTime(d / 1000);
  }
}

void BM_Turn(benchmark::State& state) {
  for (auto _ : state) {
    Turn turn;
    turn.drawTurn();
    for (int i = 0; i < 60; ++i)
      turn.idle("after drawing");
    turn.slide();
    for (int i = 0; i < 120; ++i)
      turn.idle("settled");
    // The replay: the turn's packed items in one push.
    const auto items = turn.packed;
    turn.newTurn();
    turn.driver.step();
    const auto t0 = Clock::now();
    for (const auto& item : items)
      turn.dispatch.draw(json(item));
    const double applied = ms(t0, Clock::now());
    gReplayItemsPerMs = items.size() / std::max(applied, 1e-6);
    // Every frame after it, at least 60 and on until five in a row cost no more than twice the
    // empty canvas's median: the replayed picture has settled.
    const double still = 2 * percentile(gMs["empty"], 0.5);
    int calm = 0;
    for (int i = 0; i < 1800 && (i < 60 || calm < 5); ++i) {
      turn.idle("after replay");
      calm = gMs["after replay"].back() <= still ? calm + 1 : 0;
      if (calm == 5 && gReplaySettleFrames < 0) gReplaySettleFrames = i - 4;
    }
    state.SetIterationTime(applied / 1000);
    state.counters["items"] = static_cast<double>(items.size());
  }
}

// The drawer's touch to the notify handed to its link, through the real protocol client.
void BM_TouchToNotify(benchmark::State& state) {
  pictorio::server::Server server;
  server.listen();
  server.start();
  test::Driver driver(benchOptions());
  driver.runtime().console().setSink([](const std::string&) {});
  using V = PomeloConfig;
  bool entered = false;
  std::weak_ptr<pomelo::PomeloClient> weak;
  pomelo::PomeloClient::Listeners l;
  l[V::ON::CONNECT] = [&](const pomelo::EventRecord&) {
    if (auto c = weak.lock())
      c->request("connector.entryHandler.entry", json{{"uid", "A"}},
                 [&](const json&) { entered = true; });
  };
  auto link = pomelo::PomeloClient::create({{V::VARS::HOST, "127.0.0.1"},
                                            {V::VARS::PORT, server.port()},
                                            {V::VARS::SECURE, false},
                                            {V::VARS::USE_GATE, false},
                                            {V::VARS::AUTO_CONNECT, true}},
                                           l);
  weak = link;
  link->connect();
  const auto end = Clock::now() + std::chrono::seconds(5);
  while (!entered && Clock::now() < end) {
    driver.runtime().runPass();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  Clock::time_point touched, written;
  struct Timed : client::drawSender {
    std::shared_ptr<pomelo::PomeloClient> c;
    Clock::time_point* at;
    void send(const json& m) override {
      c->notify(kRoute, m);
      *at = Clock::now();
    }
  };
  auto sender = std::make_shared<Timed>();
  sender->c = link;
  sender->at = &written;
  client::drawClass::Params p;
  p.group = display::newGroup();
  p.y = 222;
  p.sender = sender;
  p.isIOS = false;
  auto canvas = client::drawClass::new_(p);
  canvas->enableDraw();
  canvas->setDefaultBrush();
  auto& input = driver.input();
  const double cx = 540, cy = 222 + 0.63 * 1920 / 2;
  double x = -400;
  for (auto _ : state) {
    touched = Clock::now();
    input.dispatchTouch(x == -400 ? "began" : "moved", cx + x, cy, 1);
    const double d = ms(touched, written);
    gTouchToNotifyMs.push_back(d);
    state.SetIterationTime(d / 1000);
    x = x >= 400 ? -400 : x + 20;
    driver.runtime().runPass();
  }
  canvas->clearAll();
  link->clean();
  for (int i = 0; i < 3; ++i)
    driver.runtime().runPass();
  server.stop();
  pomelo::Dictionary::instance().clean();
}

BENCHMARK(BM_EmptyCanvas)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Turn)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TouchToNotify)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  bench::runBenchmarks(argc, argv);
  std::printf("\n%-14s %7s %9s %9s %9s\n", "frames", "count", "p50 ms", "p99 ms", "max ms");
  for (const char* phase :
       {"empty", "drawing", "after drawing", "sliding", "settled", "after replay"}) {
    const auto& v = gMs[phase];
    if (v.empty()) continue;
    std::printf("%-14s %7zu %9.3f %9.3f %9.3f\n", phase, v.size(), percentile(v, 0.5),
                percentile(v, 0.99), percentile(v, 1));
  }
  const double empty = percentile(gMs["empty"], 0.5);
  if (empty > 0)
    std::printf("settled / empty canvas (p50): %.2fx (goal <= 1.5x)\n",
                percentile(gMs["settled"], 0.5) / empty);
  std::printf("replay: %.1f items per ms; settles after %d frames\n", gReplayItemsPerMs,
              gReplaySettleFrames);
  std::printf("touch to notify: p50 %.4f ms, p99 %.4f ms (goal <= 1 ms)\n",
              percentile(gTouchToNotifyMs, 0.5), percentile(gTouchToNotifyMs, 0.99));
  return 0;
}
