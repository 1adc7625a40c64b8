/*
 * Runs WebSocketClient against a loopback server and checks both sides: the events the listener
 * gets and the frames the server receives. A test usually opens the link through the fixture, lets
 * either side act, and pumps the runtime until the expected event or frame arrives, because the
 * client works inside the runtime's loop. The tests cover exact payloads, fragmented and split
 * messages, the ways a link can end with their codes, and replacing a connection. The last part
 * puts a TLS relay in front of the same server to check certificates.
 */
#include <gtest/gtest.h>

#include <engine/core/Runtime.hpp>
#include <engine/net/WebSocketClient.hpp>
#include <engine/system/System.hpp>

#include "support/LoopbackPeers.hpp"
#include "support/TempDir.hpp"
#include "support/TestRuntime.hpp"

namespace {

using engine::net::WebSocketClient;
using engine::net::WebSocketEvent;
using testsupport::pumpUntil;
using testsupport::WsTestServer;
using Type = WebSocketEvent::Type;

// One data dir for the whole test program, unique to this process.
const std::filesystem::path& dataDir() {
  static testsupport::TempDir dir("ws");
  return dir.path();
}

engine::RuntimeOptions options() {
  return testsupport::runtimeOptions(dataDir());
}

// Members are built in the order written, so rt must stay above ws, which refers to a service
// owned by that runtime.
struct Fixture : ::testing::Test {
  engine::Runtime rt{options()};
  WsTestServer server;
  WebSocketClient& ws = rt.service<WebSocketClient>();
  std::vector<WebSocketEvent> events;

  // Adds to the one event list whichever connection it is used for, so a test that connects
  // several times has to clear the list in between.
  WebSocketClient::Listener record() {
    return [this](const WebSocketEvent& e) { events.push_back(e); };
  }
  // Looks at all events so far, not just new ones: it succeeds at once if one of this type is
  // already in the list.
  bool waitFor(Type type, double ms = 3000) {
    return pumpUntil(
        rt,
        [&] {
          for (auto& e : events) {
            if (e.type == type) return true;
          }
          return false;
        },
        ms);
  }
  int count(Type type) const {
    int n = 0;
    for (auto& e : events)
      n += e.type == type;
    return n;
  }
  // Gives null if there is no such event. The pointer leads into the vector and may dangle once
  // another event is added, so use it before pumping again.
  const WebSocketEvent* last(Type type) const {
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
      if (it->type == type) return &*it;
    }
    return nullptr;
  }
  // The client writes only while the loop runs, so wait with the loop running.
  std::optional<testsupport::WsFrame> nextFrame(WsTestServer& from) {
    // Asks the server without waiting and leaves the waiting to the pump, which keeps the client
    // running. The result is empty if the pump gives up first.
    std::optional<testsupport::WsFrame> f;
    pumpUntil(rt, [&] { return (f = from.nextFrame(0)).has_value(); });
    return f;
  }
  std::optional<testsupport::WsFrame> nextFrame() { return nextFrame(server); }
  void open() {
    ws.connect(server.url(), record());
    ASSERT_TRUE(waitFor(Type::Open));
    ASSERT_TRUE(server.waitForClient());
    ASSERT_EQ(ws.state(), WebSocketClient::State::Open);
  }
};

TEST_F(Fixture, SendsTextPayloadBytesExactlyEvenWhenNotUtf8) {
  open();
  EXPECT_EQ(server.lastRequestTarget(), "/");
  // Bytes above 127 that are no valid UTF-8, as the link's packages carry them.
  const std::string payload("\x01\x00\x00\x05\xC0\xFF\x80\xFE\x7F", 9);
  // The payload was built with its length, 9, because it contains zero bytes that would end a
  // plain C string early.
  ASSERT_TRUE(ws.send(payload));
  ASSERT_TRUE(ws.send(""));
  auto frame = nextFrame();
  ASSERT_TRUE(frame);
  // Opcode 1 is a text frame even though the bytes are not valid UTF-8. Masking is required of
  // frames a client sends.
  EXPECT_EQ(frame->opcode, 1);
  EXPECT_TRUE(frame->fin);
  EXPECT_TRUE(frame->masked);
  EXPECT_EQ(frame->payload, payload);
  // An empty message is still a frame of its own and must not be skipped.
  auto empty = nextFrame();
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->payload, "");
}

