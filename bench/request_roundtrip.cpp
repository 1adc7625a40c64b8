// Request -> callback round trip on loopback through the whole client stack, beside a bare Beast
// client sending the same bytes to the same server. Prints both and their ratio (goal <= 1.3),
// and the same two in alternating blocks, the ratio a noisy machine does not move.
// Run the release build: bench_request_roundtrip in build/release/bench.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <engine/core/Runtime.hpp>
#include <engine/core/Timers.hpp>
#include <engine/net/IoService.hpp>
#include <engine/net/WebSocketClient.hpp>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "libs/pomelo_client/pomelo_dependencies/classes/Dictionary.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/PomeloClient.hpp"
#include "libs/pomelo_client/pomelo_dependencies/protocols/Message.hpp"
#include "libs/pomelo_client/pomelo_dependencies/protocols/Package.hpp"
#include "pictorio_server/Server.hpp"

namespace {

using nlohmann::json;

const json kBody = {{"uid", "G12345"}, {"msg", "a guess of ordinary length"}, {"n", 42}};
constexpr const char* kRoute = "bench.echo";

pictorio::server::Server& server() {
  static auto* s = [] {
    pictorio::server::ServerOptions o;
    o.heartbeat = 0;
    auto* srv = new pictorio::server::Server(o);
    srv->routes().add(kRoute,
                      [](pictorio::server::Request& r) -> std::optional<json> { return r.body; });
    srv->start();
    return srv;
  }();
  return *s;
}

// A bare Beast client, blocking on its own io_context, sending the package bytes the client
// sends (a fixed id: the server echoes any).
struct BareClient {
  boost::asio::io_context ioc;
  boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws{ioc};
  std::string payload;
  boost::beast::flat_buffer buffer;

  BareClient() {
    boost::asio::ip::tcp::resolver resolver(ioc);
    boost::asio::connect(ws.next_layer(),
                         resolver.resolve("127.0.0.1", std::to_string(server().port())));
    ws.handshake("127.0.0.1", "/");
    ws.text(true);
    const auto body = pomelo::Protocol::strencode(kBody.dump());
    const auto message = pomelo::Message::encode(std::uint32_t{7}, pomelo::Message::TYPE_REQUEST, 0,
                                                 std::string(kRoute), &body);
    const auto package = *pomelo::Package::encode(pomelo::Package::TYPE_DATA, *message);
    payload.assign(package.begin(), package.end());
  }
  ~BareClient() {
    boost::beast::error_code ec;
    ws.close(boost::beast::websocket::close_code::normal, ec);
  }
  BareClient(const BareClient&) = delete;
  BareClient& operator=(const BareClient&) = delete;

