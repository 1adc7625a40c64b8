#pragma once

// Loopback peers for the engine's network tests: a tiny HTTP server and a raw RFC 6455 server.
// Each listens on 127.0.0.1 on a free port and serves from a thread of its own; the client
// under test stays on the test's thread and its loop.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace engine {
class Runtime;
}

namespace testsupport {

// Runs passes of the loop (moving a virtual clock by one frame each) until `done` holds or
// `realTimeoutMs` of wall time has passed. Returns whether `done` held.
bool pumpUntil(engine::Runtime& rt, const std::function<bool()>& done, double realTimeoutMs = 3000);
// The same with the clock held still: for a wait on a peer's reply that a client time-out must
// not overtake, however slow the machine is.
bool pumpUntilStill(engine::Runtime& rt, const std::function<bool()>& done,
                    double realTimeoutMs = 3000);
// Runs passes for about `realMs` of wall time.
void pumpFor(engine::Runtime& rt, double realMs);

// A listening socket on 127.0.0.1 whose accept queue is full: connects to it hang, which makes
// a black-holed port for time-out tests.
class BlackHole {
 public:
  BlackHole();
  ~BlackHole();
  int port() const { return port_; }

 private:
  int listener_ = -1;
  std::vector<int> fillers_;
  int port_ = 0;
};

// A port on 127.0.0.1 where nothing listens (connects are refused).
int refusedPort();

struct HttpReply {
  int status = 200;
  std::string body;
  std::map<std::string, std::string> headers;
  int delayMs = 0;           // wait before answering
  bool truncate = false;     // announce the full length, send half, then drop the link
  bool neverAnswer = false;  // keep the link open and say nothing
  // While it holds true, the reply waits (after delayMs): a test opens it at the moment the
  // reply must arrive, whatever the machine's load.
  std::shared_ptr<std::atomic<bool>> held;
};

class HttpTestServer {
 public:
  HttpTestServer();
  ~HttpTestServer();
  int port() const { return port_; }
  std::string url(const std::string& path) const;

  // Replies by path (exact match, query excluded); unknown paths get 404 "not found".
  void route(const std::string& path, HttpReply reply);
  std::vector<std::string> requestedPaths() const;

 private:
  void serve();
  void handle(int fd);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mu_;
  std::map<std::string, HttpReply> routes_;
  std::vector<std::string> requested_;
  std::vector<std::thread> workers_;
  std::thread thread_;
};

struct WsFrame {
  bool fin = true;
  int opcode = 1;
  bool masked = false;
  std::string payload;
};

// A raw RFC 6455 server: accepts one client at a time, checks nothing about UTF-8, records the
// frames it receives, and lets a test send any frame, or drop the link.
class WsTestServer {
 public:
  WsTestServer();
  ~WsTestServer();
  int port() const { return port_; }
  std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/"; }

  // When true (the default), a close frame from the client is answered with the same code
  // and reason before the link closes.
  void setEchoClose(bool echo) { echoClose_ = echo; }
  // When false, upgrades are answered with an HTTP 400 (a bad handshake).
  void setAcceptUpgrades(bool accept) { acceptUpgrades_ = accept; }

  bool waitForClient(int timeoutMs = 3000);
  int clientsAccepted() const { return accepted_; }
  std::string lastRequestTarget() const;
  // The next frame received from the client, in order.
  std::optional<WsFrame> nextFrame(int timeoutMs = 3000);

  void sendFrame(int opcode, const std::string& payload, bool fin = true);
  void sendText(const std::string& payload) { sendFrame(1, payload); }
  void sendBinary(const std::string& payload) { sendFrame(2, payload); }
  void sendClose(int code, const std::string& reason);
  void sendRaw(const std::string& bytes);
  // Closes the TCP link without a close frame.
  void drop();
  // True once the client's side of the TCP link has closed.
  bool waitForDisconnect(int timeoutMs = 3000);

 private:
  void serve();
  void readLoop(int fd);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> echoClose_{true};
  std::atomic<bool> acceptUpgrades_{true};
  std::atomic<int> accepted_{0};
  mutable std::mutex mu_;
  std::condition_variable cv_;
  int client_ = -1;
  bool clientOpen_ = false;
  bool closeSent_ = false;  // the server began the closing handshake
  std::string target_;
  std::deque<WsFrame> frames_;
  std::thread thread_;
};

}  // namespace testsupport
