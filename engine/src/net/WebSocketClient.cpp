// The only translation unit that includes Boost.Beast: it is slow to compile, keep it alone.
#include "engine/net/WebSocketClient.hpp"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <charconv>
#include <chrono>
#include <deque>
#include <optional>

#include "engine/core/Runtime.hpp"
#include "engine/system/System.hpp"
#include "net/IoServiceImpl.hpp"

namespace engine::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

constexpr const char* kDefaultCloseReason = "Purpose for connection has been fulfilled";
// How long a requested close waits for the server's answer before the client reports the close by
// itself.
constexpr auto kCloseWait = 4000ms;
constexpr auto kConnectTimeout = 10s;
// Applied to the TLS handshake and again to the WebSocket upgrade, so a "wss" link may take up to
// 10 s for each, after the limit for the connect.
constexpr auto kHandshakeTimeout = 10s;
// Game packages are small; a huge message is a broken or hostile peer.
constexpr std::size_t kReadMessageMax = 4 * 1024 * 1024;
// A sent message's buffer larger than this is freed rather than kept for the next.
constexpr std::size_t kSpareMax = 64 * 1024;

struct ParsedUrl {
  bool secure = false;
  std::string host;
  std::uint16_t port = 80;
  std::string path = "/";
};

std::optional<ParsedUrl> parseUrl(const std::string& url) {
  ParsedUrl out;
  std::string_view scheme = "ws://";
  if (url.compare(0, 6, "wss://") == 0) {
    scheme = "wss://";
    out.secure = true;
    out.port = 443;
  } else if (url.compare(0, scheme.size(), scheme) != 0) {
    return std::nullopt;
  }
  std::string rest = url.substr(scheme.size());
  auto slash = rest.find('/');
  // Without a slash the position is npos, so substr() takes the whole rest and path keeps its
  // default.
  std::string authority = rest.substr(0, slash);
  if (slash != std::string::npos) out.path = rest.substr(slash);
  std::string portText;
  // An IPv6 address contains colons itself, so its brackets are handled before any search for the
  // port's colon.
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string::npos) return std::nullopt;
    out.host = authority.substr(1, close - 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return std::nullopt;
      portText = authority.substr(close + 2);
    }
  } else {
    auto colon = authority.rfind(':');
    out.host = authority.substr(0, colon);
    if (colon != std::string::npos) portText = authority.substr(colon + 1);
  }
  if (out.host.empty()) return std::nullopt;
  if (!portText.empty()) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
    // The number must use up the whole text, which rejects "80x"; a value too large for unsigned
    // comes back in ec.
    if (ec != std::errc() || end != portText.data() + portText.size() || value == 0 ||
        value > 65535) {
      return std::nullopt;
    }
    out.port = static_cast<std::uint16_t>(value);
  }
  return out;
}

std::string text(const websocket::reason_string& r) {
  return std::string(r.data(), r.size());
}

// One queue entry: a message, or the close marker, which carries no data and lets earlier messages
// go out before the close frame.
struct Outgoing {
  bool close = false;
  std::string data;
};

// The TLS context of "wss" links: the system's certificate store, plus the CA file of the
// runtime setting "tlsCaFile" when one is given. Certificates are always verified.
std::shared_ptr<ssl::context> makeTlsContext(Runtime& runtime, const TlsParams& params,
                                             std::string& problem) {
  // Any other protocol name keeps this general method, which lets both sides agree on the version.
  auto method = ssl::context::tls_client;
  if (params.protocol == "tlsv1_2") method = ssl::context::tlsv12_client;
  if (params.protocol == "tlsv1_3") method = ssl::context::tlsv13_client;
  auto ctx = std::make_shared<ssl::context>(method);
  beast::error_code ec;
  ctx->set_default_verify_paths(ec);
  const auto& settings = runtime.options().settings;
  if (auto it = settings.find("tlsCaFile"); it != settings.end() && it->is_string()) {
    ctx->load_verify_file(it->get<std::string>(), ec);
    // connect() treats a problem as fatal, so a wrong setting shows up as an error instead of a
    // silent fall back to the system store.
    if (ec) problem = "the CA file of the tlsCaFile setting cannot be read";
  }
  ctx->set_verify_mode(ssl::verify_peer);
  return ctx;
}

}  // namespace

