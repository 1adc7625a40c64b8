/*
 * Runs a real server on the loopback interface and talks to it through a hand-written WebSocket
 * client, so that odd frames can be sent and replies checked byte by byte. The client must connect
 * and upgrade before it exchanges frames. What it receives collects in one buffer, from which the
 * upgrade and the frame reader each remove what they have used. The tests follow a session from
 * handshake to close, and a protocol error.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "pictorio_server/Server.hpp"
#include "pictorio_server/WsFrames.hpp"

namespace {

using namespace pictorio::server;
using nlohmann::json;

// A bare RFC 6455 client over a blocking socket, for checks below the client library.
class RawClient {
 public:
  // A failed connection is only recorded, so a test should check `connected()` or the result of
  // `upgrade()` before going on.
  explicit RawClient(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool connected() const { return connected_; }
  // `MSG_NOSIGNAL` makes a write to a closed connection return an error; otherwise SIGPIPE could
  // end the whole test run.
  void sendText(const std::string& s) { ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL); }
  void sendFrame(int opcode, const Bytes& payload, bool fin = true) {
    // Client frames have to be masked. The key may be fixed, since the server only undoes it.
    const std::uint8_t mask[4] = {0xA1, 0xB2, 0xC3, 0xD4};
    auto frame = ws::buildFrame(opcode, payload.data(), payload.size(), fin, mask);
    ::send(fd_, frame.data(), frame.size(), MSG_NOSIGNAL);
  }
  // Reads until `want` bytes beyond what was consumed are there, or the time runs out.
  bool fill(std::size_t want, int ms = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (buf_.size() < want) {
      pollfd p{fd_, POLLIN, 0};
      // Waits in slices of 50 ms and looks at the deadline only when a slice brings nothing, so
      // arriving data is always taken first.
      if (::poll(&p, 1, 50) <= 0) {
        if (std::chrono::steady_clock::now() > end) return false;
        continue;
      }
      std::uint8_t tmp[65536];
      const auto n = ::recv(fd_, tmp, sizeof tmp, 0);
      // 0 means the server closed the connection. That ends the wait early, just as an error does.
      if (n <= 0) return false;
      buf_.insert(buf_.end(), tmp, tmp + n);
    }
    return true;
  }
  bool upgrade() {
    sendText(
        "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    for (int i = 0; i < 100; ++i) {
      const std::string text(buf_.begin(), buf_.end());
      const auto end = text.find("\r\n\r\n");
      if (end != std::string::npos) {
        // Removes only the response head. Frame bytes that arrived with it must stay for
        // `readFrame`.
        buf_.erase(buf_.begin(), buf_.begin() + static_cast<long>(end + 4));
        return text.find("101") != std::string::npos &&
               text.find("s3pPLMBiTxaQ9kYGzzhZRbK+xOo=") != std::string::npos;
      }
      // Asks for just one more byte, because the length of the head is not known in advance.
      if (!fill(buf_.size() + 1)) return false;
    }
    return false;
  }
  // One unmasked server frame.
  bool readFrame(int& opcode, Bytes& payload) {
    if (!fill(2)) return false;
    // Server frames are unmasked, so the payload follows the length directly. A value of 126 means
    // that the real length is in the next two bytes, high byte first. The 64-bit form is not
    // decoded, so replies read here have to stay below 65536 bytes.
    std::size_t len = buf_[1] & 0x7F, pos = 2;
    if (len == 126) {
      if (!fill(4)) return false;
      len = (buf_[2] << 8) | buf_[3];
      pos = 4;
    }
    // Nothing is removed from the buffer until the whole frame is there.
    if (!fill(pos + len)) return false;
    opcode = buf_[0] & 0x0F;
    payload.assign(buf_.begin() + static_cast<long>(pos),
                   buf_.begin() + static_cast<long>(pos + len));
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<long>(pos + len));
    return true;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  // Bytes received but not yet consumed. One read may bring several frames, so they are kept
  // between calls.
  Bytes buf_;
};

Bytes clientPackage(int type, const std::string& body) {
  return writeClientPackage(type, Bytes(body.begin(), body.end()));
}

TEST(ServerLoopback, TextFramesWithAnyBytesFragmentsAndBatchedReplies) {
  ServerOptions o;
  o.heartbeat = 2;
  o.useDict = true;
  o.dict = {{"test.code", 1234}};
  Server server(o);
  // The push is made before the handler returns, which is why it comes ahead of the response in
  // the shared frame checked below.
  server.routes().add("test.code", [](Request& r) -> std::optional<json> {
    r.session->push("onChat", {{"after", true}});
    return json{{"got", r.body}};
  });
  server.start();
  RawClient c(server.port());
  ASSERT_TRUE(c.connected());
  ASSERT_TRUE(c.upgrade());

  c.sendFrame(ws::kText, clientPackage(kHandshake, R"({"sys":{"type":"js-websocket"}})"));
  int op = 0;
  Bytes payload;
  ASSERT_TRUE(c.readFrame(op, payload));
  EXPECT_EQ(op, ws::kBinary);
  ASSERT_EQ(payload[0], kHandshake);
  // Skips the package header: one type byte and three length bytes.
  auto reply = json::parse(std::string(payload.begin() + 4, payload.end()));
  EXPECT_EQ(reply["code"], 200);
  EXPECT_EQ(reply["sys"]["heartbeat"], 2);
  EXPECT_EQ(reply["sys"]["dict"]["test.code"], 1234);

  // Ack and a request on a compressed route (bytes D2 and widened text: not UTF-8), split over
  // two fragments of one text message.
  Bytes both = writeClientPackage(kHandshakeAck, {});
  // A request with a coded route: flag 01, id 5, then 04 D2 for the 1234 set in the dictionary.
  Bytes msg{0x01, 0x05, 0x04, 0xD2};
  Bytes body = widen("{\"t\":\"caf\xC3\xA9\"}");
  msg.insert(msg.end(), body.begin(), body.end());
  Bytes data = writeClientPackage(kData, msg);
  both.insert(both.end(), data.begin(), data.end());
  // The empty ack package takes 4 bytes, so a cut at 6 falls inside the next package's header. The
  // server has to join the fragments before it reads packages.
  const Bytes first(both.begin(), both.begin() + 6), second(both.begin() + 6, both.end());
  c.sendFrame(ws::kText, first, false);
  c.sendFrame(ws::kContinuation, second, true);

  // Heartbeat (for the ack), push and response come in one binary frame.
  ASSERT_TRUE(c.readFrame(op, payload));
  EXPECT_EQ(op, ws::kBinary);
  std::vector<Bytes> bodies;
  for (std::size_t pos = 0; pos + 4 <= payload.size();) {
    const std::size_t len = (payload[pos + 1] << 16) | (payload[pos + 2] << 8) | payload[pos + 3];
    // Stops the test before a bad length makes the copy below run past the payload.
    ASSERT_LE(pos + 4 + len, payload.size());
    bodies.emplace_back(payload.begin() + static_cast<long>(pos),
                        payload.begin() + static_cast<long>(pos + 4 + len));
    pos += 4 + len;
  }
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_EQ(bodies[0], (Bytes{kHeartbeat, 0, 0, 0}));
  // The push is spelled out: onChat has no code.
  EXPECT_EQ(bodies[1][0], kData);
  // Each entry keeps its 4-byte header, so index 4 is the message's flag byte. Its low bit is
  // clear because the route is spelled out.
  EXPECT_EQ(bodies[1][4], kPush << 1);
  const Bytes& response = bodies[2];
  // 04 is a response and 05 the request's id. A response names no route, so its body starts at
  // index 6.
  EXPECT_EQ(response[4], 0x04);
  EXPECT_EQ(response[5], 0x05);
  EXPECT_EQ(json::parse(std::string(response.begin() + 6, response.end())),
            (json{{"got", {{"t", "caf\xC3\xA9"}}}}));

  auto got = server.received();
  // The handshake and the ack are logged too, which puts the request at index 2.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2].route, "test.code");
  EXPECT_EQ(got[2].id, 5u);

  // A ping is answered; a close is echoed with its code.
  c.sendFrame(ws::kPing, Bytes{'p'});
  ASSERT_TRUE(c.readFrame(op, payload));
  EXPECT_EQ(op, ws::kPong);
  // 03 E8 is 1000, the normal close code.
  c.sendFrame(ws::kClose, Bytes{0x03, 0xE8});
  ASSERT_TRUE(c.readFrame(op, payload));
  EXPECT_EQ(op, ws::kClose);
  EXPECT_EQ(payload, (Bytes{0x03, 0xE8}));
  server.stop();
}

TEST(ServerLoopback, ProtocolErrorsCloseWith1002) {
  Server server;
  server.start();
  RawClient c(server.port());
  ASSERT_TRUE(c.upgrade());
  // A continuation with no message begun breaks the protocol. The close payload 03 EA is 1002.
  c.sendFrame(ws::kContinuation, Bytes{1});
  int op = 0;
  Bytes payload;
  ASSERT_TRUE(c.readFrame(op, payload));
  EXPECT_EQ(op, ws::kClose);
  EXPECT_EQ(payload, (Bytes{0x03, 0xEA}));
  server.stop();
}

}  // namespace
