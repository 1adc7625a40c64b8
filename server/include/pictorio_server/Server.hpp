#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "pictorio_server/Codec.hpp"
#include "pictorio_server/RouteTable.hpp"

namespace pictorio::server {

struct ServerOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;  // 0: any free port
  // Heartbeat settings sent in the handshake reply, in seconds; 0 leaves them out.
  double heartbeat = 3;
  double timeout = 10;
  // Route dictionary: route -> code; sent when useDict is set.
  bool useDict = false;
  nlohmann::json dict = nlohmann::json::object();
  std::string dictVersion;
  // Protobuf definitions ({"client": ..., "server": ..., "version": ...}); sent when set.
  bool useProto = false;
  nlohmann::json protos;
  bool log = false;  // one line per link event on stderr
};

// What a test can tell the server to get wrong.
struct Misbehaviour {
  bool heartbeat = true;                    // answer heartbeats
  std::optional<int> handshakeCode;         // reply with this code instead of 200
  std::optional<std::string> handshakeRaw;  // reply with this body text as it is
};

// One client link, as route handlers see it.
class Session {
 public:
  virtual ~Session() = default;
  virtual std::uint64_t id() const = 0;
  // The user id given in the entry request, when there was one.
  virtual std::string uid() const = 0;
  virtual void setUid(const std::string& uid) = 0;
  virtual void push(const std::string& route, const nlohmann::json& body) = 0;
  virtual void sendRaw(const Bytes& frame, bool binary = true) = 0;
  virtual void kick(const std::string& reason) = 0;
  virtual void close(int code, const std::string& reason) = 0;
  virtual void drop() = 0;
};

// One message the server received, for tests to look at.
struct Received {
  std::uint64_t session = 0;
  int packageType = 0;
  int messageType = -1;
  std::uint32_t id = 0;
  std::string route;
  nlohmann::json body;
  std::string rawText;  // the package's body, narrowed
};

// The local stand-in game server. start() runs it on a thread of its own (tests); run() on the
// calling thread (the executable). Calls from other threads are posted onto its thread.
class Server {
 public:
  explicit Server(ServerOptions options = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and listens; false (with a line on stderr) when the address is taken.
  bool listen();
  void start();
  void run();
  void stop();
  std::uint16_t port() const;
  const ServerOptions& options() const { return options_; }

  RouteTable& routes() { return routes_; }
  // For route files, on the server's thread: runs fn there after ms (never once stopped), and
  // the newest open link that entered as uid (null when none).
  void after(int ms, std::function<void()> fn);
  std::shared_ptr<Session> sessionOf(const std::string& uid) const;
  // Runs fn on the server's thread and waits for it.
  void call(const std::function<void(State&)>& fn);

  // Switches and actions for tests; each is applied on the server's thread.
  void setMisbehaviour(Misbehaviour m);
  // Answers of this route wait ms before going out; a negative delay means never.
  void setDelay(const std::string& route, int ms);
  void pushAll(const std::string& route, const nlohmann::json& body);
  void sendRawAll(const Bytes& frame, bool binary = true);
  void kickAll(const std::string& reason);
  void closeAll(int code, const std::string& reason);
  void dropAll();

  std::size_t sessionCount() const;
  std::vector<Received> received() const;
  void clearReceived();
  // Waits (real time) until pred holds for the received list or the time runs out.
  bool waitFor(const std::function<bool(const std::vector<Received>&)>& pred, int ms) const;

  struct Impl;

 private:
  ServerOptions options_;
  RouteTable routes_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pictorio::server