  void trip() {
    ws.write(boost::asio::buffer(payload));
    ws.read(buffer);
    benchmark::DoNotOptimize(buffer.data());
    buffer.consume(buffer.size());
  }
  struct Block {
    double wallUs = 0, cpuUs = 0;  // per round trip
  };
  Block block(int trips);
};

std::map<std::string, double> gNsPerOp;

void BM_ClientStack(benchmark::State& state) {
  engine::RuntimeOptions o;
  o.dataDir = std::filesystem::temp_directory_path() / "pictorio-bench-roundtrip";
  engine::Runtime rt(o);
  bool connected = false;
  auto client = pomelo::PomeloClient::create(
      {{"hst", "127.0.0.1"}, {"prt", server().port()}, {"uG", false}, {"auc", false}},
      {{"onc", [&](const pomelo::EventRecord&) { connected = true; }}});
  client->connect();
  for (int i = 0; i < 200000 && !connected; ++i)
    rt.runPass();
  if (!connected) {
    state.SkipWithError("no connection");
    return;
  }
  for (auto _ : state) {
    bool done = false;
    client->request(kRoute, kBody, [&](const json& reply) {
      benchmark::DoNotOptimize(reply);
      done = true;
    });
    // Only the network: the other stages of a pass (drawing above all) are not the link's. The
    // wait blocks in the kernel, as the bare client's read does, instead of spinning on poll().
    auto& io = rt.service<engine::net::IoService>();
    while (!done)
      io.runOneFor(1000);
  }
  client->clean();
  rt.runPass();
  pomelo::Dictionary::instance().clean();
}

// The same round trip inside the real loop at its 30 passes per second: the reply's callback
// runs when it arrives (the loop waits in the network between passes), not at the next pass.
void BM_ClientInLoop(benchmark::State& state) {
  engine::RuntimeOptions o;
  o.dataDir = std::filesystem::temp_directory_path() / "pictorio-bench-roundtrip";
  engine::Runtime rt(o);
  bool connected = false;
  auto client = pomelo::PomeloClient::create(
      {{"hst", "127.0.0.1"}, {"prt", server().port()}, {"uG", false}, {"auc", false}},
      {{"onc", [&](const pomelo::EventRecord&) { connected = true; }}});
  client->connect();
  for (int i = 0; i < 200000 && !connected; ++i)
    rt.runPass();
  if (!connected) {
    state.SkipWithError("no connection");
    return;
  }
  const std::uint64_t passesBefore = rt.passCount();
  const auto t0 = std::chrono::steady_clock::now();
  std::function<void()> next = [&] {
    if (!state.KeepRunning()) {
      rt.quit();
      return;
    }
    client->request(kRoute, kBody, [&](const json& reply) {
      benchmark::DoNotOptimize(reply);
      next();
    });
  };
  rt.timers().performWithDelay(0, [&](const engine::TimerEvent&) { next(); });
  rt.run();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  state.counters["passes_per_s"] = static_cast<double>(rt.passCount() - passesBefore) / seconds;
  client->clean();
  rt.runPass();
  pomelo::Dictionary::instance().clean();
}

// The engine's socket alone inside the real loop, sending the bare client's bytes: what the loop
// and the socket cost, without the protocol layers above them.
void BM_EngineSocketInLoop(benchmark::State& state) {
  engine::RuntimeOptions o;
  o.dataDir = std::filesystem::temp_directory_path() / "pictorio-bench-roundtrip";
  engine::Runtime rt(o);
  BareClient bytes;  // only its payload
  engine::net::WebSocketClient socket(rt);
  std::function<void()> next;
  bool open = false;
  socket.connect("ws://127.0.0.1:" + std::to_string(server().port()) + "/",
                 [&](const engine::net::WebSocketEvent& e) {
                   if (e.type == engine::net::WebSocketEvent::Type::Open) open = true;
                   if (e.type == engine::net::WebSocketEvent::Type::Message && next) next();
                 });
  for (int i = 0; i < 200000 && !open; ++i)
    rt.runPass();
  if (!open) {
    state.SkipWithError("no connection");
    return;
  }
  next = [&] {
    if (!state.KeepRunning()) {
      rt.quit();
      return;
    }
    socket.send(bytes.payload);
  };
  rt.timers().performWithDelay(0, [&](const engine::TimerEvent&) { next(); });
  rt.run();
  next = nullptr;
  socket.close();
  rt.runPass();
}

void BM_BareBeast(benchmark::State& state) {
  BareClient bare;
  for (auto _ : state)
    bare.trip();
}

// In-loop and bare round trips in alternating blocks on the same thread, so a machine whose
// speed drifts (other builds, other tests) slows both alike: the figure is the median of the
// blocks' ratios. Wall time per round trip and this thread's CPU time per round trip.
double threadCpuUs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

BareClient::Block BareClient::block(int trips) {
  const auto wall0 = std::chrono::steady_clock::now();
  const double cpu0 = threadCpuUs();
  for (int i = 0; i < trips; ++i)
    trip();
  const double wall =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - wall0).count();
  return {wall / trips, (threadCpuUs() - cpu0) / trips};
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::map<std::string, double> gInterleaved;

// Per-block figures of one kind of trip: wall and this thread's CPU per round trip.
struct Blocks {
  std::vector<double> wall, cpu;
  void add(double w, double c) {
    wall.push_back(w);
    cpu.push_back(c);
  }
};

void BM_LoopVsBareInterleaved(benchmark::State& state) {
  constexpr int kBlocks = 40, kTrips = 100;
  engine::RuntimeOptions o;
  o.dataDir = std::filesystem::temp_directory_path() / "pictorio-bench-roundtrip";
  engine::Runtime rt(o);
  bool connected = false, socketOpen = false;
  auto client = pomelo::PomeloClient::create(
      {{"hst", "127.0.0.1"}, {"prt", server().port()}, {"uG", false}, {"auc", false}},
      {{"onc", [&](const pomelo::EventRecord&) { connected = true; }}});
  client->connect();
  BareClient bare;
  // The engine's socket alone, on the same loop, sending the bare client's bytes.
  engine::net::WebSocketClient socket(rt);
  std::function<void()> onSocketReply;
  socket.connect("ws://127.0.0.1:" + std::to_string(server().port()) + "/",
                 [&](const engine::net::WebSocketEvent& e) {
                   if (e.type == engine::net::WebSocketEvent::Type::Open) socketOpen = true;
                   if (e.type == engine::net::WebSocketEvent::Type::Message && onSocketReply)
                     onSocketReply();
                 });
  for (int i = 0; i < 200000 && !(connected && socketOpen); ++i)
    rt.runPass();
  if (!connected || !socketOpen) {
    state.SkipWithError("no connection");
    return;
  }
  Blocks loopB, socketB, bareB;
  std::vector<double> wallRatio, cpuRatio, socketRatio;
  for (auto _ : state) {
    int block = 0, trips = 0;
    bool onSocket = false;  // each block: the client's trips, then the socket's, then the bare
    auto wall0 = std::chrono::steady_clock::now();
    double cpu0 = threadCpuUs();
    std::function<void()> next;
    auto request = [&] {
      if (onSocket) {
        socket.send(bare.payload);
        return;
      }
      client->request(kRoute, kBody, [&](const json& reply) {
        benchmark::DoNotOptimize(reply);
        next();
      });
    };
    next = [&] {
      if (trips == kTrips) {
        const double wall =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - wall0)
                .count() /
            kTrips;
        const double cpu = (threadCpuUs() - cpu0) / kTrips;
        trips = 0;
        if (!onSocket) {
          loopB.add(wall, cpu);
          onSocket = true;
        } else {
          socketB.add(wall, cpu);
          onSocket = false;
          // The bare client's block right after, on this thread, inside the same callback.
          const BareClient::Block b = bare.block(kTrips);
          bareB.add(b.wallUs, b.cpuUs);
          wallRatio.push_back(loopB.wall.back() / b.wallUs);
          cpuRatio.push_back(loopB.cpu.back() / b.cpuUs);
          socketRatio.push_back(socketB.wall.back() / b.wallUs);
          if (++block == kBlocks) {
            rt.quit();
            return;
          }
        }
        wall0 = std::chrono::steady_clock::now();
        cpu0 = threadCpuUs();
      }
      ++trips;
      request();
    };
    onSocketReply = [&] { next(); };
    rt.timers().performWithDelay(0, [&](const engine::TimerEvent&) { next(); });
    rt.run();
    onSocketReply = nullptr;
  }
  gInterleaved = {{"loop_us", median(loopB.wall)},      {"bare_us", median(bareB.wall)},
                  {"ratio", median(wallRatio)},         {"loop_cpu_us", median(loopB.cpu)},
                  {"bare_cpu_us", median(bareB.cpu)},   {"cpu_ratio", median(cpuRatio)},
                  {"socket_us", median(socketB.wall)},  {"socket_cpu_us", median(socketB.cpu)},
                  {"socket_ratio", median(socketRatio)}};
  for (const auto& [k, v] : gInterleaved)
    state.counters[k] = v;
  socket.close();
  client->clean();
  rt.runPass();
  pomelo::Dictionary::instance().clean();
}

