#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace engine {
class Runtime;
}

namespace engine::net {

struct WebSocketEvent {
  enum class Type { Open, Message, Close, Error };
  Type type = Type::Open;
  bool binary = false;       // Message: binary or text frame
  std::string data;          // Message: the payload bytes, exactly as received
  int code = 0;              // Close: the close code (1006 when the link just dropped)
  std::string reason;        // Close: the close reason
  std::string errorMessage;  // Error: what went wrong
};

// An RFC 6455 client without TLS, driven by the runtime's loop (no threads). One connection at a
// time: connect() closes the previous one, whose events never reach the new listener. Each
// connection reports at most one terminal event (Close or Error).
class WebSocketClient {
 public:
  enum class State { Closed, Connecting, Open, Closing };
  using Listener = std::function<void(const WebSocketEvent&)>;

  explicit WebSocketClient(Runtime& runtime);
  ~WebSocketClient();
  WebSocketClient(const WebSocketClient&) = delete;
  WebSocketClient& operator=(const WebSocketClient&) = delete;

  // url: ws://HOST:PORT/PATH
  void connect(const std::string& url, Listener listener);
  // Sends one text message whose payload bytes are exactly `payload` (not checked for UTF-8).
  // Refused with a console line (returns false) unless the socket is open.
  bool send(std::string_view payload);
  void close(int code = 1000, const std::string& reason = {});
  State state() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace engine::net