// Sent buffers are reused: a message never carries bytes of an earlier, longer one.
TEST_F(Fixture, MessagesOfChangingSizeEachArriveExact) {
  open();
  // The sizes use all three length forms of the protocol: up to 125 bytes in the second header
  // byte (70), up to 65535 in two more bytes (1000), and beyond that in eight (100000). Each pair
  // goes from long to short, so leftover bytes would show.
  const std::vector<std::string> payloads = {
      std::string(100000, 'L'), "short", std::string(1000, 'm'), "x", std::string(70, 'n'), ""};
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    ASSERT_TRUE(ws.send(payloads[i]));
    if (i % 2 == 1) {
      // Two at a time: the second is queued behind the first.
      auto a = nextFrame();
      auto b = nextFrame();
      ASSERT_TRUE(a && b);
      EXPECT_EQ(a->payload, payloads[i - 1]);
      EXPECT_EQ(b->payload, payloads[i]);
    }
  }
}

TEST_F(Fixture, DeliversTextBinaryAndFragmentedMessagesWhole) {
  open();
  // Two packages in one binary message, as the server sends them.
  const std::string packages("\x03\x00\x00\x00\x04\x00\x00\x02{}", 10);
  server.sendBinary(packages);
  server.sendText("hello");
  // Opcode 2 starts a binary message and opcode 0 continues it. The last frame has fin set, so
  // "ab", "cd" and "ef" must come out as one binary message, "abcdef".
  server.sendFrame(2, "ab", /*fin=*/false);
  server.sendFrame(9, "ping");  // a ping between fragments is answered, not delivered
  server.sendFrame(0, "cd", /*fin=*/false);
  server.sendFrame(0, "ef", /*fin=*/true);
  ASSERT_TRUE(pumpUntil(rt, [&] { return count(Type::Message) == 3; }));
  std::vector<WebSocketEvent> messages;
  for (auto& e : events) {
    if (e.type == Type::Message) messages.push_back(e);
  }
  EXPECT_TRUE(messages[0].binary);
  EXPECT_EQ(messages[0].data, packages);
  EXPECT_FALSE(messages[1].binary);
  EXPECT_EQ(messages[1].data, "hello");
  EXPECT_TRUE(messages[2].binary);
  EXPECT_EQ(messages[2].data, "abcdef");
  // Opcode 10 is a pong, which has to carry the payload of the ping it answers.
  auto pong = nextFrame();
  ASSERT_TRUE(pong);
  EXPECT_EQ(pong->opcode, 10);
  EXPECT_EQ(pong->payload, "ping");
}