// What the client holds of a connection, whatever its transport.
struct ConnectionBase {
  virtual ~ConnectionBase() = default;
  virtual void start() = 0;
  virtual void send(std::string_view payload) = 0;
  virtual void requestClose(int code, const std::string& reason) = 0;
  virtual void abort() = 0;
  virtual void finishError(int code, std::string reason, std::string detail) = 0;
  // opened is set when the upgrade succeeds and stays set. terminal means that the final Close or
  // Error has been reported or, in shutdownCurrent(), is deliberately withheld.
  bool opened = false;
  bool terminal = false;
};

// The client's state, shared with its connections (which hold it weakly).
struct WsCore : std::enable_shared_from_this<WsCore> {
  using Listener = WebSocketClient::Listener;
  using State = WebSocketClient::State;
  Runtime& runtime;
  asio::io_context& ioc;
  // Shared so a delivery keeps the listener alive (it may replace itself) without copying it.
  std::shared_ptr<const Listener> listener;
  std::shared_ptr<ConnectionBase> current;
  State state = State::Closed;

  WsCore(Runtime& rt, asio::io_context& io) : runtime(rt), ioc(io) {}

  void deliver(const ConnectionBase* from, const WebSocketEvent& event);
  void shutdownCurrent();
};

struct WebSocketClient::Impl : WsCore {
  using WsCore::WsCore;
};

// The io_context's own executor, not a type-erased one: every step of a read or a write copies it.
using Executor = asio::io_context::executor_type;
using Socket = asio::basic_stream_socket<tcp, Executor>;
using Resolver = asio::ip::basic_resolver<tcp, Executor>;
using Timer = asio::basic_waitable_timer<std::chrono::steady_clock,
                                         asio::wait_traits<std::chrono::steady_clock>, Executor>;
using PlainStream = websocket::stream<Socket>;
using TlsStream = websocket::stream<beast::ssl_stream<Socket>>;

