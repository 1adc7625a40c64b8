#include "support/LoopbackPeers.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <engine/core/Runtime.hpp>
#include <pictorio_server/WsFrames.hpp>
#include <sstream>

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;

// Binds to port 0 so that the kernel picks a free port, then reads the number back with
// getsockname. The caller owns the descriptor.
int listenOn(int backlog, int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  (void)::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);  // a failure shows below
  ::listen(fd, backlog);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

// Waits until fd is readable; false on time-out.
bool readable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  // A hang-up or socket error also counts as ready, so the recv or accept that follows finds it.
  // An interrupted poll reads as a time-out, and the calling loops try again.
  return ::poll(&p, 1, timeoutMs) > 0;
}

// send may take only part of the bytes, so the loop goes on from off. MSG_NOSIGNAL turns a write
// to a closed peer into an error return, where SIGPIPE would end the test process.
bool sendAll(int fd, const std::string& bytes) {
  std::size_t off = 0;
  while (off < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return false;
    off += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads exactly n bytes, polling so that `stopping` can end the wait.
bool readExact(int fd, std::string& out, std::size_t n, const std::atomic<bool>& stopping) {
  out.clear();
  while (out.size() < n) {
    if (stopping) return false;
    if (!readable(fd, 50)) continue;
    char buf[4096];
    // Asks for no more than is still missing, which leaves the next frame's bytes in the socket.
    ssize_t got = ::recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
    if (got <= 0) return false;
    out.append(buf, static_cast<std::size_t>(got));
  }
  return true;
}

// Reads up to the blank line that ends an HTTP head.
bool readHead(int fd, std::string& head, const std::atomic<bool>& stopping) {
  head.clear();
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (stopping || head.size() > 65536) return false;
    if (!readable(fd, 50)) continue;
    char c;
    // Reads one byte at a time so that nothing past the blank line is taken: a WebSocket frame may
    // follow the head, and readLoop must find it in the socket.
    ssize_t got = ::recv(fd, &c, 1, 0);
    if (got <= 0) return false;
    head.push_back(c);
  }
  return true;
}

// Compares names without regard to case, and strips the CR that getline leaves and the spaces
// before the value. The first match wins; a missing header gives an empty string.
std::string headerValue(const std::string& head, const std::string& name) {
  std::istringstream in(head);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon);
    if (key.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < key.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(key[i])) !=
          std::tolower(static_cast<unsigned char>(name[i]))) {
        same = false;
      }
    }
    if (!same) continue;
    auto value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ')
      value.erase(value.begin());
    return value;
  }
  return {};
}

std::string reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

}  // namespace

