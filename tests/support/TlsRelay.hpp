#pragma once

// A loopback TLS endpoint for the WebSocket client's "wss" tests: it ends TLS with a given
// certificate and relays the plain bytes to a port on 127.0.0.1 (a WsTestServer, say).

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

namespace testsupport {

// A throw-away self-signed certificate for the name "localhost" only: dir/cert.pem and
// dir/key.pem, made with the openssl command. False when it could not be made.
bool makeThrowawayCertificate(const std::filesystem::path& dir);

class TlsRelay {
 public:
  TlsRelay(const std::filesystem::path& certFile, const std::filesystem::path& keyFile,
           int targetPort);
  ~TlsRelay();
  TlsRelay(const TlsRelay&) = delete;
  TlsRelay& operator=(const TlsRelay&) = delete;

  int port() const { return port_; }
  int handshakesDone() const { return done_; }
  int handshakesFailed() const { return failed_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  std::atomic<int> done_{0};
  std::atomic<int> failed_{0};
  std::thread thread_;
};

}  // namespace testsupport
