/*
 * Accepts TLS connections on a loopback port the system picks and forwards their decrypted bytes
 * to a plain port. A single background thread runs the io_context, so accepting, handshakes and
 * pumping share it without locks. For each accepted socket a Session does the handshake, then
 * connects to the target, then starts its two pumps. The handshake counters are atomic because
 * callers read them from other threads.
 */
#include "support/TlsRelay.hpp"

#include <array>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <cstdlib>
#include <string>

namespace testsupport {
namespace {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

// One relayed link: TLS on one side, plain TCP on the other, pumped both ways until either
// side ends.
struct Session : std::enable_shared_from_this<Session> {
  ssl::stream<tcp::socket> secure;
  tcp::socket plain;
  std::array<char, 16384> up{}, down{};

  Session(tcp::socket s, ssl::context& ctx)
      : secure(std::move(s), ctx), plain(secure.get_executor()) {}

  // May run twice, once per direction; the error_code overloads make the second close harmless.
  void close() {
    boost::system::error_code ignored;
    secure.lowest_layer().close(ignored);
    plain.close(ignored);
  }
  void pumpUp() {
    // The captured self keeps the session and its buffers alive while an operation is pending. The
    // next read starts after the write has finished, so the buffer is never overwritten while
    // being sent.
    secure.async_read_some(asio::buffer(up), [self = shared_from_this()](auto ec, std::size_t n) {
      if (ec) return self->close();
      asio::async_write(self->plain, asio::buffer(self->up.data(), n),
                        [self](auto wec, std::size_t) { wec ? self->close() : self->pumpUp(); });
    });
  }
  void pumpDown() {
    plain.async_read_some(asio::buffer(down), [self = shared_from_this()](auto ec, std::size_t n) {
      if (ec) return self->close();
      asio::async_write(self->secure, asio::buffer(self->down.data(), n),
                        [self](auto wec, std::size_t) { wec ? self->close() : self->pumpDown(); });
    });
  }
};

}  // namespace

bool makeThrowawayCertificate(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  // The -nodes option leaves the key unencrypted, so loading it later needs no passphrase.
  const std::string cmd =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
      "-subj /CN=localhost -addext subjectAltName=DNS:localhost -keyout '" +
      (dir / "key.pem").string() + "' -out '" + (dir / "cert.pem").string() + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0 && std::filesystem::exists(dir / "cert.pem");
}

struct TlsRelay::Impl {
  asio::io_context ioc;
  ssl::context ctx{ssl::context::tls_server};
  tcp::acceptor acceptor{ioc};
  tcp::endpoint target;

  void accept(std::atomic<int>& done, std::atomic<int>& failed) {
    acceptor.async_accept([this, &done, &failed](boost::system::error_code ec, tcp::socket s) {
      // An accept error ends the loop, because the re-arming call below is skipped.
      if (ec) return;
      auto session = std::make_shared<Session>(std::move(s), ctx);
      session->secure.async_handshake(ssl::stream_base::server,
                                      [this, session, &done, &failed](auto hec) {
                                        // The target is not contacted until the handshake
                                        // succeeds, so it never sees a client that rejected the
                                        // certificate.
                                        if (hec) {
                                          ++failed;
                                          return session->close();
                                        }
                                        ++done;
                                        session->plain.async_connect(target, [session](auto cec) {
                                          if (cec) return session->close();
                                          session->pumpUp();
                                          session->pumpDown();
                                        });
                                      });
      // Re-arms without waiting for the handshake, so several links can be open at once.
      accept(done, failed);
    });
  }
};

TlsRelay::TlsRelay(const std::filesystem::path& certFile, const std::filesystem::path& keyFile,
                   int targetPort)
    : impl_(std::make_unique<Impl>()) {
  impl_->ctx.use_certificate_chain_file(certFile.string());
  impl_->ctx.use_private_key_file(keyFile.string(), ssl::context::pem);
  const auto loopback = asio::ip::make_address("127.0.0.1");
  impl_->target = tcp::endpoint(loopback, static_cast<unsigned short>(targetPort));
  tcp::endpoint here(loopback, 0);
  impl_->acceptor.open(here.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(here);
  impl_->acceptor.listen();
  // Port 0 in the bind asks for a free port; the real number is known only after binding.
  port_ = impl_->acceptor.local_endpoint().port();

  // Must come before run(), which returns at once when no work is pending.
  impl_->accept(done_, failed_);
  thread_ = std::thread([this] { impl_->ioc.run(); });
}

TlsRelay::~TlsRelay() {
  // Handlers use impl_ and the counters, so the thread must be joined before those members are
  // destroyed.
  impl_->ioc.stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace testsupport
