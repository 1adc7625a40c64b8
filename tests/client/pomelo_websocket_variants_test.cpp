/*
 * Connects two socket classes to a loopback server and compares what they report. Each socket
 * hands its reports to a callback that collects them in the fixture; a test connects, pumps the
 * runtime until a state such as "opn", "cls" or "err" turns up, and then looks at the reports and
 * the console. The first class logs the opening and passes the close event on, while the second
 * does neither. The TLS test puts a relay in front of the same plain server.
 */
#include <gtest/gtest.h>

#include <engine/core/Runtime.hpp>

#include <engine/net/WebSocketClient.hpp>

#include "PomeloConfig.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/PomeloWebSocket.hpp"
#include "support/LoopbackPeers.hpp"
#include "support/TempDir.hpp"
#include "support/TestRuntime.hpp"

namespace {

using pomelo::SocketReport;
using testsupport::pumpUntil;

struct ConnectorSockets : ::testing::Test {
  testsupport::TempDir dir{"connector-sockets"};
  // Takes its path from dir, so dir has to be declared first; it is also destroyed after the
  // runtime that uses it.
  engine::Runtime rt{testsupport::runtimeOptions(dir.path())};
  testsupport::WsTestServer server;
  std::vector<SocketReport> reports;

  template <class Socket>
  std::shared_ptr<Socket> make() {
    // The callback holds a bare pointer to the fixture, so a socket must not report once the
    // fixture is gone.
    return std::make_shared<Socket>([this](const SocketReport& r) { reports.push_back(r); });
  }
  // Searches the whole list, so a report from before the call also counts and ends the wait at
  // once.
  bool waitFor(const std::string& state) {
    return pumpUntil(rt, [&] {
      for (auto& r : reports)
        if (r.state == state) return true;
      return false;
    });
  }
};

TEST_F(ConnectorSockets, FirstSocketLogsTheOpenAndReportsCloseWithItsEvent) {
  auto socket = make<pomelo::PomeloWebSocket>();
  socket->connect({"127.0.0.1", server.port(), false, false});
  ASSERT_TRUE(waitFor("opn"));
  EXPECT_TRUE(rt.console().contains("FROM PomeloWebSocket : Processing connection..."));
  server.sendClose(4000, "bye");
  ASSERT_TRUE(waitFor("cls"));
  EXPECT_EQ(reports.back().toJson()["msg"]["code"], 4000);
  socket->clean();
}

TEST_F(ConnectorSockets, SecondSocketIsQuietOnOpenAndReportsWithoutMsg) {
  auto socket = make<pomelo::PomeloWebSocketV2>();
  socket->connect({"127.0.0.1", server.port(), false, false});
  ASSERT_TRUE(waitFor("opn"));
  EXPECT_FALSE(rt.console().contains("Processing connection"));
  EXPECT_EQ(reports.back().host, "127.0.0.1");
  server.sendClose(4000, "bye");
  ASSERT_TRUE(waitFor("cls"));
  // The close becomes an empty object, so a reader of this JSON finds neither code nor reason.
  EXPECT_EQ(reports.back().toJson(), nlohmann::json::object());
  socket->clean();
}

TEST_F(ConnectorSockets, MissingAddressIsAnErrorOnlyForTheFirstSocket) {
  auto first = make<pomelo::PomeloWebSocket>();
  first->connect({"127.0.0.1", std::nullopt, false, false});
  // The error is reported from within connect, before the runtime is pumped.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].state, "err");
  EXPECT_EQ(reports[0].toJson()["msg"], "");
  auto second = make<pomelo::PomeloWebSocketV2>();
  second->connect({"127.0.0.1", std::nullopt, false, false});
  EXPECT_EQ(reports.size(), 1u);
  EXPECT_TRUE(rt.console().contains("FROM : PomeloWebSocket : Host and port not found!!"));
}

}  // namespace

namespace {

TEST_F(ConnectorSockets, ClientSettingsGiveTheClassTheSocketAndTlsDefaults) {
  auto& config = PomeloConfig::instance();
  EXPECT_EQ(config.getPomeloClass(), &pomelo::PomeloClient::create);
  EXPECT_EQ(config.getSslParams(), (nlohmann::json{{"protocol", "tlsv1"}}));
  // The setting is a factory that takes the runtime. The socket it makes is Closed because nothing
  // has connected it yet.
  auto socket = config.getWebSocket()(rt);
  ASSERT_TRUE(socket);
  EXPECT_EQ(socket->state(), engine::net::WebSocketClient::State::Closed);
}

}  // namespace

#include "support/TlsRelay.hpp"

namespace {

TEST_F(ConnectorSockets, SecureOptionConnectsOverTlsAndRefusesAnUntrustedServer) {
  testsupport::TempDir certs{"connector-tls"};
  ASSERT_TRUE(testsupport::makeThrowawayCertificate(certs.path()));
  // The relay ends the TLS connection and passes the data to the plain server, so server.nextFrame
  // can still see what the socket sent.
  testsupport::TlsRelay relay(certs.path() / "cert.pem", certs.path() / "key.pem", server.port());
  auto socket = make<pomelo::PomeloWebSocket>();
  socket->connect({"localhost", relay.port(), true, false});
  ASSERT_TRUE(waitFor("err"));
  EXPECT_EQ(reports.back().event.code, 3001);
  // Leaves only reports of the second attempt for the wait below.
  reports.clear();
  // Makes the generated certificate its own authority. The same socket then connects, so the
  // setting takes effect without building a new socket or runtime.
  rt.mutableOptions().settings["tlsCaFile"] = (certs.path() / "cert.pem").string();
  socket->connect({"localhost", relay.port(), true, false});
  ASSERT_TRUE(waitFor("opn"));
  EXPECT_TRUE(socket->send("x"));
  ASSERT_TRUE(server.nextFrame());
  socket->clean();
}

}  // namespace
