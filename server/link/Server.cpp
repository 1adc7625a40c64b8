// The only translation unit of the server that sees Asio.
#include "pictorio_server/Server.hpp"

#include <boost/asio.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "pictorio_server/WsFrames.hpp"

namespace pictorio::server {

namespace asio = boost::asio;
using asio::ip::tcp;
using nlohmann::json;

namespace {

// Checked while the blank line that ends the request has not arrived yet.
constexpr std::size_t kMaxUpgradeRequest = 8192;
// Bounds a single frame and also a message put together from fragments.
constexpr std::size_t kMaxMessage = 4 * 1024 * 1024;
// How long close() waits for the link to end before it drops the socket itself.
constexpr int kCloseWaitMs = 2000;

// No value means the text was not JSON, which keeps it apart from a valid JSON null.
std::optional<json> parseBody(const std::string& text) {
  try {
    auto v = json::parse(text, nullptr, false);
    if (v.is_discarded()) return std::nullopt;
    return v;
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

// Invalid UTF-8 is replaced instead of making dump throw, since bodies may hold arbitrary bytes
// after narrowing.
std::string dump(const json& v) {
  return v.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

class SessionImpl;

// Everything the server's thread works on. Sessions, delays, misbehaviour and state have no lock
// and belong to the thread that runs `io`; `received` has its own mutex and sessionCount is atomic
// because other threads read them directly.
struct Server::Impl {
  Server& owner;
  asio::io_context io{1};
  // Set by start() so that io.run() does not return when nothing is pending.
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  tcp::acceptor acceptor{io};
  std::thread thread;
  // Ids only rise, so the map's order is the order of arrival; sessionOf relies on this.
  std::map<std::uint64_t, std::shared_ptr<SessionImpl>> sessions;
  std::uint64_t nextId = 1;
  Misbehaviour misbehaviour;
  std::map<std::string, int> delays;
  // Route code to route name, filled by the Server constructor for decoding compressed routes.
  std::map<std::int64_t, std::string> reverseDict;
  State state;
  std::uint16_t port = 0;
  bool listening = false;
  bool stopped = false;

  mutable std::mutex receivedMutex;
  mutable std::condition_variable receivedChanged;
  std::vector<Received> received;
  std::atomic<std::size_t> sessionCount{0};

  explicit Impl(Server& s) : owner(s) {}
  void accept();
  // Notifies after the lock is released, so a thread woken in waitFor can take the mutex at once.
  void record(Received r) {
    {
      std::lock_guard lock(receivedMutex);
      received.push_back(std::move(r));
    }
    receivedChanged.notify_all();
  }
  void log(const std::string& line) const {
    if (owner.options().log) std::fprintf(stderr, "pictorio-server: %s\n", line.c_str());
  }
  template <class Fn>
  void post(Fn fn) {
    asio::post(io, std::move(fn));
  }
  void forEachSession(const std::function<void(SessionImpl&)>& fn);
};

// One client link. Bytes go from read() through process(), onFrame() and onMessage() to
// onPackage(); output collects in pending_, becomes a frame in flush() and leaves through queue_.
// Each asynchronous operation holds a shared pointer to the session, so it outlives its removal
// from the server's map.
class SessionImpl : public Session, public std::enable_shared_from_this<SessionImpl> {
 public:
  SessionImpl(Server::Impl& server, tcp::socket socket, std::uint64_t id)
      : server_(server), socket_(std::move(socket)), closeTimer_(server.io), id_(id) {}

  // Separate from the constructor because read() calls shared_from_this(), which needs a
  // shared_ptr that already owns the object.
  void start() { read(); }
  std::uint64_t id() const override { return id_; }
  std::string uid() const override { return uid_; }
  void setUid(const std::string& uid) override { uid_ = uid; }

  // While a client message is being handled the push joins that batch; otherwise it goes out at
  // once.
  void push(const std::string& route, const json& body) override {
    queuePackage(kData, writeMessage(kPush, 0, route, codeOf(route), dump(body)));
    if (!batching_) flush();
  }
  void sendRaw(const Bytes& frame, bool binary) override {
    // Packages queued earlier must leave first to keep their order.
    flush();
    writeFrame(binary ? ws::kBinary : ws::kText, frame);
  }
  void kick(const std::string& reason) override {
    queuePackage(kKick, json{{"reason", reason}}.dump());
    flush();
    close(1000, "");
  }
  // Starts the closing handshake and waits for the client's close frame. The order matters:
  // flush() must run before closing_ is set, since writeFrame discards output afterwards.
  void close(int code, const std::string& reason) override {
    if (closing_ || dead_) return;
    flush();
    closing_ = true;
    enqueue(std::make_shared<Bytes>(ws::buildClose(code, reason)));
    auto self = shared_from_this();
    closeTimer_.expires_after(std::chrono::milliseconds(kCloseWaitMs));
    closeTimer_.async_wait([self](boost::system::error_code ec) {
      // A cancelled timer reports an error, so drop() does not run a second time from here.
      if (!ec) self->drop();
    });
  }
  // Ends the link without a close frame. dead_ makes repeated calls harmless; pending reads and
  // writes then finish with an error and call drop() again.
  void drop() override {
    if (dead_) return;
    dead_ = true;
    boost::system::error_code ec;
    closeTimer_.cancel();
    socket_.shutdown(tcp::socket::shutdown_both, ec);
    socket_.close(ec);
    // This may release the map's reference, so the caller has to hold another one: the lines below
    // still use members.
    server_.sessions.erase(id_);
    server_.sessionCount = server_.sessions.size();
    server_.log("session " + std::to_string(id_) + " closed");
  }

 private:
  // No value makes writeMessage spell the route out. Codes in the dictionary have to fit 16 bits.
  std::optional<std::uint16_t> codeOf(const std::string& route) const {
    const auto& opts = server_.owner.options();
    if (!opts.useDict || !opts.dict.is_object()) return std::nullopt;
    auto it = opts.dict.find(route);
    if (it == opts.dict.end() || !it->is_number_integer()) return std::nullopt;
    return static_cast<std::uint16_t>(it->get<int>());
  }

  void read() {
    auto self = shared_from_this();
    socket_.async_read_some(asio::buffer(chunk_),
                            [self](boost::system::error_code ec, std::size_t n) {
                              if (ec) {
                                self->drop();
                                return;
                              }
                              self->in_.insert(self->in_.end(), self->chunk_.begin(),
                                               self->chunk_.begin() + static_cast<long>(n));
                              self->process();
                              // The next read starts after the bytes are processed, so chunk_ is
                              // never overwritten while in use.
                              if (!self->dead_) self->read();
                            });
  }

  // Consumes what it can from in_ and leaves an incomplete request or frame there for the next
  // read.
  void process() {
    if (!upgraded_) {
      const std::string text(in_.begin(), in_.end());
      const auto end = text.find("\r\n\r\n");
      if (end == std::string::npos) {
        if (in_.size() > kMaxUpgradeRequest) drop();
        return;
      }
      auto key = ws::parseUpgrade(text.substr(0, end + 4));
      if (!key) {
        const std::string bad = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
        // enqueue() is used directly because no web socket frame may be sent before the upgrade.
        // The write finishes asynchronously, so the flags below are set in time for write() to
        // drop the link after it.
        enqueue(std::make_shared<Bytes>(bad.begin(), bad.end()));
        closing_ = true;
        closeAfterWrite_ = true;
        return;
      }
      const std::string response = ws::upgradeResponse(*key);
      enqueue(std::make_shared<Bytes>(response.begin(), response.end()));
      upgraded_ = true;
      // Bytes behind the request stay in the buffer; they may already be the first frame.
      in_.erase(in_.begin(), in_.begin() + static_cast<long>(end + 4));
      server_.log("session " + std::to_string(id_) + " upgraded");
    }
    // One read can bring several frames, and handling any of them may drop the session.
    while (!dead_ && !in_.empty()) {
      ws::Frame frame;
      std::size_t used = 0;
      std::string error;
      auto r = ws::parseFrame(in_.data(), in_.size(), kMaxMessage, frame, used, error);
      if (r == ws::Parse::NeedMore) return;
      if (r == ws::Parse::Error) {
        server_.log("protocol error: " + error);
        in_.clear();
        protocolError();
        return;
      }
      in_.erase(in_.begin(), in_.begin() + static_cast<long>(used));
      onFrame(std::move(frame));
    }
  }

  // Sends close code 1002 and drops once it is written. If a close is already under way no second
  // close frame is sent, and the link ends immediately.
  void protocolError() {
    if (closing_) {
      drop();
      return;
    }
    closing_ = true;
    closeAfterWrite_ = true;
    enqueue(std::make_shared<Bytes>(ws::buildClose(1002, "")));
  }

  // Control frames may arrive between the fragments of a message, so ping and pong leave partial_
  // untouched.
  void onFrame(ws::Frame frame) {
    switch (frame.opcode) {
      case ws::kPing:
        writeFrame(ws::kPong, frame.payload);
        return;
      case ws::kPong:
        return;
      // When this side closed first, the frame is the client's answer and the link can end.
      // Otherwise the code is echoed and the socket dropped after the write: payload 03 E8 gives
      // (3 << 8) | 232 = 1000, and a payload under two bytes gives 0.
      case ws::kClose: {
        if (closing_) {
          drop();
          return;
        }
        // Echo the code only: the client's own close needs no reason back.
        int code = frame.payload.size() >= 2 ? (frame.payload[0] << 8) | frame.payload[1] : 0;
        closing_ = true;
        closeAfterWrite_ = true;
        enqueue(std::make_shared<Bytes>(ws::buildClose(code, "")));
        return;
      }
      case ws::kText:
      case ws::kBinary:
        // A new data frame is not allowed until the fragmented message before it is finished.
        if (fragmenting_) {
          protocolError();
          return;
        }
        if (!frame.fin) {
          fragmenting_ = true;
          partial_ = std::move(frame.payload);
          return;
        }
        onMessage(frame.payload);
        return;
      case ws::kContinuation:
        if (!fragmenting_) {
          protocolError();
          return;
        }
        // parseFrame limits each fragment alone; this limits their sum.
        if (partial_.size() + frame.payload.size() > kMaxMessage) {
          protocolError();
          return;
        }
        partial_.insert(partial_.end(), frame.payload.begin(), frame.payload.end());
        if (frame.fin) {
          fragmenting_ = false;
          Bytes whole = std::move(partial_);
          // A moved-from vector has no specified content, so it is emptied before the next
          // message.
          partial_.clear();
          onMessage(whole);
        }
        return;
      default:
        protocolError();
    }
  }

  // Handles the packages of one complete message with batching_ set, so the replies and pushes
  // they cause for this session share one frame. An incomplete package at the end is discarded,
  // not kept for the next message.
  void onMessage(const Bytes& payload) {
    if (closing_) return;
    std::size_t rest = 0;
    auto packages = readClientPackages(payload, &rest);
    if (rest) server_.log("dropped " + std::to_string(rest) + " trailing bytes");
    batching_ = true;
    for (auto& p : packages)
      onPackage(p);
    batching_ = false;
    flush();
  }

  // Records the package, then answers by type. Recording comes before any reply, so the record is
  // already there when the client sees the answer.
  void onPackage(const InPackage& p) {
    Received rec;
    rec.session = id_;
    rec.packageType = p.type;
    rec.rawText = narrow(p.body.data(), p.body.size());
    const auto& opts = server_.owner.options();
    const auto& mis = server_.misbehaviour;
    switch (p.type) {
      case kHandshake: {
        if (auto b = parseBody(rec.rawText)) rec.body = *b;
        server_.record(rec);
        // The raw text replaces the whole reply, so handshakeCode and the options have no effect
        // on it.
        if (mis.handshakeRaw) {
          queuePackage(kHandshake, *mis.handshakeRaw);
          return;
        }
        json sys = json::object();
        // Zero leaves out the timeout as well as the heartbeat.
        if (opts.heartbeat > 0) {
          sys["heartbeat"] = opts.heartbeat;
          sys["timeout"] = opts.timeout;
        }
        if (opts.useDict) {
          sys["useDict"] = true;
          sys["dict"] = opts.dict;
          if (!opts.dictVersion.empty()) sys["dictVersion"] = opts.dictVersion;
        }
        if (opts.useProto && opts.protos.is_object()) {
          sys["useProto"] = true;
          sys["protos"] = opts.protos;
        }
        json reply = {{"code", mis.handshakeCode.value_or(200)}, {"sys", sys}};
        queuePackage(kHandshake, dump(reply));
        return;
      }
      case kHandshakeAck:
        server_.record(rec);
        // The server sends the first heartbeat; after that it answers each one it receives.
        if (mis.heartbeat && opts.heartbeat > 0) queuePackage(kHeartbeat, Bytes{});
        return;
      case kHeartbeat:
        server_.record(rec);
        if (mis.heartbeat && opts.heartbeat > 0) queuePackage(kHeartbeat, Bytes{});
        return;
      case kData:
        onData(p, std::move(rec));
        return;
      default:
        server_.record(rec);
        return;
    }
  }

  // Decodes a message, records it, then runs the route's handler for a request or notify.
  // Responses and pushes from the client are recorded and go no further.
  void onData(const InPackage& p, Received rec) {
    auto m = readClientMessage(p.body);
    if (!m) {
      server_.log("malformed message dropped");
      // Recorded without a route and with messageType still -1, so a test can tell it from a
      // decoded message.
      server_.record(rec);
      return;
    }
    rec.messageType = m->type;
    rec.id = m->id;
    if (m->compressed) {
      auto it = server_.reverseDict.find(m->routeCode);
      // A code missing from the dictionary becomes its decimal text: 7 is looked up as route "7".
      rec.route = it == server_.reverseDict.end() ? std::to_string(m->routeCode) : it->second;
    } else {
      rec.route = m->route;
    }
    rec.rawText = m->body;
    auto body = parseBody(m->body);
    rec.body = body ? *body : json();
    server_.record(rec);
    if (m->type != kRequest && m->type != kNotify) return;

    const bool isNotify = m->type == kNotify;
    const std::uint32_t id = m->id;
    const std::string route = rec.route;
    // A handler may keep `respond` for a long time; the weak pointer stops that from keeping a
    // closed session alive.
    std::weak_ptr<SessionImpl> weak = shared_from_this();
    // Shared, because every copy of `respond` must see that one of them has answered.
    auto answered = std::make_shared<bool>(false);
    Server::Impl* server = &server_;
    // Must run on the server's thread: the flag, the delays and the session are used without a
    // lock. The first call for a request counts, later ones do nothing, and a notify is never
    // answered.
    auto respond = [weak, id, route, answered, isNotify, server](const json& reply) {
      if (isNotify || *answered) return;
      *answered = true;
      auto send = [weak, id, reply] {
        if (auto self = weak.lock(); self && !self->dead_) {
          self->queuePackage(kData, writeMessage(kResponse, id, "", std::nullopt, dump(reply)));
          // Inside a batch onMessage() flushes at its end; a late answer has to flush for itself.
          if (!self->batching_) self->flush();
        }
      };
      // The delay is looked up when the answer is given, not when the request arrives. A negative
      // value matches neither branch, so the answer is discarded.
      auto delay = server->delays.find(route);
      if (delay == server->delays.end() || delay->second == 0) {
        send();
      } else if (delay->second > 0) {
        auto timer = std::make_shared<asio::steady_timer>(server->io);
        timer->expires_after(std::chrono::milliseconds(delay->second));
        // The timer is captured by its own handler, which keeps it alive until it fires.
        timer->async_wait([timer, send](boost::system::error_code ec) {
          if (!ec) send();
        });
      }
    };
    auto handler = server_.owner.routes().find(route);
    if (!handler) {
      server_.log("no route " + route);
      respond(json{{"code", 404}, {"error", "unknown route " + route}});
      return;
    }
    Request req{server_.owner, shared_from_this(), server_.state, route,
                rec.body,      isNotify,           respond};
    try {
      auto reply = handler(req);
      // Has no effect when the handler has already called `respond` itself.
      if (reply) respond(*reply);
    } catch (const std::exception& e) {
      server_.log("route " + route + " failed: " + e.what());
      // The client gets the exception's text with code 500, unless an answer was given before the
      // throw.
      respond(json{{"code", 500}, {"error", e.what()}});
    }
  }

  void queuePackage(int type, const Bytes& body) { pending_.push_back(writePackage(type, body)); }
  void queuePackage(int type, const std::string& body) {
    pending_.push_back(writePackage(type, body));
  }

  // Everything produced while handling one client frame goes out in one binary frame.
  void flush() {
    // Avoids sending an empty frame for a message that produced no output.
    if (pending_.empty()) return;
    Bytes all;
    for (auto& p : pending_)
      all.insert(all.end(), p.begin(), p.end());
    pending_.clear();
    writeFrame(ws::kBinary, all);
  }

  // Output after the start of a close is discarded here, because no data may follow a close frame.
  void writeFrame(int opcode, const Bytes& payload) {
    if (closing_ || dead_) return;
    enqueue(std::make_shared<Bytes>(ws::buildFrame(opcode, payload.data(), payload.size())));
  }

  // Does not look at closing_, so close frames and the 400 reply still get through.
  void enqueue(std::shared_ptr<Bytes> bytes) {
    if (dead_) return;
    queue_.push_back(std::move(bytes));
    if (!writing_) write();
  }

  // Keeps a single async_write running at a time, since overlapping ones could mix their bytes.
  // Each completion removes the front entry and continues with the next.
  void write() {
    if (queue_.empty() || dead_) {
      writing_ = false;
      // The queue is empty, so the close frame or 400 reply has been written.
      if (closeAfterWrite_ && !dead_) drop();
      return;
    }
    writing_ = true;
    auto self = shared_from_this();
    auto bytes = queue_.front();
    // The handler holds `bytes` because the buffer must stay valid until the write completes.
    asio::async_write(socket_, asio::buffer(*bytes),
                      [self, bytes](boost::system::error_code ec, std::size_t) {
                        if (ec) {
                          self->drop();
                          return;
                        }
                        self->queue_.pop_front();
                        self->write();
                      });
  }

  Server::Impl& server_;
  tcp::socket socket_;
  asio::steady_timer closeTimer_;
  std::uint64_t id_;
  std::string uid_;
  std::array<std::uint8_t, 65536> chunk_{};
  Bytes in_;
  // Fragments collected so far; meaningful while fragmenting_ is set.
  Bytes partial_;
  bool fragmenting_ = false;
  bool upgraded_ = false;
  bool closing_ = false;
  // Makes write() drop the link when the queue runs empty, without waiting for the client.
  bool closeAfterWrite_ = false;
  bool dead_ = false;
  bool writing_ = false;
  bool batching_ = false;
  // Encoded packages waiting for flush() to join them into one frame.
  std::vector<Bytes> pending_;
  std::deque<std::shared_ptr<Bytes>> queue_;
};

// Takes one connection and then arms itself again. Closing the acceptor aborts the wait, which
// ends the chain.
void Server::Impl::accept() {
  acceptor.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
    if (ec) {
      if (ec != asio::error::operation_aborted && acceptor.is_open()) accept();
      return;
    }
    // Sends small frames without delay; a failure here is ignored.
    socket.set_option(tcp::no_delay(true), ec);
    auto session = std::make_shared<SessionImpl>(*this, std::move(socket), nextId++);
    sessions[session->id()] = session;
    sessionCount = sessions.size();
    log("session " + std::to_string(session->id()) + " accepted");
    session->start();
    accept();
  });
}

void Server::Impl::forEachSession(const std::function<void(SessionImpl&)>& fn) {
  // Iterates over a copy because fn may drop sessions, which erases them from the map; the copy
  // also keeps them alive during the call.
  auto copy = sessions;
  for (auto& [id, s] : copy)
    fn(*s);
}

Server::Server(ServerOptions options) : options_(std::move(options)) {
  impl_ = std::make_unique<Impl>(*this);
  registerBuiltinRoutes(routes_);
  // If two routes share a code, the one visited later is kept.
  if (options_.dict.is_object()) {
    for (const auto& [route, code] : options_.dict.items())
      if (code.is_number_integer()) impl_->reverseDict[code.get<std::int64_t>()] = route;
  }
}

// stop() joins the thread before the members it uses are destroyed.
Server::~Server() {
  stop();
}

// Repeated calls succeed without binding again. Each step runs only if the one before it
// succeeded, and a failure closes the acceptor so that a later call can retry.
bool Server::listen() {
  if (impl_->listening) return true;
  boost::system::error_code ec;
  auto address = asio::ip::make_address(options_.host, ec);
  if (ec) {
    std::fprintf(stderr, "pictorio-server: bad host %s\n", options_.host.c_str());
    return false;
  }
  tcp::endpoint endpoint(address, options_.port);
  impl_->acceptor.open(endpoint.protocol(), ec);
  if (!ec) impl_->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) impl_->acceptor.bind(endpoint, ec);
  if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    std::fprintf(stderr, "pictorio-server: cannot listen on %s:%u: %s\n", options_.host.c_str(),
                 options_.port, ec.message().c_str());
    boost::system::error_code ignored;
    impl_->acceptor.close(ignored);
    return false;
  }
  // Read back from the socket, because port 0 lets the system choose one.
  impl_->port = impl_->acceptor.local_endpoint().port();
  impl_->listening = true;
  // Only arms the accept; connections are handled once `io` runs.
  impl_->accept();
  return true;
}

// Does nothing if the thread exists, and leaves no thread behind when listen() fails.
void Server::start() {
  if (impl_->thread.joinable()) return;
  if (!listen()) return;
  impl_->work.emplace(impl_->io.get_executor());
  impl_->thread = std::thread([this] { impl_->io.run(); });
}

// Blocks until SIGINT or SIGTERM. The signal handler runs inside io.run(), so it can close the
// acceptor and drop sessions directly.
void Server::run() {
  if (!listen()) return;
  asio::signal_set signals(impl_->io, SIGINT, SIGTERM);
  signals.async_wait([this](boost::system::error_code, int) {
    boost::system::error_code ec;
    impl_->acceptor.close(ec);
    impl_->forEachSession([](SessionImpl& s) { s.drop(); });
    impl_->io.stop();
  });
  std::fprintf(stderr, "pictorio-server: listening on %s:%u\n", options_.host.c_str(), port());
  impl_->io.run();
}

// Works once. Call it from a thread other than the server's, since it waits for that thread and
// joins it.
void Server::stop() {
  if (impl_->stopped) return;
  impl_->stopped = true;
  if (impl_->thread.joinable()) {
    std::promise<void> done;
    // Sessions belong to the server's thread, so they are dropped there before `io` is stopped.
    impl_->post([this, &done] {
      boost::system::error_code ec;
      impl_->acceptor.close(ec);
      impl_->forEachSession([](SessionImpl& s) { s.drop(); });
      done.set_value();
    });
    done.get_future().wait_for(std::chrono::seconds(5));
    impl_->work.reset();
    impl_->io.stop();
    impl_->thread.join();
  } else {
    boost::system::error_code ec;
    impl_->acceptor.close(ec);
  }
  // By now the server's thread has been joined, so the map can be touched from here.
  impl_->sessions.clear();
}

// A negative ms counts as 0. The timer is kept alive by its own handler.
void Server::after(int ms, std::function<void()> fn) {
  auto timer = std::make_shared<asio::steady_timer>(impl_->io);
  timer->expires_after(std::chrono::milliseconds(ms < 0 ? 0 : ms));
  timer->async_wait([timer, fn = std::move(fn)](boost::system::error_code ec) {
    if (!ec) fn();
  });
}

std::shared_ptr<Session> Server::sessionOf(const std::string& uid) const {
  // A link without a uid has an empty one, so an empty search must not match it.
  if (uid.empty()) return nullptr;
  for (auto it = impl_->sessions.rbegin(); it != impl_->sessions.rend(); ++it) {
    if (it->second->uid() == uid) return it->second;
  }
  return nullptr;
}

std::uint16_t Server::port() const {
  return impl_->port;
}

// Without a running thread, before start() or after stop(), fn runs directly on the caller.
// Otherwise the caller blocks until it is done, which is why capturing by reference works; calling
// this on the server's thread would wait forever.
void Server::call(const std::function<void(State&)>& fn) {
  if (!impl_->thread.joinable()) {
    fn(impl_->state);
    return;
  }
  std::promise<void> done;
  impl_->post([this, &fn, &done] {
    fn(impl_->state);
    done.set_value();
  });
  done.get_future().wait();
}

// Like the setters and actions below, returns without waiting, so the posted function holds copies
// of its arguments.
void Server::setMisbehaviour(Misbehaviour m) {
  impl_->post([this, m] { impl_->misbehaviour = m; });
}

void Server::setDelay(const std::string& route, int ms) {
  impl_->post([this, route, ms] { impl_->delays[route] = ms; });
}

void Server::pushAll(const std::string& route, const json& body) {
  impl_->post(
      [this, route, body] { impl_->forEachSession([&](SessionImpl& s) { s.push(route, body); }); });
}

void Server::sendRawAll(const Bytes& frame, bool binary) {
  impl_->post([this, frame, binary] {
    impl_->forEachSession([&](SessionImpl& s) { s.sendRaw(frame, binary); });
  });
}

void Server::kickAll(const std::string& reason) {
  impl_->post([this, reason] { impl_->forEachSession([&](SessionImpl& s) { s.kick(reason); }); });
}

void Server::closeAll(int code, const std::string& reason) {
  impl_->post([this, code, reason] {
    impl_->forEachSession([&](SessionImpl& s) { s.close(code, reason); });
  });
}

void Server::dropAll() {
  impl_->post([this] { impl_->forEachSession([](SessionImpl& s) { s.drop(); }); });
}

std::size_t Server::sessionCount() const {
  return impl_->sessionCount;
}

std::vector<Received> Server::received() const {
  std::lock_guard lock(impl_->receivedMutex);
  return impl_->received;
}

void Server::clearReceived() {
  std::lock_guard lock(impl_->receivedMutex);
  impl_->received.clear();
}

// pred is checked before the first wait and after each new record; on timeout its last result is
// returned. It runs with receivedMutex held, so it must not call received() or clearReceived().
bool Server::waitFor(const std::function<bool(const std::vector<Received>&)>& pred, int ms) const {
  std::unique_lock lock(impl_->receivedMutex);
  return impl_->receivedChanged.wait_for(lock, std::chrono::milliseconds(ms),
                                         [&] { return pred(impl_->received); });
}

}  // namespace pictorio::server
