/*
 * Exercises the HTTP client against servers on loopback. A request is started, the runtime's loop
 * is pumped until the callback has delivered a result, and that result is compared with what the
 * server was told to send. Any HTTP status counts as an answer; a failure to get a whole,
 * acceptable response is an error instead. Further tests cover cancelling, downloads to a file,
 * callbacks that start requests or throw, and certificate checks against a Python server run as a
 * child process.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <engine/core/Runtime.hpp>
#include <engine/net/Http.hpp>
#include <engine/storage/Preferences.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/LoopbackPeers.hpp"
#include "support/TempDir.hpp"
#include "support/TestRuntime.hpp"

namespace {

using engine::net::Http;
using engine::net::HttpOptions;
using engine::net::HttpResult;
using testsupport::HttpReply;
using testsupport::HttpTestServer;
using testsupport::pumpUntil;

HttpReply reply(int status, std::string body, int delayMs = 0) {
  HttpReply r;
  r.status = status;
  r.body = std::move(body);
  r.delayMs = delayMs;
  return r;
}

// Member order matters: the runtime needs the directory's path and the client comes from the
// runtime. Destruction runs in reverse, so the runtime is gone before its directory is.
struct HttpFixture : ::testing::Test {
  testsupport::TempDir tmp{"http"};
  engine::Runtime rt{testsupport::runtimeOptions(tmp.path())};
  HttpTestServer server;
  Http& http = rt.service<Http>();

  // Makes the asynchronous get look synchronous by pumping the loop until the callback has filled
  // the result. If the wait runs out, the test fails and a default result is returned.
  HttpResult fetch(const std::string& url, HttpOptions opts = {}) {
    std::optional<HttpResult> out;
    http.get(
        url, [&](const HttpResult& r) { out = r; }, opts);
    EXPECT_TRUE(pumpUntil(
        rt, [&] { return out.has_value(); }, 5000));
    return out.value_or(HttpResult{});
  }
  static std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(HttpFixture, GetAnswersStatusAndBodyAndErrorsAreNotStatuses) {
  server.route("/probe.txt", reply(200, "ok\n"));
  server.route("/broken", reply(500, "oops"));
  struct Case {
    std::string url;
    bool isError;
    int status;
    std::string response;
  };
  const int refused = testsupport::refusedPort();
  // 404 and 500 are answers with a body, not errors. A refused connection and an unsupported
  // scheme have no answer, so their status is 0 and a message explains why. The query in the first
  // URL does not stop the route from matching.
  for (const Case& c : {
           Case{server.url("/probe.txt?x=1"), false, 200, "ok\n"},
           Case{server.url("/missing"), false, 404, "not found"},
           Case{server.url("/broken"), false, 500, "oops"},
           Case{"http://127.0.0.1:" + std::to_string(refused) + "/", true, 0, ""},
           Case{"ftp://127.0.0.1/file", true, 0, ""},
       }) {
    SCOPED_TRACE(c.url);
    auto r = fetch(c.url);
    EXPECT_EQ(r.isError, c.isError);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.response, c.response);
    if (c.isError) {
      EXPECT_FALSE(r.errorMessage.empty());
    }
  }
  EXPECT_EQ(http.inFlight(), 0u);
}

TEST_F(HttpFixture, TimeOutsAndSizeCapAreErrors) {
  auto never = reply(200, "late");
  never.neverAnswer = true;
  server.route("/slow", never);
  server.route("/big", reply(200, std::string(5000, 'x')));
  HttpOptions quick;
  quick.timeoutMs = 300;
  auto slow = fetch(server.url("/slow"), quick);
  EXPECT_TRUE(slow.isError);
  EXPECT_EQ(slow.errorMessage, "timed out");

  testsupport::BlackHole hole;
  HttpOptions connect;
  connect.connectTimeoutMs = 200;
  auto hung = fetch("http://127.0.0.1:" + std::to_string(hole.port()) + "/", connect);
  EXPECT_TRUE(hung.isError);

  HttpOptions capped;
  // The body of 5000 bytes exceeds this cap, so a reply with status 200 still ends as an error
  // that names the limit.
  capped.maxBytes = 1000;
  auto big = fetch(server.url("/big"), capped);
  EXPECT_TRUE(big.isError);
  EXPECT_NE(big.errorMessage.find("larger than 1000"), std::string::npos);
}

TEST_F(HttpFixture, ResultsArriveInCompletionOrderAndCancelledOnesNever) {
  server.route("/a", reply(200, "a", 400));
  server.route("/b", reply(200, "b"));
  server.route("/c", reply(200, "c", 200));
  std::vector<std::string> order;
  auto record = [&](const HttpResult& r) { order.push_back(r.response); };
  http.get(server.url("/a"), record);
  http.get(server.url("/b"), record);
  auto c = http.get(server.url("/c"), record);
  // Requests count as in flight as soon as get returns, before the loop has run.
  EXPECT_EQ(http.inFlight(), 3u);
  http.cancel(c);
  ASSERT_TRUE(pumpUntil(
      rt, [&] { return order.size() == 2; }, 5000));
  // The cancelled reply was due at 200, between the other two. Pumping on gives a stray callback
  // time to appear before the order is compared.
  testsupport::pumpFor(rt, 300);
  EXPECT_EQ(order, (std::vector<std::string>{"b", "a"}));
}

TEST_F(HttpFixture, DownloadReplacesTheFileOnlyWhenComplete) {
  auto target = engine::storage::documentsDir(rt) / "P123.png";
  server.route("/good", reply(200, "new picture"));
  server.route("/gone", reply(404, "no such picture"));
  // The reply announces success but its body is cut short, so the result has status 200 and is an
  // error as well.
  auto cut = reply(200, std::string(4000, 'p'));
  cut.truncate = true;
  server.route("/cut", cut);
  { std::ofstream(target) << "old picture"; }
  struct Case {
    const char* path;
    bool isError;
    int status;
    const char* contentAfter;
  };
  // The successful case comes last because the two before it must find the old picture untouched.
  for (const Case& c :
       {Case{"/gone", false, 404, "old picture"}, Case{"/cut", true, 200, "old picture"},
        Case{"/good", false, 200, "new picture"}}) {
    SCOPED_TRACE(c.path);
    std::optional<HttpResult> out;
    http.download(server.url(c.path), target, [&](const HttpResult& r) { out = r; });
    ASSERT_TRUE(pumpUntil(
        rt, [&] { return out.has_value(); }, 5000));
    EXPECT_EQ(out->isError, c.isError);
    EXPECT_EQ(out->status, c.status);
    EXPECT_EQ(readFile(target), c.contentAfter);
    EXPECT_EQ(out->file.empty(), std::string(c.path) != "/good");
  }
  // No temporary file is left behind.
  int files = 0;
  // One entry means the target alone remains, even after the download that broke off halfway.
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(target.parent_path()))
    ++files;
  EXPECT_EQ(files, 1);
}

TEST_F(HttpFixture, CallbackMayStartAnotherRequestAndThrowingIsContained) {
  server.route("/one", reply(200, "1"));
  server.route("/two", reply(200, "2"));
  std::vector<std::string> got;
  http.get(server.url("/one"), [&](const HttpResult& r) {
    got.push_back(r.response);
    // The second callback records its result before it throws, so the wait below can finish. The
    // exception must end up on the console and not escape through the pump.
    http.get(server.url("/two"), [&](const HttpResult& r2) {
      got.push_back(r2.response);
      throw std::runtime_error("listener failed");
    });
  });
  ASSERT_TRUE(pumpUntil(
      rt, [&] { return got.size() == 2; }, 5000));
  EXPECT_TRUE(rt.console().contains("listener failed"));
}

// An HTTPS server on loopback with a throw-away self-signed certificate (python3 and the
// openssl tool, both on every build machine).
class HttpsPeer {
 public:
  // Each early return leaves the port at 0, which tells the test that no server is running.
  explicit HttpsPeer(const std::filesystem::path& dir) : cert_(dir / "cert.pem") {
    auto key = dir / "key.pem";
    // The certificate names the IP address as a subject alternative name, because the client
    // checks it against the host in the URL.
    std::string make =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
        " -addext subjectAltName=IP:127.0.0.1 -keyout '" +
        key.string() + "' -out '" + cert_.string() + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return;
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      int devnull = ::open("/dev/null", O_WRONLY);
      ::dup2(devnull, 2);
      // Port 0 lets the system choose a free port. The socket is already listening when the number
      // is printed, and the flush sends it through the pipe at once.
      static const char* script =
          "import http.server, ssl, sys\n"
          "class H(http.server.BaseHTTPRequestHandler):\n"
          "  def do_GET(self):\n"
          "    b = b'secure ok'\n"
          "    self.send_response(200)\n"
          "    self.send_header('Content-Length', str(len(b)))\n"
          "    self.end_headers()\n"
          "    self.wfile.write(b)\n"
          "  def log_message(self, *a): pass\n"
          "s = http.server.HTTPServer(('127.0.0.1', 0), H)\n"
          "c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
          "c.load_cert_chain(sys.argv[1], sys.argv[2])\n"
          "s.socket = c.wrap_socket(s.socket, server_side=True)\n"
          "print(s.server_address[1], flush=True)\n"
          "s.serve_forever()\n";
      ::execlp("python3", "python3", "-c", script, cert_.c_str(), key.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    // The parent has closed its own write end, so if the child dies early the read meets end of
    // file instead of blocking, and the port stays 0.
    FILE* in = ::fdopen(out[0], "r");
    if (in) {
      if (std::fscanf(in, "%d", &port_) != 1) port_ = 0;
      std::fclose(in);
    }
  }
  ~HttpsPeer() {
    // Without this check a failed start would call kill with -1, which signals every process the
    // user may signal. The wait afterwards reaps the child.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }
  const std::filesystem::path& cert() const { return cert_; }

 private:
  std::filesystem::path cert_;
  pid_t pid_ = -1;
  int port_ = 0;
};

TEST_F(HttpFixture, HttpsVerifiesTheServerCertificate) {
  HttpsPeer peer(tmp.path());
  if (peer.port() == 0) GTEST_SKIP() << "no python3 or openssl to run an HTTPS peer";
  const auto url = "https://127.0.0.1:" + std::to_string(peer.port()) + "/remote.txt";
  // No trusted authority signed this certificate, so the handshake fails before any status
  // arrives. Given as the CA file below, the same certificate is accepted.
  auto untrusted = fetch(url);
  EXPECT_TRUE(untrusted.isError);
  EXPECT_EQ(untrusted.status, 0);
  HttpOptions trusting;
  trusting.caFile = peer.cert();
  auto trusted = fetch(url, trusting);
  EXPECT_FALSE(trusted.isError) << trusted.errorMessage;
  EXPECT_EQ(trusted.status, 200);
  EXPECT_EQ(trusted.response, "secure ok");
}

}  // namespace
