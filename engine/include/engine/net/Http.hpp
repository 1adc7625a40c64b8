#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace engine {
class Runtime;
}

namespace engine::net {

struct HttpResult {
  bool isError = false;  // transport failure or time-out (a 404 is not an error here)
  int status = 0;        // HTTP status, 0 when no response came
  std::string response;  // body of a GET; the file path of a download
  std::string errorMessage;
  std::filesystem::path file;  // download: the final file when it succeeded
};

// Time-outs count wall-clock time, like the network itself (not the virtual clock).
struct HttpOptions {
  double connectTimeoutMs = 5000;
  double timeoutMs = 15000;
  std::size_t maxBytes = 16 * 1024 * 1024;
  std::map<std::string, std::string> headers;
  std::filesystem::path caFile;  // HTTPS: trust these certificates instead of the system's
};

// HTTP(S) GET and downloads on libcurl's multi interface, its sockets waited on in the loop's
// io_context; results are delivered on the loop in the order they complete.
class Http {
 public:
  using RequestId = std::uint64_t;
  using Callback = std::function<void(const HttpResult&)>;

  explicit Http(Runtime& runtime);
  ~Http();
  Http(const Http&) = delete;
  Http& operator=(const Http&) = delete;

  RequestId get(const std::string& url, Callback cb, HttpOptions options = {});
  // Downloads into `target` (usually under the documents dir) through a temporary file that is
  // renamed only when the transfer completed with a 2xx status.
  RequestId download(const std::string& url, const std::filesystem::path& target, Callback cb,
                     HttpOptions options = {});
  // The callback of a cancelled request never runs.
  void cancel(RequestId id);
  std::size_t inFlight() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine::net