// One connection attempt, over plain TCP or TLS. Its handlers keep it alive; the client keeps
// only the newest, and events of any other reach nobody.
template <class Stream>
struct WebSocketConnection : ConnectionBase,
                             std::enable_shared_from_this<WebSocketConnection<Stream>> {
  static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;
  using std::enable_shared_from_this<WebSocketConnection<Stream>>::shared_from_this;

  // Weak because the client state owns the current connection; strong pointers both ways would
  // keep the two alive for good.
  std::weak_ptr<WsCore> owner;
  Runtime& runtime;
  std::shared_ptr<ssl::context> tls;  // kept for as long as the stream uses it
  Resolver resolver;
  Stream ws;
  Timer closeTimer;
  Timer stepTimer;  // bounds the TCP connect and the TLS handshake
  beast::flat_buffer buffer;
  WebSocketEvent message;  // reused for every message, so its text keeps its capacity
  // The front entry stays here until its write completes, because async_write() uses its buffer.
  // Adding to the back of a deque leaves that entry in place.
  std::deque<Outgoing> queue;
  std::string spare;  // the last sent message's buffer, reused by the next send
  ParsedUrl url;
  // The stream allows one write at a time, and async_close() counts as one.
  bool writing = false;
  // closeRequested is set when the client asks for a close; closeStarted follows when the close
  // marker reaches the front of the queue and async_close() begins.
  bool closeRequested = false;
  bool closeStarted = false;
  websocket::close_reason ourClose;

  WebSocketConnection(std::weak_ptr<WsCore> o, Runtime& rt, asio::io_context& ioc,
                      ParsedUrl u) requires(!kTls)
      : owner(std::move(o)),
        runtime(rt),
        resolver(ioc.get_executor()),
        ws(ioc.get_executor()),
        closeTimer(ioc.get_executor()),
        stepTimer(ioc.get_executor()),
        url(std::move(u)) {}
  // tls is declared before ws and so is initialised first; the stream is built from *tls and
  // depends on that order.
  WebSocketConnection(std::weak_ptr<WsCore> o, Runtime& rt, asio::io_context& ioc, ParsedUrl u,
                      std::shared_ptr<ssl::context> context) requires(kTls)
      : owner(std::move(o)),
        runtime(rt),
        tls(std::move(context)),
        resolver(ioc.get_executor()),
        ws(ioc.get_executor(), *tls),
        closeTimer(ioc.get_executor()),
        stepTimer(ioc.get_executor()),
        url(std::move(u)) {}

  // The TCP socket below the WebSocket layer and, for "wss", the TLS layer. Closing it ends
  // whatever step is pending.
  Socket& socket() { return beast::get_lowest_layer(ws); }

  void emit(const WebSocketEvent& event) {
    if (auto o = owner.lock()) o->deliver(this, event);
  }

  // Lets one final event through and drops later ones. terminal is set before emit(), so a
  // listener that calls close() or connect() finds this link already ended.
  void finish(const WebSocketEvent& event) {
    if (terminal) return;
    terminal = true;
    closeTimer.cancel();
    stepTimer.cancel();
    emit(event);
  }

  // A step that does not finish in time drops the link, which ends the step with an error.
  void boundStep(std::chrono::steady_clock::duration limit) {
    // Setting a new limit cancels the previous wait, whose handler then leaves on its error code.
    // A time-out during the TCP connect ends as Close 1006, one during the TLS handshake as Error
    // 3001.
    stepTimer.expires_after(limit);
    stepTimer.async_wait([weak = this->weak_from_this()](beast::error_code ec) {
      auto self = weak.lock();
      if (ec || !self) return;
      beast::error_code ignored;
      self->socket().close(ignored);
    });
  }

  void finishClose(int code, std::string reason) {
    WebSocketEvent e;
    e.type = WebSocketEvent::Type::Close;
    e.code = code;
    e.reason = std::move(reason);
    finish(e);
  }

  // WebSocketClient::connect() also calls this on a link it has not started, to report a failure
  // found before any network step.
  void finishError(int code, std::string reason, std::string detail) override {
    WebSocketEvent e;
    e.type = WebSocketEvent::Type::Error;
    e.code = code;
    e.reason = std::move(reason);
    e.errorMessage = std::move(detail);
    finish(e);
  }

  // Drops the TCP link at once; pending operations end with operation_aborted.
  void abort() override {
    // Reports nothing by itself: the caller has already reported the end, posts the report for
    // later, or has set terminal to keep the link silent.
    resolver.cancel();
    closeTimer.cancel();
    stepTimer.cancel();
    beast::error_code ignored;
    auto& s = socket();
    if (s.is_open()) {
      s.shutdown(tcp::socket::shutdown_both, ignored);
      s.close(ignored);
    }
  }

  void start() override {
    beast::error_code ec;
    auto address = asio::ip::make_address(url.host, ec);
    if (!ec) {
      // A numeric address needs no resolver (and so no resolver thread).
      connectTo(std::vector<tcp::endpoint>{tcp::endpoint(address, url.port)});
      return;
    }
    resolver.async_resolve(
        url.host, std::to_string(url.port),
        [self = shared_from_this()](beast::error_code rec, Resolver::results_type results) {
          // Once a close is requested, the report posted by requestClose() is the one that counts,
          // so a late or cancelled lookup says nothing.
          if (self->terminal || self->closeRequested) return;
          if (rec) {
            // A link that never opened closes without a code, like a refused connection.
            self->finishClose(1006, {});
            return;
          }
          self->connectTo(std::vector<tcp::endpoint>(results.begin(), results.end()));
        });
  }

  void connectTo(std::vector<tcp::endpoint> endpoints) {
    // One limit for the whole list of endpoints, not for each of them.
    boundStep(kConnectTimeout);
    asio::async_connect(socket(), endpoints,
                        [self = shared_from_this()](beast::error_code ec, const tcp::endpoint&) {
                          self->onConnect(ec);
                        });
  }

  void onConnect(beast::error_code ec) {
    if (terminal || closeRequested) return;
    if (ec) {
      finishClose(1006, {});
      return;
    }
    // Sends small messages at once instead of holding them back to be joined. The link goes on
    // even if the option cannot be set.
    socket().set_option(tcp::no_delay(true), ec);
    if constexpr (kTls) {
      // Server name for the certificate's host check and for servers with several names.
      auto& stream = ws.next_layer();
      if (!SSL_set_tlsext_host_name(stream.native_handle(), url.host.c_str())) {
        // Reported before abort(), so operations that abort() ends find terminal set and add no
        // second event.
        finishError(3001, "Request Error", "the TLS server name cannot be set");
        abort();
        return;
      }
      // verify_peer checks only the certificate's chain; this also requires the certificate to
      // name the host. It has to be in place before the handshake.
      stream.set_verify_callback(ssl::host_name_verification(url.host));
      boundStep(kHandshakeTimeout);
      stream.async_handshake(
          ssl::stream_base::client, [self = shared_from_this()](beast::error_code tec) {
            if (self->terminal || self->closeRequested) return;
            if (tec) {
              // A certificate that does not verify ends here.
              self->finishError(3001, "Request Error", "TLS handshake failed: " + tec.message());
              self->abort();
              return;
            }
            self->upgrade();
          });
    } else {
      upgrade();
    }
  }

  void upgrade() {
    // Has to be stopped here, or its handler would later close a working link. From now on the
    // stream's own timeout limits the upgrade, and an idle link stays open without pings.
    stepTimer.cancel();
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = kHandshakeTimeout;
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    ws.set_option(timeouts);
    ws.read_message_max(kReadMessageMax);
    // Sends each message as a single frame.
    ws.auto_fragment(false);
    // The port is included even when it is the default, as in "h:80".
    std::string hostHeader = url.host + ":" + std::to_string(url.port);
    ws.async_handshake(hostHeader, url.path, [self = shared_from_this()](beast::error_code hec) {
      self->onHandshake(hec);
    });
  }

  void onHandshake(beast::error_code ec) {
    if (terminal || closeRequested) return;
    if (ec) {
      // An answer that is not a valid upgrade is a bad handshake; a link that failed while the
      // request went out (or before any answer came) is a request error.
      const bool httpError =
          ec.category() == beast::http::make_error_code(beast::http::error::bad_version).category();
      // end_of_stream belongs to the HTTP errors but means the server closed without answering, so
      // it becomes 3001 and not 3002.
      const bool badAnswer = ec == websocket::condition::handshake_failed ||
                             (httpError && ec != beast::http::error::end_of_stream);
      if (badAnswer) {
        finishError(3002, "Received invalid websocket handshake", ec.message());
      } else {
        finishError(3001, "Request Error", ec.message());
      }
      abort();
      return;
    }
    // Set before the Open event, so a send() from the listener starts writing at once instead of
    // staying in the queue.
    opened = true;
    WebSocketEvent e;
    e.type = WebSocketEvent::Type::Open;
    emit(e);
    if (terminal) return;
    doRead();
    // Such a send() has already set writing; a second write must not start beside it.
    if (!writing && !queue.empty()) doWrite();
  }

  void doRead() {
    // One read is outstanding at a time. onRead() starts the next after delivering, so buffer and
    // message do not change while the listener runs.
    ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->onRead(ec);
    });
  }

  void onRead(beast::error_code ec) {
    if (terminal) return;
    if (ec) {
      onReadError(ec);
      return;
    }
    message.type = WebSocketEvent::Type::Message;
    message.binary = !ws.got_text();
    const auto bytes = buffer.cdata();
    message.data.assign(static_cast<const char*>(bytes.data()), bytes.size());
    // The next read appends to the buffer, so without this the following message would begin with
    // the text of this one.
    buffer.consume(buffer.size());
    emit(message);
    if (!terminal) doRead();
  }

  // Serves a close begun by the server as well as its answer to ours. A frame without code and
  // reason is reported as 1000 with the default reason.
  void onServerCloseFrame() {
    const auto& cr = ws.reason();
    bool hasCode = cr.code != websocket::close_code::none;
    if (hasCode && !cr.reason.empty()) {
      // The platform shows a server's close code and reason to the player; nothing waits on it.
      if (auto o = owner.lock(); o && o->current.get() == this) {
        runtime.service<system::System>().showAlert("error code " + std::to_string(cr.code),
                                                    "reason " + text(cr.reason), {"ok"});
      }
    }
    finishClose(hasCode ? cr.code : 1000,
                cr.reason.empty() ? std::string(kDefaultCloseReason) : text(cr.reason));
  }

  void onReadError(beast::error_code ec) {
    if (ec == websocket::error::closed) {
      onServerCloseFrame();
      return;
    }
    if (ec == asio::error::operation_aborted) {
      // Our own close is reported by its completion (or its time-out).
      if (!closeStarted && !closeRequested) finishClose(1006, {});
      return;
    }
    // The link was lost without a close frame, for which 1006 is the standard code.
    if (ec == asio::error::eof || ec == asio::error::connection_reset ||
        ec == asio::error::broken_pipe || ec == asio::error::connection_aborted ||
        ec == beast::error::timeout) {
      finishClose(1006, {});
      abort();
      return;
    }
    if (ec == websocket::error::message_too_big) {
      finishClose(1009, "Message too big");
      abort();
      return;
    }
    // The category test takes in the remaining WebSocket errors. closed and message_too_big belong
    // to the same category, so they have to be tested before it.
    if (ec.category() == websocket::make_error_code(websocket::error::closed).category() ||
        ec == websocket::condition::protocol_violation) {
      // Beast has already sent the protocol-error close frame.
      finishClose(1002, "Termination due to protocol error");
      abort();
      return;
    }
    finishError(9999, "Internal Error", ec.message());
    abort();
  }

  // Reuses the buffer of the last sent message, so a steady flow of similar messages needs few
  // allocations. While a write is running the message waits in the queue, and the completion picks
  // it up.
  void send(std::string_view payload) override {
    Outgoing out{false, std::move(spare)};
    // A moved-from string has an unspecified value, so it is emptied explicitly.
    spare.clear();
    out.data.assign(payload);
    queue.push_back(std::move(out));
    if (opened && !writing) doWrite();
  }

  // The first request fixes the code and reason; later calls, and calls on an ended link, do
  // nothing.
  void requestClose(int code, const std::string& reason) override {
    if (closeRequested || terminal) return;
    closeRequested = true;
    ourClose = websocket::close_reason(static_cast<websocket::close_code>(code),
                                       reason.empty() ? kDefaultCloseReason : reason);
    if (!opened) {
      // Closing before the link is up ends the attempt.
      abort();
      // Posted, so the listener is not called from inside close(). Handlers ended by abort() see
      // closeRequested and leave the report to this one.
      asio::post(ws.get_executor(), [self = shared_from_this()] {
        self->finishClose(self->ourClose.code, text(self->ourClose.reason));
      });
      return;
    }
    // Starts with the request rather than with the close frame, so messages still queued ahead of
    // that frame use up the same 4 seconds.
    closeTimer.expires_after(kCloseWait);
    closeTimer.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec || self->terminal) return;
      // The server never answered our close frame.
      self->finishClose(self->ourClose.code, text(self->ourClose.reason));
      self->abort();
    });
    // Goes behind the messages already queued, so they are written first.
    queue.push_back({true, {}});
    if (!writing) doWrite();
  }

  // Starts the front entry if nothing is being written. Each finished message calls this again,
  // which sends the queue in order up to the close marker.
  void doWrite() {
    if (queue.empty() || writing || terminal) return;
    writing = true;
    if (queue.front().close) {
      closeStarted = true;
      ws.async_close(ourClose, [self = shared_from_this()](beast::error_code ec) {
        self->writing = false;
        // Nothing may follow a close frame, so whatever is still queued is dropped.
        self->queue.clear();
        if (self->terminal) return;
        // A pending read may see the server's answer too. Both paths check terminal, so the first
        // to arrive makes the report.
        if (!ec || ec == websocket::error::closed) {
          self->onServerCloseFrame();
        } else if (ec != asio::error::operation_aborted) {
          self->finishClose(self->ourClose.code, text(self->ourClose.reason));
          self->abort();
        }
      });
      return;
    }
    // Each payload goes out as a text frame; the queue does not record another type.
    ws.text(true);
    ws.async_write(asio::buffer(queue.front().data),
                   [self = shared_from_this()](beast::error_code ec, std::size_t) {
                     self->writing = false;
                     if (!self->queue.empty()) {
                       auto& sent = self->queue.front().data;
                       // The buffer moves to spare before its entry is popped, ready for the next
                       // send().
                       if (sent.capacity() <= kSpareMax) self->spare = std::move(sent);
                       self->queue.pop_front();
                     }
                     if (self->terminal) return;
                     if (ec) {
                       self->finishError(3000, "Network Error", ec.message());
                       self->abort();
                       return;
                     }
                     self->doWrite();
                   });
  }
};