TEST_F(Fixture, MessagesSplitOverReadsOrSharingOneArriveWholeAndExact) {
  open();
  // A 300-byte binary message whose head comes alone, then its rest together with a short text
  // message: each is delivered once, whole, and the short one carries nothing of the long one.
  std::string longPayload(300, '\0');
  // Neighbouring bytes differ, so a shifted or missing piece changes the comparison, which a run
  // of equal bytes could hide.
  for (std::size_t i = 0; i < longPayload.size(); ++i)
    longPayload[i] = static_cast<char>(i * 7);
  // 0x82 is a final binary frame and 0x7E says that a two-byte length follows. The cut falls
  // inside that length: 0x01 here and 0x2C in the rest give 0x012C, which is 300.
  const std::string head("\x82\x7E\x01", 3);
  std::string rest("\x2C", 1);
  rest += longPayload;
  // 0x81 is a final text frame and 0x05 its length, sent in the same write as the end of the long
  // message.
  rest += std::string("\x81\x05", 2) + "hello";
  server.sendRaw(head);
  // Gives the client several passes to read the lone head, which must not yield a message yet.
  for (int i = 0; i < 5; ++i)
    rt.runPass();
  EXPECT_EQ(count(Type::Message), 0);
  server.sendRaw(rest);
  ASSERT_TRUE(pumpUntil(rt, [&] { return count(Type::Message) == 2; }));
  std::vector<WebSocketEvent> messages;
  for (auto& e : events) {
    if (e.type == Type::Message) messages.push_back(e);
  }
  EXPECT_TRUE(messages[0].binary);
  EXPECT_EQ(messages[0].data, longPayload);
  EXPECT_FALSE(messages[1].binary);
  EXPECT_EQ(messages[1].data, "hello");
}

TEST_F(Fixture, ClientCloseSendsCode1000AndReportsCloseAfterTheServerAnswers) {
  open();
  ws.close();
  EXPECT_EQ(ws.state(), WebSocketClient::State::Closing);
  auto frame = nextFrame();
  ASSERT_TRUE(frame);
  ASSERT_EQ(frame->opcode, 8);
  ASSERT_GE(frame->payload.size(), 2u);
  // The code comes first in the payload, high byte first: 0x03 and 0xE8 give 3 * 256 + 232 = 1000.
  // The casts matter because a signed char would turn 0xE8 negative and spoil the result.
  int code = static_cast<unsigned char>(frame->payload[0]) << 8 |
             static_cast<unsigned char>(frame->payload[1]);
  EXPECT_EQ(code, 1000);
  EXPECT_EQ(frame->payload.substr(2), "Purpose for connection has been fulfilled");
  ASSERT_TRUE(waitFor(Type::Close));
  EXPECT_EQ(last(Type::Close)->code, 1000);
  EXPECT_EQ(ws.state(), WebSocketClient::State::Closed);
  // A link ends with a single final event, either a close or an error, not both.
  EXPECT_EQ(count(Type::Close) + count(Type::Error), 1);
  EXPECT_TRUE(server.waitForDisconnect());
}

TEST_F(Fixture, ServerCloseWithCodeAndReasonShowsAlertAndIsAnswered) {
  open();
  server.sendClose(4000, "kicked out");
  ASSERT_TRUE(waitFor(Type::Close));
  EXPECT_EQ(last(Type::Close)->code, 4000);
  EXPECT_EQ(last(Type::Close)->reason, "kicked out");
  // The client itself raises this alert through the System service of the same runtime; the
  // listener takes no part in it.
  auto& alerts = rt.service<engine::system::System>().alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].title, "error code 4000");
  EXPECT_EQ(alerts[0].message, "reason kicked out");
  EXPECT_EQ(alerts[0].buttons, std::vector<std::string>{"ok"});
  // The answer's first two bytes are the code again: 0x0F and 0xA0 give 15 * 256 + 160 = 4000.
  auto answer = nextFrame();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->opcode, 8);
  // Beast answers with the same code (its answer carries no reason text).
  EXPECT_EQ(answer->payload.substr(0, 2), std::string("\x0f\xa0", 2));
}

