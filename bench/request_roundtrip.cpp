// Request -> callback round trip on loopback through the whole client stack, beside a bare Beast
// client sending the same bytes to the same server. Prints both and their ratio (goal <= 1.3).
// Run the release build: bench_request_roundtrip in build/release/bench.
#include <benchmark/benchmark.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <engine/core/Runtime.hpp>
#include <engine/core/Timers.hpp>
#include <engine/net/IoService.hpp>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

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

void BM_BareBeast(benchmark::State& state) {
  namespace beast = boost::beast;
  namespace asio = boost::asio;
  asio::io_context ioc;
  asio::ip::tcp::resolver resolver(ioc);
  beast::websocket::stream<asio::ip::tcp::socket> ws(ioc);
  asio::connect(ws.next_layer(), resolver.resolve("127.0.0.1", std::to_string(server().port())));
  ws.handshake("127.0.0.1", "/");
  ws.text(true);
  // The same package bytes the client sends (a fixed id: the server echoes any).
  const auto body = pomelo::Protocol::strencode(kBody.dump());
  const auto message = pomelo::Message::encode(std::uint32_t{7}, pomelo::Message::TYPE_REQUEST, 0,
                                               std::string(kRoute), &body);
  const auto package = *pomelo::Package::encode(pomelo::Package::TYPE_DATA, *message);
  const std::string payload(package.begin(), package.end());
  beast::flat_buffer buffer;
  for (auto _ : state) {
    ws.write(asio::buffer(payload));
    ws.read(buffer);
    benchmark::DoNotOptimize(buffer.data());
    buffer.consume(buffer.size());
  }
  beast::error_code ec;
  ws.close(beast::websocket::close_code::normal, ec);
}

BENCHMARK(BM_ClientStack)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ClientInLoop)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BareBeast)->UseRealTime()->MinTime(2.0);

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
  server().stop();
  benchmark::Shutdown();
  return 0;
}
