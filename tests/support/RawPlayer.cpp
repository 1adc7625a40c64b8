/*
 * Plays the client side of the link over a loopback socket. The constructor upgrades to WebSocket,
 * sends the handshake and its ack, starts the reader thread, then blocks until the entry request
 * is answered. From then on the test thread sends, while the reader splits the stream into frames
 * and packages, answers heartbeats and files reply ids and pushes. Those two lists are guarded by
 * mutex_, and changed_ wakes waiters after each addition; sendMutex_ separately keeps the two
 * threads' outgoing frames whole.
 */
#include "support/RawPlayer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "pictorio_server/Codec.hpp"
#include "pictorio_server/WsFrames.hpp"

namespace testsupport {

using nlohmann::json;
using namespace pictorio::server;

namespace {

// Layout: type shifted left by one, the id for requests only, a route length byte, the route, then
// the JSON. The length is one byte, so a route must not exceed 255 characters.
Bytes message(int type, std::uint32_t id, const std::string& route, const json& body) {
  Bytes m{static_cast<std::uint8_t>(type << 1)};
  if (type == kRequest) {
    // Seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC
    // 0x02. The do-while still writes one byte for id 0.
    do {
      std::uint8_t b = id & 0x7F;
      id >>= 7;
      if (id) b |= 0x80;
      m.push_back(b);
    } while (id);
  }
  m.push_back(static_cast<std::uint8_t>(route.size()));
  m.insert(m.end(), route.begin(), route.end());
  Bytes b = widen(body.dump());
  m.insert(m.end(), b.begin(), b.end());
  return writeClientPackage(kData, m);
}

}  // namespace

RawPlayer::RawPlayer(std::uint16_t port, std::string uid) : uid_(std::move(uid)) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
  // An early return here or below leaves ready_ false and no reader running, which the destructor
  // copes with.
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return;
  const std::string upgrade =
      "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  ::send(fd_, upgrade.data(), upgrade.size(), MSG_NOSIGNAL);
  std::string head;
  char c;
  // One byte at a time, so anything the server sends after the headers stays in the socket for
  // readLoop.
  while (head.find("\r\n\r\n") == std::string::npos && ::recv(fd_, &c, 1, 0) == 1)
    head += c;
  if (head.find("101") == std::string::npos) return;
  const std::string hs = R"({"sys":{"type":"js-websocket"}})";
  send(writeClientPackage(kHandshake, Bytes(hs.begin(), hs.end())));
  send(writeClientPackage(kHandshakeAck, {}));
  reader_ = std::thread([this] { readLoop(); });
  // Saved first because request() advances nextId_.
  const std::uint32_t entry = nextId_;
  request("connector.entryHandler.entry", json{{"uid", uid_}, {"VCode", 1023}});
  // Real time only as a ceiling for a stuck server: a loaded machine answers late, not never.
  std::unique_lock lock(mutex_);
  // The predicate is tested before sleeping, so a reply that arrived already is not missed.
  ready_ = changed_.wait_for(lock, std::chrono::seconds(30), [&] {
    return std::find(answered_.begin(), answered_.end(), entry) != answered_.end();
  });
}

// The shutdown wakes a reader blocked in poll, and the descriptor is closed only after the join,
// so the thread never touches a closed or reused one.
RawPlayer::~RawPlayer() {
  stop_ = true;
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
  if (reader_.joinable()) reader_.join();
  if (fd_ >= 0) ::close(fd_);
}

void RawPlayer::send(const Bytes& package) {
  // Client frames have to be masked; a constant mask keeps the bytes the same on every run.
  const std::uint8_t mask[4] = {0x11, 0x22, 0x33, 0x44};
  auto frame = ws::buildFrame(ws::kText, package.data(), package.size(), true, mask);
  std::lock_guard lock(sendMutex_);
  ::send(fd_, frame.data(), frame.size(), MSG_NOSIGNAL);
}

void RawPlayer::request(const std::string& route, const json& body) {
  send(message(kRequest, nextId_, route, body));
  // Ids run 1 to 126 and wrap to 1, so they always fit one byte and are never 0. The counter has
  // no lock: issue requests from one thread.
  nextId_ = nextId_ % 126 + 1;
}