namespace {

// Passes until `done` holds or the wall-clock ceiling passes; `moveClock` moves a virtual clock
// one frame before each pass.
bool pumpPasses(engine::Runtime& rt, const std::function<bool()>& done, double realTimeoutMs,
                bool moveClock) {
  auto deadline = Clock::now() + std::chrono::duration<double, std::milli>(realTimeoutMs);
  const double frame = 1000.0 / rt.options().fps;
  // done is tested before the deadline, so a condition that already holds succeeds without a pass.
  while (!done()) {
    if (Clock::now() > deadline) return false;
    if (moveClock && rt.options().virtualClock) {
      rt.advance(frame);
    } else {
      rt.runPass();
    }
    // Leaves the peer threads time to run between passes.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace

bool pumpUntil(engine::Runtime& rt, const std::function<bool()>& done, double realTimeoutMs) {
  return pumpPasses(rt, done, realTimeoutMs, true);
}

// At 60 fps pumpUntil moves the virtual clock about 16.7 ms a pass, so a 3000 ms client time-out
// is reached in about 180 passes, which may take well under a second of real time. Here the clock
// does not move.
bool pumpUntilStill(engine::Runtime& rt, const std::function<bool()>& done, double realTimeoutMs) {
  return pumpPasses(rt, done, realTimeoutMs, false);
}

// The condition never holds, so the deadline alone ends the loop; a virtual clock still moves one
// frame a pass.
void pumpFor(engine::Runtime& rt, double realMs) {
  pumpUntil(
      rt, [] { return false; }, realMs);
}

BlackHole::BlackHole() {
  // A backlog of 0 keeps the accept queue as short as the kernel allows, and nothing calls accept
  // on it, so a few fillers are enough.
  listener_ = listenOn(0, port_);
  // Fill the accept queue; later connects get no answer.
  for (int i = 0; i < 8; ++i) {
    // Non-blocking, because a blocking connect to the full queue would hang the constructor
    // itself.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port_));
    (void)::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);  // a filler may fail
    fillers_.push_back(fd);
  }
  // Gives the loopback handshakes time to settle before a test connects.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

BlackHole::~BlackHole() {
  for (int fd : fillers_)
    ::close(fd);
  ::close(listener_);
}

// The kernel picks a port that was free and the close gives it back, so connects are refused for
// as long as no other socket listens there.
int refusedPort() {
  int port = 0;
  int fd = listenOn(1, port);
  ::close(fd);
  return port;
}

// ---- HTTP ----

HttpTestServer::HttpTestServer() {
  listener_ = listenOn(64, port_);
  thread_ = std::thread([this] { serve(); });
}

HttpTestServer::~HttpTestServer() {
  // The order matters: stopping_ ends the waits, then the accept thread is joined so that nothing
  // can add to workers_, and only then are the workers joined. The listener is closed last because
  // serve polls it until it ends.
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  thread_.join();
  for (auto& w : workers_)
    w.join();
  ::close(listener_);
}

std::string HttpTestServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Replaces an earlier reply for the same path. A request already being served keeps the copy it
// took.
void HttpTestServer::route(const std::string& path, HttpReply reply) {
  std::lock_guard lock(mu_);
  routes_[path] = std::move(reply);
}

std::vector<std::string> HttpTestServer::requestedPaths() const {
  std::lock_guard lock(mu_);
  return requested_;
}

void HttpTestServer::serve() {
  while (!stopping_) {
    if (!readable(listener_, 50)) continue;
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Finished workers stay in the list until the destructor joins them.
    std::lock_guard lock(mu_);
    workers_.emplace_back([this, fd] {
      handle(fd);
      ::close(fd);
    });
  }
}

void HttpTestServer::handle(int fd) {
  std::string head;
  if (!readHead(fd, head, stopping_)) return;
  std::string target;
  {
    std::istringstream line(head);
    std::string method;
    line >> method >> target;
  }
  // Without a query, find gives npos and substr keeps the whole target: both /a?b=1 and /a give
  // /a.
  auto path = target.substr(0, target.find('?'));
  HttpReply reply;
  {
    std::lock_guard lock(mu_);
    // Recorded before any delay, so a test can see that the request came while its reply is still
    // held.
    requested_.push_back(path);
    auto it = routes_.find(path);
    if (it != routes_.end()) {
      // The copy lets the wait below run without the lock, while its held pointer still shares the
      // test's flag.
      reply = it->second;
    } else {
      reply.status = 404;
      reply.body = "not found";
    }
  }
  auto waitUntil = Clock::now() + std::chrono::milliseconds(reply.delayMs);
  while (!stopping_ &&
         (reply.neverAnswer || Clock::now() < waitUntil || (reply.held && reply.held->load()))) {
    // Stop waiting once the client gave up.
    if (readable(fd, 10)) {
      char c;
      // Readable with nothing to peek at means that the client closed. MSG_PEEK leaves any bytes
      // in the socket.
      if (::recv(fd, &c, 1, MSG_PEEK) <= 0) return;
    }
  }
  if (stopping_) return;
  std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonPhrase(reply.status) +
                    "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                    "\r\nConnection: close\r\n";
  for (const auto& [k, v] : reply.headers)
    out += k + ": " + v + "\r\n";
  out += "\r\n";
  // The announced length is that of the whole body: with truncate, a 10-byte body is announced as
  // 10, 5 bytes go out, and the shutdown then cuts the client short.
  out += reply.truncate ? reply.body.substr(0, reply.body.size() / 2) : reply.body;
  sendAll(fd, out);
  ::shutdown(fd, SHUT_WR);
}

// ---- WebSocket ----

WsTestServer::WsTestServer() {
  listener_ = listenOn(16, port_);
  thread_ = std::thread([this] { serve(); });
}

// readLoop runs inside serve on the same thread, so one join covers both.
WsTestServer::~WsTestServer() {
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  thread_.join();
  ::close(listener_);
}

void WsTestServer::serve() {
  while (!stopping_) {
    if (!readable(listener_, 50)) continue;
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::string head;
    if (!readHead(fd, head, stopping_)) {
      ::close(fd);
      continue;
    }
    if (!acceptUpgrades_) {
      sendAll(fd, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      ::close(fd);
      continue;
    }
    std::string target;
    {
      std::istringstream line(head);
      std::string method;
      line >> method >> target;
    }
    std::string key = headerValue(head, "Sec-WebSocket-Key");
    // A client following RFC 6455 fails the connection when this value does not match the key it
    // sent.
    std::string accept = pictorio::server::ws::acceptKey(key);
    sendAll(fd,
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Accept: " +
                accept + "\r\n\r\n");
    {
      // client_ is set only after the 101 reply has gone out, so a frame sent by the test cannot
      // land in front of it. Frames from an earlier client stay queued.
      std::lock_guard lock(mu_);
      client_ = fd;
      clientOpen_ = true;
      closeSent_ = false;
      target_ = target;
      ++accepted_;
    }
    cv_.notify_all();
    readLoop(fd);
    {
      // Closing and clearing under one lock keeps sendRaw and drop from using a descriptor number
      // that the system may already have given to another socket.
      std::lock_guard lock(mu_);
      ::close(fd);
      client_ = -1;
      clientOpen_ = false;
    }
    cv_.notify_all();
  }
}

void WsTestServer::readLoop(int fd) {
  std::string buf;
  while (!stopping_) {
    if (!readExact(fd, buf, 2, stopping_)) return;
    WsFrame frame;
    // The first byte holds FIN in its top bit and the opcode in the low four; the second holds the
    // mask bit and a 7-bit length. 0x81 0x85 is a final, masked text frame of 5 bytes.
    auto b0 = static_cast<unsigned char>(buf[0]);
    auto b1 = static_cast<unsigned char>(buf[1]);
    frame.fin = (b0 & 0x80) != 0;
    frame.opcode = b0 & 0x0f;
    frame.masked = (b1 & 0x80) != 0;
    std::uint64_t len = b1 & 0x7f;
    if (len == 126 || len == 127) {
      // 126 and 127 announce a length of 2 or 8 more bytes, high byte first: 0x01 0x00 gives 1 <<
      // 8 | 0 = 256.
      std::size_t n = len == 126 ? 2 : 8;
      if (!readExact(fd, buf, n, stopping_)) return;
      len = 0;
      for (char c : buf)
        len = len << 8 | static_cast<unsigned char>(c);
    }
    std::string mask;
    if (frame.masked && !readExact(fd, mask, 4, stopping_)) return;
    if (!readExact(fd, frame.payload, static_cast<std::size_t>(len), stopping_)) return;
    if (frame.masked) {
      for (std::size_t i = 0; i < frame.payload.size(); ++i)
        frame.payload[i] = static_cast<char>(frame.payload[i] ^ mask[i % 4]);
    }
    bool isClose = frame.opcode == 8;
    // Copied now, because the frame is moved into the queue before the close is answered.
    std::string closePayload = frame.payload;
    {
      std::lock_guard lock(mu_);
      frames_.push_back(std::move(frame));
    }
    cv_.notify_all();
    // Reading goes on after a close frame; the loop ends once the client closes its side, and
    // serve then clears clientOpen_.
    if (isClose) {
      std::lock_guard lock(mu_);
      if (closeSent_) {
        // The client answered our close: the handshake is complete.
        ::shutdown(fd, SHUT_WR);
      } else if (echoClose_) {
        std::string out;
        out.push_back(static_cast<char>(0x88));
        out.push_back(static_cast<char>(closePayload.size()));
        out += closePayload;
        // mu_ is held here and sendRaw would lock it again, so the bytes go straight to sendAll.
        sendAll(fd, out);
        ::shutdown(fd, SHUT_WR);
        // Let the client see the frame and close its side.
      } else {
        // Say nothing; wait for the client to give up.
      }
    }
  }
}

bool WsTestServer::waitForClient(int timeoutMs) {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return clientOpen_; });
}

std::string WsTestServer::lastRequestTarget() const {
  std::lock_guard lock(mu_);
  return target_;
}

// Takes the oldest frame out of the queue. Control frames such as ping and close arrive here too.
std::optional<WsFrame> WsTestServer::nextFrame(int timeoutMs) {
  std::unique_lock lock(mu_);
  if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                    [this] { return !frames_.empty(); })) {
    return std::nullopt;
  }
  WsFrame f = std::move(frames_.front());
  frames_.pop_front();
  return f;
}