// The server ends the link in the middle of a fragmented message.
TEST_F(Fixture, LinkEndingMidMessageDeliversNoPartialMessage) {
  struct Case {
    const char* name;
    bool closeFrame;
    int code;
  };
  // A link that drops without a close frame is reported as 1006, otherwise the server's own code
  // is passed on. Both cases share one runtime, so the alerts add up over them.
  for (Case c : {Case{"drop", false, 1006}, Case{"close frame", true, 1001}}) {
    SCOPED_TRACE(c.name);
    // Without this, the open and close events of the first case would satisfy the waits of the
    // second.
    events.clear();
    open();
    server.sendFrame(1, "half of a mess", /*fin=*/false);
    if (c.closeFrame) {
      server.sendClose(1001, "going away");
    } else {
      server.drop();
    }
    ASSERT_TRUE(waitFor(Type::Close));
    EXPECT_EQ(count(Type::Message), 0);
    EXPECT_EQ(last(Type::Close)->code, c.code);
    EXPECT_EQ(ws.state(), WebSocketClient::State::Closed);
    ASSERT_TRUE(server.waitForDisconnect());
  }
  // Only the close frame with a code and a reason raised an alert.
  EXPECT_EQ(rt.service<engine::system::System>().alerts().size(), 1u);
}

TEST_F(Fixture, MalformedFrameClosesWithProtocolError) {
  open();
  // 0x83 is the final bit plus opcode 3, which the protocol leaves undefined. The client reports
  // it as a close with 1002, not as an error event.
  server.sendRaw(std::string("\x83\x00", 2));  // reserved opcode
  ASSERT_TRUE(waitFor(Type::Close));
  EXPECT_EQ(last(Type::Close)->code, 1002);
  EXPECT_EQ(last(Type::Close)->reason, "Termination due to protocol error");
}

// A refused TCP connect ends in a close event with 1006, unlike a failed handshake, which ends in
// an error event.
TEST_F(Fixture, RefusedConnectionClosesWithoutOpening) {
  ws.connect("ws://127.0.0.1:" + std::to_string(testsupport::refusedPort()) + "/", record());
  ASSERT_TRUE(waitFor(Type::Close));
  EXPECT_EQ(count(Type::Open), 0);
  EXPECT_EQ(last(Type::Close)->code, 1006);
  EXPECT_EQ(ws.state(), WebSocketClient::State::Closed);
}

TEST_F(Fixture, CloseBeforeTheLinkIsUpEndsTheAttempt) {
  testsupport::BlackHole hole;
  ws.connect("ws://127.0.0.1:" + std::to_string(hole.port()) + "/", record());
  EXPECT_EQ(ws.state(), WebSocketClient::State::Connecting);
  ws.close();
  ASSERT_TRUE(waitFor(Type::Close));
  // Goes on a little longer to catch a second event from the abandoned attempt; the close must
  // remain the only one.
  testsupport::pumpFor(rt, 50);
  EXPECT_EQ(events.size(), 1u);
  EXPECT_EQ(last(Type::Close)->code, 1000);
  EXPECT_EQ(ws.state(), WebSocketClient::State::Closed);
}

TEST_F(Fixture, RejectedUpgradeIsAnInvalidHandshakeError) {
  // The TCP connection still succeeds, so this fails one step later than a refused port, at the
  // HTTP upgrade.
  server.setAcceptUpgrades(false);
  ws.connect(server.url(), record());
  ASSERT_TRUE(waitFor(Type::Error));
  EXPECT_EQ(last(Type::Error)->code, 3002);
  EXPECT_EQ(last(Type::Error)->reason, "Received invalid websocket handshake");
  EXPECT_EQ(count(Type::Open) + count(Type::Close), 0);
}

TEST_F(Fixture, BadAddressIsAnErrorNotACrash) {
  // In order: no address at all, a scheme other than ws, an empty host, and a port above 65535.
  // Each must give exactly one error event through the listener.
  for (const char* url : {"", "http://127.0.0.1:1/", "ws://:80/", "ws://127.0.0.1:99999/"}) {
    SCOPED_TRACE(url);
    events.clear();
    ws.connect(url, record());
    ASSERT_TRUE(waitFor(Type::Error));
    EXPECT_EQ(events.size(), 1u);
  }
}