void WsCore::deliver(const ConnectionBase* from, const WebSocketEvent& event) {
  if (from != current.get()) return;  // an older connection: nobody listens any more
  // The state changes before the listener runs: a send() from the Open event is accepted, and
  // state() inside a Close or Error event already gives Closed.
  switch (event.type) {
    case WebSocketEvent::Type::Open:
      state = State::Open;
      break;
    case WebSocketEvent::Type::Close:
    case WebSocketEvent::Type::Error:
      state = State::Closed;
      break;
    case WebSocketEvent::Type::Message:
      break;
  }
  auto keep = shared_from_this();  // the listener may destroy the client
  auto l = listener;
  if (!l || !*l) return;
  runtime.guard("websocket", [&] { (*l)(event); });
}

void WsCore::shutdownCurrent() {
  // current is emptied first, so events raised while the old link ends fail the pointer test in
  // deliver(). The link's own handlers keep it alive until it has closed.
  auto old = std::move(current);
  current.reset();
  if (!old) return;
  // The old link closes politely in the background; its events reach nobody.
  if (old->opened && !old->terminal) {
    old->requestClose(1000, {});
  } else {
    // A link that is still connecting has no close frame to send. Setting terminal by hand makes
    // its handlers leave without a report.
    old->terminal = true;
    old->abort();
  }
}

