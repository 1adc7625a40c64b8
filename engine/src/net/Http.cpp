#include "engine/net/Http.hpp"

#include <curl/curl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "engine/core/Runtime.hpp"

namespace engine::net {
namespace {

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

struct Http::Impl {
  struct Request {
    RequestId id = 0;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    Callback cb;
    std::size_t maxBytes = 0;
    std::size_t received = 0;
    bool tooLarge = false;
    bool writeFailed = false;
    std::string body;
    // Downloads write into `temp` and move it onto `target` only when complete.
    bool download = false;
    std::filesystem::path target;
    std::filesystem::path temp;
    std::FILE* file = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
  };

  Runtime& runtime;
  CURLM* multi = nullptr;
  Runtime::HookId hook = 0;
  RequestId nextId = 1;
  std::unordered_map<RequestId, std::unique_ptr<Request>> requests;
  std::unordered_map<CURL*, RequestId> byHandle;

  explicit Impl(Runtime& rt) : runtime(rt) {
    globalInit();
    multi = curl_multi_init();
  }

  ~Impl() {
    for (auto& [id, req] : requests)
      release(*req, true);
    requests.clear();
    if (multi) curl_multi_cleanup(multi);
  }

  static std::size_t onData(char* data, std::size_t size, std::size_t count, void* user) {
    auto& req = *static_cast<Request*>(user);
    const std::size_t n = size * count;
    if (req.received + n > req.maxBytes) {
      req.tooLarge = true;
      return 0;  // makes curl stop with a write error
    }
    req.received += n;
    if (req.download) {
      if (!req.file || std::fwrite(data, 1, n, req.file) != n) {
        req.writeFailed = true;
        return 0;
      }
    } else {
      req.body.append(data, n);
    }
    return n;
  }

  void release(Request& req, bool dropTemp) {
    if (req.easy) {
      curl_multi_remove_handle(multi, req.easy);
      byHandle.erase(req.easy);
      curl_easy_cleanup(req.easy);
      req.easy = nullptr;
    }
    if (req.headers) {
      curl_slist_free_all(req.headers);
      req.headers = nullptr;
    }
    if (req.file) {
      std::fclose(req.file);
      req.file = nullptr;
    }
    if (dropTemp && !req.temp.empty()) {
      std::error_code ec;
      std::filesystem::remove(req.temp, ec);
    }
  }

  RequestId start(const std::string& url, Callback cb, const HttpOptions& options,
                  const std::filesystem::path* target) {
    auto req = std::make_unique<Request>();
    req->id = nextId++;
    req->cb = std::move(cb);
    req->maxBytes = options.maxBytes;
    const RequestId id = req->id;
    std::string failure;
    if (!multi) failure = "HTTP is not available";
    if (failure.empty() && target) {
      req->download = true;
      req->target = *target;
      std::error_code ec;
      if (target->has_parent_path()) std::filesystem::create_directories(target->parent_path(), ec);
      req->temp = *target;
      req->temp += ".part" + std::to_string(id);
      req->file = std::fopen(req->temp.c_str(), "wb");
      if (!req->file) failure = "cannot write " + req->temp.filename().string();
    }
    if (failure.empty()) {
      req->easy = curl_easy_init();
      if (!req->easy) failure = "cannot create an HTTP request";
    }
    if (!failure.empty()) {
      // Reported on the loop like any other result, never from inside the call.
      HttpResult result;
      result.isError = true;
      result.errorMessage = failure;
      release(*req, true);
      auto callback = std::move(req->cb);
      runtime.defer([callback = std::move(callback), result] {
        if (callback) callback(result);
      });
      return id;
    }
    CURL* e = req->easy;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeoutMs));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeoutMs));
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    if (!options.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, options.caFile.c_str());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::onData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, req.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, req->errorBuffer);
    curl_easy_setopt(e, CURLOPT_PRIVATE, req.get());
    for (const auto& [name, value] : options.headers) {
      req->headers = curl_slist_append(req->headers, (name + ": " + value).c_str());
    }
    if (req->headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, req->headers);
    curl_multi_add_handle(multi, e);
    byHandle.emplace(e, id);
    requests.emplace(id, std::move(req));
    return id;
  }

  HttpResult finish(Request& req, CURLcode code) {
    HttpResult result;
    long status = 0;
    curl_easy_getinfo(req.easy, CURLINFO_RESPONSE_CODE, &status);
    result.status = static_cast<int>(status);
    if (code != CURLE_OK) {
      result.isError = true;
      if (req.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        result.errorMessage = "response larger than " + std::to_string(req.maxBytes) + " bytes";
      } else if (req.writeFailed) {
        result.errorMessage = "cannot write the downloaded file";
      } else if (code == CURLE_OPERATION_TIMEDOUT) {
        result.errorMessage = "timed out";
      } else {
        result.errorMessage = req.errorBuffer[0] ? req.errorBuffer : curl_easy_strerror(code);
      }
    }
    if (!req.download) {
      result.response = std::move(req.body);
      release(req, true);
      return result;
    }
    // A download replaces the target only when it is complete and the server said 2xx.
    bool ok = !result.isError && status >= 200 && status < 300;
    if (req.file) {
      if (std::fflush(req.file) != 0) ok = false;
      if (ok && fsyncFile(req.file) != 0) ok = false;
      std::fclose(req.file);
      req.file = nullptr;
    }
    if (ok) {
      std::error_code ec;
      std::filesystem::rename(req.temp, req.target, ec);
      if (ec) {
        result.isError = true;
        result.errorMessage = "cannot store the downloaded file";
        ok = false;
      } else {
        req.temp.clear();
        result.file = req.target;
        result.response = req.target.string();
      }
    }
    release(req, true);
    return result;
  }

  static int fsyncFile(std::FILE* f) { return ::fsync(fileno(f)); }

  void poll() {
    if (!multi || requests.empty()) return;
    int running = 0;
    curl_multi_perform(multi, &running);
    // Collect first: callbacks may start or cancel requests.
    std::vector<std::pair<RequestId, HttpResult>> done;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      auto it = byHandle.find(msg->easy_handle);
      if (it == byHandle.end()) continue;
      auto rit = requests.find(it->second);
      if (rit == requests.end()) continue;
      done.emplace_back(rit->first, finish(*rit->second, msg->data.result));
    }
    for (auto& entry : done) {
      const auto& id = entry.first;
      auto& result = entry.second;
      auto it = requests.find(id);
      if (it == requests.end()) continue;  // cancelled by an earlier callback of this pass
      auto cb = std::move(it->second->cb);
      requests.erase(it);
      if (cb) runtime.guard("http", [&] { cb(result); });
    }
  }
};

Http::Http(Runtime& runtime) : impl_(std::make_unique<Impl>(runtime)) {
  impl_->hook = runtime.addHook(Runtime::Stage::Network, [this] { impl_->poll(); });
}

Http::~Http() {
  impl_->runtime.removeHook(impl_->hook);
}

Http::RequestId Http::get(const std::string& url, Callback cb, HttpOptions options) {
  return impl_->start(url, std::move(cb), options, nullptr);
}

Http::RequestId Http::download(const std::string& url, const std::filesystem::path& target,
                               Callback cb, HttpOptions options) {
  return impl_->start(url, std::move(cb), options, &target);
}

void Http::cancel(RequestId id) {
  auto it = impl_->requests.find(id);
  if (it == impl_->requests.end()) return;
  impl_->release(*it->second, true);
  impl_->requests.erase(it);
}

std::size_t Http::inFlight() const {
  return impl_->requests.size();
}

}  // namespace engine::net