TEST_F(Fixture, SendOnAClosedSocketIsRefusedWithALine) {
  EXPECT_FALSE(ws.send("x"));
  EXPECT_TRUE(rt.console().contains("WebSocket: send refused"));
  open();
  // From here the socket is closing and later closed, and both states must refuse to send, just as
  // before the first connect.
  ws.close();
  EXPECT_FALSE(ws.send("late"));
  ASSERT_TRUE(waitFor(Type::Close));
  EXPECT_FALSE(ws.send("later"));
  ws.close();  // closing twice does nothing
  // The first frame to reach the server is the close frame, which shows that "late" was not sent.
  auto frame = nextFrame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->opcode, 8);
}

TEST_F(Fixture, NewConnectionNeverSeesEventsOfTheOldOne) {
  open();
  WsTestServer second;
  std::vector<WebSocketEvent> secondEvents;
  // Connecting while a link is open replaces it. The two listeners fill separate lists, so an
  // event from the old link arriving at either one would be noticed.
  ws.connect(second.url(), [&](const WebSocketEvent& e) { secondEvents.push_back(e); });
  server.sendText("for the old listener");
  ASSERT_TRUE(pumpUntil(rt, [&] { return !secondEvents.empty(); }));
  ASSERT_TRUE(second.waitForClient());
  // The old link is closed politely; its message and close reach nobody.
  auto closing = nextFrame();
  ASSERT_TRUE(closing);
  EXPECT_EQ(closing->opcode, 8);
  testsupport::pumpFor(rt, 100);
  // One event, the new link's open, although the old server sent a text and the old link was
  // closed in the meantime.
  ASSERT_EQ(secondEvents.size(), 1u);
  EXPECT_EQ(secondEvents[0].type, Type::Open);
  EXPECT_EQ(count(Type::Message), 0);
  EXPECT_EQ(count(Type::Close), 0);
  second.sendText("for the new one");
  ASSERT_TRUE(pumpUntil(rt, [&] { return secondEvents.size() == 2; }));
  EXPECT_EQ(secondEvents[1].data, "for the new one");
}

TEST_F(Fixture, ListenerMayReconnectFromInsideItsCloseEvent) {
  int opens = 0;
  // The first open makes the server drop the link, and the close that follows reconnects with the
  // same listener. The second open raises the count to 2, so neither condition holds again and the
  // link stays up. The function refers to itself, so it must outlive the pumping.
  std::function<void(const WebSocketEvent&)> listener = [&](const WebSocketEvent& e) {
    if (e.type == Type::Open && ++opens == 1) server.drop();
    if (e.type == Type::Close && opens == 1) ws.connect(server.url(), listener);
  };
  ws.connect(server.url(), listener);
  ASSERT_TRUE(pumpUntil(rt, [&] { return opens == 2; }));
  EXPECT_EQ(ws.state(), WebSocketClient::State::Open);
}

TEST_F(Fixture, CloseWithoutAnAnswerEndsAfterTheWait) {
  server.setEchoClose(false);
  open();
  ws.close();
  ASSERT_TRUE(nextFrame());
  // The client waits longer than 3 seconds but less than about 6 for the server's close frame. It
  // then ends the link itself and still reports 1000, the code it had sent.
  testsupport::pumpFor(rt, 3000);
  EXPECT_EQ(count(Type::Close), 0);  // still waiting for the server's close frame
  ASSERT_TRUE(waitFor(Type::Close, 3000));
  EXPECT_EQ(last(Type::Close)->code, 1000);
  EXPECT_EQ(ws.state(), WebSocketClient::State::Closed);
}

TEST(WebSocketClientLifetime, DestroyingAnOpenClientClosesTheLink) {
  engine::Runtime rt(options());
  WsTestServer server;
  {
    // Built directly instead of fetched from the runtime, so the end of this block destroys it
    // while the link is open.
    WebSocketClient ws(rt);
    bool opened = false;
    ws.connect(server.url(), [&](const WebSocketEvent& e) { opened |= e.type == Type::Open; });
    ASSERT_TRUE(pumpUntil(rt, [&] { return opened; }));
  }
  std::optional<testsupport::WsFrame> frame;
  // The close frame can go out after the client object is gone, so the loop has to keep running
  // for it to be written.
  pumpUntil(rt, [&] { return (frame = server.nextFrame(0)).has_value(); });
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->opcode, 8);
}

}  // namespace