// Lengths below 126 fit in one byte, those below 65536 follow a 126 in two bytes, and longer ones
// follow a 127 in eight. A payload of 300 bytes gets 126, 1, 44, since 300 = 1 * 256 + 44. Server
// frames carry no mask.
void WsTestServer::sendFrame(int opcode, const std::string& payload, bool fin) {
  std::string out;
  out.push_back(static_cast<char>((fin ? 0x80 : 0) | (opcode & 0x0f)));
  if (payload.size() < 126) {
    out.push_back(static_cast<char>(payload.size()));
  } else if (payload.size() < 65536) {
    out.push_back(static_cast<char>(126));
    out.push_back(static_cast<char>(payload.size() >> 8));
    out.push_back(static_cast<char>(payload.size() & 0xff));
  } else {
    out.push_back(static_cast<char>(127));
    for (int i = 7; i >= 0; --i)
      out.push_back(
          static_cast<char>((static_cast<std::uint64_t>(payload.size()) >> (i * 8)) & 0xff));
  }
  out += payload;
  sendRaw(out);
}

// The code goes first, high byte first: 1000 becomes 0x03 0xE8, and the reason follows.
void WsTestServer::sendClose(int code, const std::string& reason) {
  std::string payload;
  payload.push_back(static_cast<char>((code >> 8) & 0xff));
  payload.push_back(static_cast<char>(code & 0xff));
  payload += reason;
  sendFrame(8, payload);
  std::lock_guard lock(mu_);
  // Tells readLoop to take a close frame from the client as the answer, and not to echo it.
  closeSent_ = true;
}

// Without a client the bytes are dropped silently. The lock also keeps them from mixing with the
// close echo.
void WsTestServer::sendRaw(const std::string& bytes) {
  std::lock_guard lock(mu_);
  if (client_ >= 0) sendAll(client_, bytes);
}

// Only shuts the link down: readLoop then sees the end of the stream, and serve closes the
// descriptor.
void WsTestServer::drop() {
  std::lock_guard lock(mu_);
  if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);
}

// Also true when no client has connected yet, so call waitForClient first.
bool WsTestServer::waitForDisconnect(int timeoutMs) {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !clientOpen_; });
}

}  // namespace testsupport
