/*
 * Serves a fixed set of small text files over plain HTTP from memory, with a status, delay or hold
 * that can be set for each. One thread accepts connections and reads each request; a reply that is
 * due at once is sent from there, while a delayed or held one gets its own thread. The file table
 * and the list of requested paths are shared with callers under one mutex. listen() may be called
 * before start() to learn the port, and stop() ends the threads before it closes the socket.
 */
#include "pictorio_server/StorageServer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace pictorio::server {
namespace {

// Checked before each read, so a request can pass it by at most one buffer before reading ends.
constexpr std::size_t kMaxRequest = 8192;
// The limit for each wait for data, not for the whole request.
constexpr int kReadTimeoutMs = 2000;

// Any other code, 405 included, gets the plain word "Status".
const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// A send may take only part of the data, so it goes on from where it stopped. MSG_NOSIGNAL turns a
// closed connection into an error instead of a signal that would end the process. An interrupted
// call is tried again; any other failure drops the rest.
void sendAll(int fd, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    sent += static_cast<std::size_t>(n);
  }
}

}  // namespace

StorageServer::StorageServer(std::string host, std::uint16_t port)
    : host_(std::move(host)), port_(port) {
  setDefaults();
}

// The threads use this object and must be joined before its members go.
StorageServer::~StorageServer() {
  stop();
}

// The flags in the maintenance text are the strings "true" or "false" in form, not JSON booleans.
// A name without a text here gives an empty body, which setDefaults() still serves with status
// 200.
std::string StorageServer::defaultBody(const std::string& file) {
  using nlohmann::json;
  if (file == "dontdelete.txt") return "ok\n";
  if (file == "maintenance.txt" || file == "maintenance_IOS.txt") {
    return json{{"mMode", "false"}, {"msg", ""}, {"verCode", 1023}, {"criticalUpdate", "false"}}
        .dump();
  }
  if (file == "andriod_priceList.txt" || file == "ios_priceList.txt") {
    return json{{"avatarCost", ""}, {"drawingToolsCost", ""}, {"titlesCost", ""}, {"levelCost", ""},
                {"hint", 100},      {"extend", 50},           {"maxLife", 5},     {"adds", 2}}
        .dump();
  }
  if (file == "ios_inappValues.txt") {
    return json{{"adds_Visibility", 1}, {"ads_shown_after", 1},     {"ad_time", 5},
                {"show_rate_us", 0},    {"rate_us_first_delay", 0}, {"rate_us_second_delay", 0}}
        .dump();
  }
  return {};
}

// Clears the whole table first, so files set, held or removed earlier are back to their defaults
// too.
void StorageServer::setDefaults() {
  std::lock_guard lock(mutex_);
  files_.clear();
  for (const char* folder : kFolders) {
    for (const char* file : kFiles) {
      files_[std::string("/") + folder + "/" + file] = {200, defaultBody(file), 0, nullptr};
    }
  }
}

// A file missing on disk keeps the entry it has. The result counts the files read, so 0 means
// nothing was replaced.
int StorageServer::loadDirectory(const std::filesystem::path& dir) {
  int read = 0;
  // Only the known names are read: nothing from a request ever reaches the file system.
  for (const char* folder : kFolders) {
    for (const char* file : kFiles) {
      std::ifstream in(dir / folder / file, std::ios::binary);
      if (!in) continue;
      std::ostringstream text;
      text << in.rdbuf();
      setFile(folder, file, text.str());
      ++read;
    }
  }
  return read;
}

// Replaces the whole entry, with its old delay and hold. The key is the exact path a request must
// ask for, such as "/folder/file".
void StorageServer::setFile(const std::string& folder, const std::string& file, std::string body,
                            int status, int delayMs) {
  std::lock_guard lock(mutex_);
  files_["/" + folder + "/" + file] = {status, std::move(body), delayMs, nullptr};
}

// The caller keeps its own pointer to the flag and sets it to true to let the answer go; the delay
// starts only after that. Sharing keeps the flag alive for a waiting thread even if the entry is
// replaced.
void StorageServer::setHeldFile(const std::string& folder, const std::string& file,
                                std::string body, std::shared_ptr<std::atomic<bool>> release,
                                int delayMs) {
  std::lock_guard lock(mutex_);
  files_["/" + folder + "/" + file] = {200, std::move(body), delayMs, std::move(release)};
}

// The path then answers 404 until it is set again.
void StorageServer::removeFile(const std::string& folder, const std::string& file) {
  std::lock_guard lock(mutex_);
  files_.erase("/" + folder + "/" + file);
}

