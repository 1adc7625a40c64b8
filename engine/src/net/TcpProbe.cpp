/*
 * Tests whether a host accepts a TCP connection within a time limit, without sending any data.
 * probe() stores an attempt in pending and starts its timer, then connects at once to a numeric
 * address or looks the name up first. Unless cancelAll() comes earlier, success, failure and
 * time-out meet in complete(), which reports one result. Handlers hold the attempt strongly but
 * the shared state weakly, so they may run after the TcpProbe is gone.
 */
#include "engine/net/TcpProbe.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <map>

#include "engine/core/Runtime.hpp"
#include "net/IoServiceImpl.hpp"

namespace engine::net {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

}  // namespace

struct TcpProbe::Impl : std::enable_shared_from_this<TcpProbe::Impl> {
  // One probe: the connect races its timer; whichever ends first decides, once.
  struct Attempt {
    std::uint64_t id = 0;
    tcp::resolver resolver;
    tcp::socket socket;
    asio::steady_timer timer;
    Callback cb;
    bool done = false;
    explicit Attempt(asio::io_context& ioc) : resolver(ioc), socket(ioc), timer(ioc) {}
  };

  Runtime& runtime;
  asio::io_context& ioc;
  std::uint64_t nextId = 1;
  std::map<std::uint64_t, std::shared_ptr<Attempt>> pending;

  Impl(Runtime& rt, asio::io_context& io) : runtime(rt), ioc(io) {}

  // Handlers of the cancelled operations still run afterwards; they leave on their error code or
  // on done.
  void stop(Attempt& a) {
    boost::system::error_code ignored;
    a.resolver.cancel();
    a.timer.cancel();
    a.socket.close(ignored);
  }

  void complete(const std::shared_ptr<Attempt>& a, bool reachable, const std::string& error) {
    if (a->done) return;
    a->done = true;
    stop(*a);
    // Erased before the callback, which may start another probe or destroy the TcpProbe. The
    // calling handler holds a strong pointer to this Impl meanwhile.
    pending.erase(a->id);
    auto cb = std::move(a->cb);
    if (cb) runtime.guard("tcp probe", [&] { cb(reachable, error); });
  }

  void connect(const std::shared_ptr<Attempt>& a, const std::vector<tcp::endpoint>& endpoints) {
    std::weak_ptr<Impl> weak = shared_from_this();
    // Tries the endpoints in turn, so a name whose first address refuses can still be reachable
    // through the next.
    asio::async_connect(a->socket, endpoints,
                        [weak, a](const boost::system::error_code& ec, const tcp::endpoint&) {
                          auto self = weak.lock();
                          if (!self || a->done) return;
                          if (ec) {
                            self->complete(a, false, ec.message());
                          } else {
                            self->complete(a, true, {});
                          }
                        });
  }
};

TcpProbe::TcpProbe(Runtime& runtime)
    : impl_(std::make_shared<Impl>(runtime, runtime.service<IoService>().impl().ioc)) {}

TcpProbe::~TcpProbe() {
  cancelAll();
}

void TcpProbe::probe(const std::string& host, int port, double timeoutMs, Callback cb) {
  auto a = std::make_shared<Impl::Attempt>(impl_->ioc);
  a->id = impl_->nextId++;
  a->cb = std::move(cb);
  impl_->pending.emplace(a->id, a);
  std::weak_ptr<Impl> weak = impl_;
  if (port <= 0 || port > 65535 || host.empty()) {
    // Posted, so the callback does not run inside probe() even when the address is refused
    // straight away.
    asio::post(impl_->ioc, [weak, a] {
      if (auto self = weak.lock()) self->complete(a, false, "bad address");
    });
    return;
  }
  // One deadline covers the name lookup and the connect together. A negative timeout counts as 0.
  a->timer.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double, std::milli>(timeoutMs < 0 ? 0 : timeoutMs)));
  a->timer.async_wait([weak, a](const boost::system::error_code& ec) {
    if (ec) return;
    if (auto self = weak.lock()) self->complete(a, false, "timed out");
  });
  boost::system::error_code ec;
  auto address = asio::ip::make_address(host, ec);
  if (!ec) {
    impl_->connect(a, {tcp::endpoint(address, static_cast<unsigned short>(port))});
    return;
  }
  a->resolver.async_resolve(
      host, std::to_string(port),
      [weak, a](const boost::system::error_code& rec, const tcp::resolver::results_type& results) {
        auto self = weak.lock();
        if (!self || a->done) return;
        if (rec) {
          self->complete(a, false, rec.message());
          return;
        }
        self->connect(a, {results.begin(), results.end()});
      });
}

void TcpProbe::cancelAll() {
  // The list is moved out first, so pending is empty while the attempts are stopped. Clearing cb
  // frees what it captured now, although queued handlers may still hold the attempt.
  auto pending = std::move(impl_->pending);
  impl_->pending.clear();
  for (auto& [id, a] : pending) {
    a->done = true;
    a->cb = nullptr;
    impl_->stop(*a);
  }
}

}  // namespace engine::net
