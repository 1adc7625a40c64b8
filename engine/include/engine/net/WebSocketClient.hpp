#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace engine {
class Runtime;
}

namespace engine::net {

// Close codes: the server's close frame gives its code and reason (1000 and "Purpose for
// connection has been fulfilled" stand in for missing ones); 1006 with no reason means the link
// ended without a close frame (including a connection that never opened); 1002 follows a
// malformed frame. Errors: 3000 "Network Error" (a write failed), 3001 "Request Error" (the
// upgrade request could not be made or sent), 3002 "Received invalid websocket handshake",
// 9999 "Internal Error". A close frame from the server with a code and a reason also raises the
// native alert "error code N" / "reason R" with one button "ok".
struct WebSocketEvent {
  enum class Type { Open, Message, Close, Error };
  Type type = Type::Open;
  bool binary = false;       // Message: binary or text frame
  std::string data;          // Message: the payload bytes, exactly as received
  int code = 0;              // Close: the close code (1006 when the link just dropped)
  std::string reason;        // Close: the close reason
  std::string errorMessage;  // Error: what went wrong
};

// TLS parameters of a "wss" link. `protocol` "tlsv1" (the default) allows any TLS 1.x the
// peers agree on; "tlsv1_2" and "tlsv1_3" pin one version. The server's certificate is always
// verified, against the system's store and the CA file of the runtime setting "tlsCaFile".
struct TlsParams {
  std::string protocol = "tlsv1";
};

// An RFC 6455 client over plain TCP ("ws://") or TLS ("wss://"), driven by the runtime's loop
// (no threads). One connection at a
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

  // url: ws://HOST:PORT/PATH or wss://HOST:PORT/PATH (a certificate that does not verify ends
  // the attempt with the error 3001 "Request Error").
  void connect(const std::string& url, Listener listener, TlsParams tls = {});
  // Sends one text message whose payload bytes are exactly `payload` (not checked for UTF-8).
  // Refused with a console line (returns false) unless the socket is open.
  bool send(std::string_view payload);
  // Sends a close frame (an empty reason becomes "Purpose for connection has been fulfilled")
  // and reports Close when the server answers, or after 4000 ms without an answer. Closing
  // before the link is up ends the attempt.
  void close(int code = 1000, const std::string& reason = {});
  State state() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace engine::net