#include "support/TlsRelay.hpp"

namespace {

// Adds a TLS relay in front of the plain server of the base fixture. The certificate is made in
// the directory declared above it, so certs must stay before haveCert.
struct SecureLink : Fixture {
  testsupport::TempDir certs{"ws-tls"};
  bool haveCert = testsupport::makeThrowawayCertificate(certs.path());
  std::unique_ptr<testsupport::TlsRelay> relay;

  // The relay is made here and not as an initialised member because it needs the certificate
  // files, and a failed ASSERT can stop the test from SetUp but cannot be used in a constructor.
  void SetUp() override {
    ASSERT_TRUE(haveCert) << "openssl could not make a throw-away certificate";
    relay = std::make_unique<testsupport::TlsRelay>(certs.path() / "cert.pem",
                                                    certs.path() / "key.pem", server.port());
  }
  // Uses the name and not the address, because the certificate is issued for "localhost".
  std::string url() const { return "wss://localhost:" + std::to_string(relay->port()) + "/"; }
};

TEST_F(SecureLink, CertificateTrustedThroughTheCaSettingCarriesTheLink) {
  // The client already exists at this point, so it has to read the setting when it connects, not
  // when it is built.
  rt.mutableOptions().settings["tlsCaFile"] = (certs.path() / "cert.pem").string();
  ws.connect(url(), record());
  ASSERT_TRUE(waitFor(Type::Open));
  EXPECT_EQ(server.lastRequestTarget(), "/");
  ASSERT_TRUE(ws.send("hello"));
  auto frame = server.nextFrame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->payload, "hello");
  server.sendBinary(std::string("\x04\x00\x00\x00", 4));
  ASSERT_TRUE(waitFor(Type::Message));
  EXPECT_TRUE(last(Type::Message)->binary);
  ws.close();
  ASSERT_TRUE(waitFor(Type::Close));
}

TEST_F(SecureLink, CertificateThatDoesNotVerifyIsRefused) {
  // Not in the system's store and no CA setting: the handshake is refused, nothing goes out.
  ws.connect(url(), record());
  ASSERT_TRUE(waitFor(Type::Error));
  EXPECT_EQ(last(Type::Error)->code, 3001);
  EXPECT_EQ(count(Type::Open), 0);
  // The relay accepted the TCP connection, but with the handshake refused nothing was passed on to
  // the server behind it.
  EXPECT_EQ(server.clientsAccepted(), 0);
  // Nor does a trusted certificate for another name: it names "localhost", not the address.
  rt.mutableOptions().settings["tlsCaFile"] = (certs.path() / "cert.pem").string();
  // The error of the first attempt would otherwise satisfy the next wait.
  events.clear();
  ws.connect("wss://127.0.0.1:" + std::to_string(relay->port()) + "/", record());
  ASSERT_TRUE(waitFor(Type::Error));
  EXPECT_EQ(last(Type::Error)->code, 3001);
  EXPECT_EQ(count(Type::Open), 0);
  EXPECT_EQ(server.clientsAccepted(), 0);
}

// A CA file that cannot be read gives the same code, 3001, as a certificate that fails to verify;
// the client does not go on without it.
TEST_F(SecureLink, UnreadableCaFileFailsTheAttemptAtOnce) {
  rt.mutableOptions().settings["tlsCaFile"] = (certs.path() / "missing.pem").string();
  ws.connect(url(), record());
  ASSERT_TRUE(waitFor(Type::Error));
  EXPECT_EQ(last(Type::Error)->code, 3001);
}

}  // namespace