WebSocketClient::WebSocketClient(Runtime& runtime)
    : impl_(std::make_shared<Impl>(runtime, runtime.service<IoService>().impl().ioc)) {}

// Links still closing in the background hold the client state weakly, so they can outlast the
// client without calling into it.
WebSocketClient::~WebSocketClient() {
  impl_->listener = nullptr;
  impl_->shutdownCurrent();
}

// Replaces the current link, whatever its state. A bad address or CA file also arrives as an Error
// event from the loop, so callers handle every failure in the listener.
void WebSocketClient::connect(const std::string& url, Listener listener, TlsParams tls) {
  impl_->shutdownCurrent();
  impl_->listener = std::make_shared<const Listener>(std::move(listener));
  auto failAtOnce = [this](const std::string& why) {
    // deliver() accepts events only from current, so the failure needs a connection object to come
    // from, though it is never started. If connect() is called again before the posted handler
    // runs, terminal is set and the old failure is dropped.
    auto conn = std::make_shared<WebSocketConnection<PlainStream>>(impl_, impl_->runtime,
                                                                   impl_->ioc, ParsedUrl{});
    impl_->current = conn;
    impl_->state = State::Connecting;
    asio::post(impl_->ioc, [conn, why] { conn->finishError(3001, "Request Error", why); });
  };
  auto parsed = parseUrl(url);
  if (!parsed) {
    impl_->runtime.console().print("WebSocket: cannot connect, bad address " + url);
    failAtOnce("bad websocket address");
    return;
  }
  std::shared_ptr<ConnectionBase> conn;
  if (parsed->secure) {
    std::string problem;
    auto context = makeTlsContext(impl_->runtime, tls, problem);
    if (!problem.empty()) {
      impl_->runtime.console().print("WebSocket: " + problem);
      failAtOnce(problem);
      return;
    }
    conn = std::make_shared<WebSocketConnection<TlsStream>>(impl_, impl_->runtime, impl_->ioc,
                                                            std::move(*parsed), std::move(context));
  } else {
    conn = std::make_shared<WebSocketConnection<PlainStream>>(impl_, impl_->runtime, impl_->ioc,
                                                              std::move(*parsed));
  }
  // Both are set before start(), because events of the new link count only once current points to
  // it.
  impl_->current = conn;
  impl_->state = State::Connecting;
  conn->start();
}

// true means the message was accepted for sending, not that it has left. A write that fails later
// arrives as Error 3000.
bool WebSocketClient::send(std::string_view payload) {
  if (impl_->state != State::Open || !impl_->current) {
    impl_->runtime.console().print("WebSocket: send refused, the socket is not open");
    return false;
  }
  impl_->current->send(payload);
  return true;
}

void WebSocketClient::close(int code, const std::string& reason) {
  auto conn = impl_->current;
  if (!conn || conn->terminal) return;
  // From here send() refuses new messages. A link closed while still connecting stays in
  // Connecting until its posted Close event arrives.
  if (impl_->state == State::Open) impl_->state = State::Closing;
  conn->requestClose(code, reason);
}

WebSocketClient::State WebSocketClient::state() const {
  return impl_->state;
}

}  // namespace engine::net