BENCHMARK(BM_ClientStack)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ClientInLoop)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_EngineSocketInLoop)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BareBeast)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LoopVsBareInterleaved)->UseRealTime()->Iterations(1);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.iterations > 0 && !r.error_occurred)
        gNsPerOp[r.run_name.function_name] = r.real_accumulated_time * 1e9 / r.iterations;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto full = gNsPerOp.find("BM_ClientStack");
  const auto loop = gNsPerOp.find("BM_ClientInLoop");
  const auto bare = gNsPerOp.find("BM_BareBeast");
  if (full != gNsPerOp.end() && bare != gNsPerOp.end() && bare->second > 0) {
    std::printf("round trip: client stack %.1f us, bare Beast %.1f us, ratio %.2f (goal <= 1.3)\n",
                full->second / 1000, bare->second / 1000, full->second / bare->second);
  }
  if (loop != gNsPerOp.end() && bare != gNsPerOp.end() && bare->second > 0) {
    std::printf(
        "round trip inside the real loop: %.1f us, ratio to bare Beast %.2f (goal <= 1.3)\n",
        loop->second / 1000, loop->second / bare->second);
  }
  if (!gInterleaved.empty()) {
    std::printf(
        "interleaved blocks (median): inside the loop %.1f us, bare Beast %.1f us, ratio %.2f "
        "(goal <= 1.3); this thread's CPU per trip %.1f us against %.1f us (%.2fx)\n",
        gInterleaved["loop_us"], gInterleaved["bare_us"], gInterleaved["ratio"],
        gInterleaved["loop_cpu_us"], gInterleaved["bare_cpu_us"], gInterleaved["cpu_ratio"]);
    std::printf(
        "  of which the engine's socket alone in the loop, same bytes: %.1f us, ratio %.2f; CPU "
        "per trip %.1f us\n",
        gInterleaved["socket_us"], gInterleaved["socket_ratio"], gInterleaved["socket_cpu_us"]);
  }
  server().stop();
  benchmark::Shutdown();
  return 0;
}