bool StorageServer::listen() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) return false;
  // Lets a restarted server bind again while old connections on the port are still timing out.
  int one = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port_);
  // The host must be an IPv4 address in digits; a host name fails here. On any failure the socket
  // is closed and marked -1, so a later call can try again.
  if (::inet_pton(AF_INET, host_.c_str(), &addr.sin_addr) != 1 ||
      ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener_, 16) != 0) {
    std::fprintf(stderr, "pictorio-server: storage cannot listen on %s:%u: %s\n", host_.c_str(),
                 static_cast<unsigned>(port_), std::strerror(errno));
    ::close(listener_);
    listener_ = -1;
    return false;
  }
  // With port 0 the system picks a free one; reading it back lets url() give the real number.
  socklen_t len = sizeof addr;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  return true;
}

// Uses the socket of an earlier listen() if there is one. If listening fails no thread is started.
// It must not be called while the server is running, since assigning over a running std::thread
// ends the process.
void StorageServer::start() {
  if (listener_ < 0 && !listen()) return;
  stopping_ = false;
  thread_ = std::thread([this] { serve(); });
}

void StorageServer::stop() {
  stopping_ = true;
  // The accepting thread ends first because it alone adds to late_; after that the list can be
  // walked without a lock. The flag set above also cuts short the waits of late answers. The
  // socket is closed last, when nothing polls it any more.
  if (thread_.joinable()) thread_.join();
  for (auto& t : late_) {
    if (t.joinable()) t.join();
  }
  late_.clear();
  if (listener_ >= 0) {
    ::close(listener_);
    listener_ = -1;
  }
}

std::string StorageServer::url() const {
  return "http://" + host_ + ":" + std::to_string(port_);
}

// Returns a copy made under the lock, so the caller can read it while requests go on arriving.
std::vector<std::string> StorageServer::requested() const {
  std::lock_guard lock(mutex_);
  return requested_;
}

void StorageServer::clearRequested() {
  std::lock_guard lock(mutex_);
  requested_.clear();
}

void StorageServer::serve() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    // Wakes at least every 50 ms to look at the stop flag, so stop() does not hang when no one
    // connects.
    if (::poll(&p, 1, 50) <= 0) continue;
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    handle(fd);
  }
}

// Owns the connection from here on: it is closed either on a failed read or by answer().
void StorageServer::handle(int fd) {
  std::string request;
  char buf[1024];
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < kMaxRequest) {
    pollfd p{fd, POLLIN, 0};
    // A timeout is turned into -1 and so ends like an error or a closed connection, with no reply.
    ssize_t n = ::poll(&p, 1, kReadTimeoutMs) > 0 ? ::recv(fd, buf, sizeof buf, 0) : -1;
    if (n <= 0) {
      ::close(fd);
      return;
    }
    request.append(buf, static_cast<std::size_t>(n));
  }
  // "GET /path HTTP/1.1"
  const std::size_t lineEnd = request.find("\r\n");
  const std::string line = request.substr(0, lineEnd);
  // In "GET /a/b?x=1 HTTP/1.1" the two spaces mark off the path and the question mark cuts it to
  // "/a/b". A line without both spaces leaves the path empty, which then finds no file.
  const std::size_t a = line.find(' ');
  const std::size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
  std::string method = a == std::string::npos ? std::string() : line.substr(0, a);
  std::string path = b == std::string::npos ? std::string() : line.substr(a + 1, b - a - 1);
  if (auto q = path.find('?'); q != std::string::npos) path.resize(q);
  Reply reply{404, "not found\n", 0, nullptr};
  {
    std::lock_guard lock(mutex_);
    // Noted before the method and the table are checked, so refused and unknown requests are
    // listed too.
    requested_.push_back(path);
    if (method != "GET" && method != "HEAD") {
      reply = {405, "method not allowed\n", 0, nullptr};
    } else if (auto it = files_.find(path); it != files_.end()) {
      // A copy, so the answer stays as it was at this moment even if the file is changed while a
      // late thread waits.
      reply = it->second;
    }
  }
  if (reply.delayMs <= 0 && !reply.heldUntil) {
    answer(fd, method, reply);
    return;
  }
  // A late answer must not hold up the others.
  late_.emplace_back([this, fd, method, reply] {
    // Waits first for the release, then for the delay, in short steps so that stop() is noticed.
    // The delay rounds up to 10 ms steps: 25 takes three. When stopping, the answer is still sent,
    // only early.
    while (reply.heldUntil && !*reply.heldUntil && !stopping_)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (int waited = 0; waited < reply.delayMs && !stopping_; waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    answer(fd, method, reply);
  });
}

void StorageServer::answer(int fd, const std::string& method, const Reply& reply) {
  std::string head =
      "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) +
      "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(reply.body.size()) +
      "\r\nConnection: close\r\n\r\n";
  // HEAD gets the same headers, with the length of the body it leaves out. Each connection carries
  // one request and is then closed.
  sendAll(fd, method == "HEAD" ? head : head + reply.body);
  ::close(fd);
}

}  // namespace pictorio::server
