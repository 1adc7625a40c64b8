#pragma once

// Client against the stand-in server on loopback: a runtime on a virtual clock whose network is
// polled while the test waits in real time, and a server on its own thread and a free port.

#include <gtest/gtest.h>

#include <chrono>
#include <engine/core/Runtime.hpp>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "libs/others/CallbackHandler.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/Dictionary.hpp"
#include "pictorio_server/Server.hpp"
#include "support/TestRuntime.hpp"

namespace linkflow {

using nlohmann::json;
using pictorio::server::Received;
using pictorio::server::Server;
using pictorio::server::ServerOptions;

class LinkFlow : public ::testing::Test {
 protected:
  virtual ServerOptions serverOptions() {
    ServerOptions o;
    o.heartbeat = 3;
    o.timeout = 10;
    return o;
  }

  void SetUp() override {
    startServer(0);
    rt = std::make_unique<engine::Runtime>(
        testsupport::runtimeOptions(std::filesystem::temp_directory_path() / "pictorio-link-flows",
                                    {{"server", "127.0.0.1:" + std::to_string(port)}}));
  }

  void TearDown() override {
    cleanUp();
    for (int i = 0; i < 3; ++i)
      rt->runPass();
    rt.reset();
    if (server) server->stop();
    pomelo::Dictionary::instance().clean();
  }

  // Tests drop their clients here, before the runtime goes.
  virtual void cleanUp() {}

  void startServer(std::uint16_t wanted) {
    auto o = serverOptions();
    o.port = wanted;
    server = std::make_unique<Server>(o);
    for (int attempt = 0; attempt < 50 && !server->listen(); ++attempt)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    server->start();
    port = server->port();
    ASSERT_NE(port, 0);
  }

  // Runs loop passes at the current virtual time until pred holds or realMs pass.
  bool pump(const std::function<bool()>& pred, int realMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    while (std::chrono::steady_clock::now() < end) {
      rt->runPass();
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return pred();
  }

  // Moves virtual time in frame steps, giving the network a moment at each step.
  void advance(double ms, int settlePasses = 3) {
    const double step = 1000.0 / 30;
    double done = 0;
    while (done < ms) {
      const double d = std::min(step, ms - done);
      rt->advance(d);
      done += d;
      for (int i = 0; i < settlePasses; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        rt->runPass();
      }
    }
  }

  std::size_t countReceived(const std::function<bool(const Received&)>& pred) const {
    std::size_t n = 0;
    for (const auto& r : server->received())
      if (pred(r)) ++n;
    return n;
  }

  std::unique_ptr<Server> server;
  std::unique_ptr<engine::Runtime> rt;
  std::uint16_t port = 0;
};

}  // namespace linkflow