void RawPlayer::notify(const std::string& route, const json& body) {
  send(message(kNotify, 0, route, body));
}

void RawPlayer::readLoop() {
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    // The 20 ms limit lets the loop notice stop_ on a quiet link.
    if (::poll(&p, 1, 20) <= 0) continue;
    std::uint8_t tmp[65536];
    const auto n = ::recv(fd_, tmp, sizeof tmp, 0);
    if (n <= 0) return;
    buf_.insert(buf_.end(), tmp, tmp + n);
    // Whole server frames (unmasked), each holding whole packages with 24-bit lengths.
    while (buf_.size() >= 2) {
      std::size_t len = buf_[1] & 0x7F, pos = 2;
      if (len == 126) {
        if (buf_.size() < 4) break;
        // A length of 126 means the real one follows in two bytes, high first: 0x01 0x2C is 300.
        len = (buf_[2] << 8) | buf_[3];
        pos = 4;
      } else if (len == 127) {
        if (buf_.size() < 10) break;
        len = 0;
        for (int i = 0; i < 8; ++i)
          len = (len << 8) | buf_[2 + i];
        pos = 10;
      }
      // An incomplete frame stays in buf_ until a later read completes it.
      if (buf_.size() < pos + len) break;
      Bytes payload(buf_.begin() + static_cast<long>(pos),
                    buf_.begin() + static_cast<long>(pos + len));
      buf_.erase(buf_.begin(), buf_.begin() + static_cast<long>(pos + len));
      for (std::size_t at = 0; at + 4 <= payload.size();) {
        const int type = payload[at];
        const std::size_t size = (payload[at + 1] << 16) | (payload[at + 2] << 8) | payload[at + 3];
        if (at + 4 + size > payload.size()) break;
        const std::uint8_t* body = payload.data() + at + 4;
        // Advanced before the branches below, since they use continue.
        at += 4 + size;
        if (type == kHeartbeat) send(writeClientPackage(kHeartbeat, {}));
        if (type == kData && size >= 1 && (body[0] >> 1) == kResponse) {
          std::uint32_t id = 0;
          // Reverses the id encoding: 0xAC 0x02 gives 44 + (2 << 7) = 300. The shift bound stops
          // an overlong id.
          for (std::size_t i = 1, shift = 0; i < size && shift < 32; ++i, shift += 7) {
            id |= static_cast<std::uint32_t>(body[i] & 0x7F) << shift;
            if (!(body[i] & 0x80)) break;
          }
          {
            std::lock_guard lock(mutex_);
            answered_.push_back(id);
          }
          changed_.notify_all();
          continue;
        }
        if (type != kData || size < 2 || (body[0] >> 1) != kPush) continue;
        // Pushes carry no id, so the route length directly follows the type byte.
        const std::size_t routeLen = body[1];
        if (2 + routeLen > size) continue;
        Push push;
        push.route.assign(reinterpret_cast<const char*>(body + 2), routeLen);
        // Exceptions are off: malformed JSON yields a discarded value, which chat() skips as a
        // non-object.
        push.body = json::parse(
            std::string(reinterpret_cast<const char*>(body + 2 + routeLen), size - 2 - routeLen),
            nullptr, false);
        {
          std::lock_guard lock(mutex_);
          pushes_.push_back(std::move(push));
        }
        changed_.notify_all();
      }
    }
  }
}

// Returns a copy, so callers can iterate while the reader keeps adding.
std::vector<RawPlayer::Push> RawPlayer::pushes() const {
  std::lock_guard lock(mutex_);
  return pushes_;
}

std::vector<json> RawPlayer::chat(const std::string& field) const {
  std::vector<json> out;
  for (const auto& p : pushes()) {
    if (p.route != "onChat" || !p.body.is_object() || !p.body.contains(field)) continue;
    const json& v = p.body[field];
    // Only null and false are dropped; 0 or an empty string still counts as carried.
    if (!v.is_null() && v != false) out.push_back(p.body);
  }
  return out;
}

// pred runs with mutex_ held, so it must use its argument and not call pushes() or chat(), which
// would deadlock. On timeout the result is pred's last answer.
bool RawPlayer::waitFor(const std::function<bool(const std::vector<Push>&)>& pred, int ms) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(pushes_); });
}

}  // namespace testsupport
