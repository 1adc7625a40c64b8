/*
 * Runs HTTP transfers with curl's multi interface on the shared io_context, keeping a response in
 * memory or writing it to a temporary file beside its target. start() registers a request and
 * hands it to curl, which reports its sockets and its timer back through onSocket() and onTimer().
 * Waits on those end in act(), which lets curl move on and then calls deliver() to report finished
 * requests. deliver() also runs as a Network stage hook, and a request that fails during setup
 * reports through a deferred call.
 */
#include "engine/net/Http.hpp"

#include <curl/curl.h>
#include <unistd.h>

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "engine/core/Runtime.hpp"
#include "engine/net/IoService.hpp"
#include "net/IoServiceImpl.hpp"

namespace engine::net {
namespace {

// curl's global setup has to come before the first handle and is shared by the process, so several
// Http objects run it once.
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
    // onData() can stop curl only by returning a short count, so it leaves the cause in these two
    // flags for finish() to turn into a message.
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

  // curl's sockets and its timer live in the loop's io_context, so the loop's wait between
  // passes wakes for them too and a transfer moves on as soon as its socket is ready.
  struct Watch {
    boost::asio::posix::stream_descriptor descriptor;
    int what = 0;
    // True while a wait for that direction is outstanding, so arm() does not queue a second one.
    bool reading = false, writing = false;
    explicit Watch(boost::asio::io_context& ioc) : descriptor(ioc) {}
  };

  Runtime& runtime;
  boost::asio::io_context& ioc;
  CURLM* multi = nullptr;
  Runtime::HookId hook = 0;
  RequestId nextId = 1;
  std::unordered_map<RequestId, std::unique_ptr<Request>> requests;
  // Leads from the easy handle in a curl completion message back to the request.
  std::unordered_map<CURL*, RequestId> byHandle;
  std::unordered_map<curl_socket_t, std::unique_ptr<Watch>> watches;
  boost::asio::steady_timer timer;
  std::shared_ptr<int> alive = std::make_shared<int>(0);  // handlers queued after us find it gone

  Impl(Runtime& rt, boost::asio::io_context& io) : runtime(rt), ioc(io), timer(io) {
    globalInit();
    multi = curl_multi_init();
    if (multi) {
      curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Impl::onSocket);
      curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
      curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Impl::onTimer);
      curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
    }
  }

  // Removing handles can call back into onSocket() and onTimer(), so watches and timer have to
  // outlive the release of the requests and the cleanup of the multi handle.
  ~Impl() {
    for (auto& [id, req] : requests)
      release(*req, true);
    requests.clear();
    if (multi) curl_multi_cleanup(multi);
    for (auto& [fd, w] : watches)
      w->descriptor.release();  // curl owns and closes its sockets
    watches.clear();
    timer.cancel();
  }

  // curl tells here which directions to wait for on a socket. A new socket gets a Watch, a known
  // one has its wanted directions replaced, and arm() adds the waits that are not queued yet.
  static int onSocket(CURL*, curl_socket_t s, int what, void* user, void*) {
    auto& self = *static_cast<Impl*>(user);
    if (what == CURL_POLL_REMOVE) {
      self.forget(s);
      return 0;
    }
    auto it = self.watches.find(s);
    if (it == self.watches.end()) {
      auto w = std::make_unique<Watch>(self.ioc);
      boost::system::error_code ec;
      w->descriptor.assign(s, ec);
      if (ec) return -1;
      it = self.watches.emplace(s, std::move(w)).first;
    }
    it->second->what = what;
    self.arm(s);
    return 0;
  }

  // curl keeps one deadline per multi handle: each call replaces the last, and -1 removes it. A
  // timeout of 0 still goes through the timer, because curl must not be entered again from its own
  // callback.
  static int onTimer(CURLM*, long timeoutMs, void* user) {
    auto& self = *static_cast<Impl*>(user);
    self.timer.cancel();
    if (timeoutMs < 0) return 0;
    self.timer.expires_after(std::chrono::milliseconds(timeoutMs));
    std::weak_ptr<int> token = self.alive;
    self.timer.async_wait([&self, token](const boost::system::error_code& ec) {
      if (ec || token.expired()) return;
      self.act(CURL_SOCKET_TIMEOUT, 0);
    });
    return 0;
  }

  void forget(curl_socket_t s) {
    auto it = watches.find(s);
    if (it == watches.end()) return;
    it->second->descriptor.release();  // cancels its waits; curl closes the socket
    watches.erase(it);
  }

  // A wait fires once, so it is renewed after each event for as long as curl still wants that
  // direction. Calling this again with waits outstanding adds nothing.
  void arm(curl_socket_t s) {
    auto it = watches.find(s);
    if (it == watches.end()) return;
    Watch& w = *it->second;
    std::weak_ptr<int> token = alive;
    using Wait = boost::asio::posix::stream_descriptor;
    if ((w.what & CURL_POLL_IN) && !w.reading) {
      w.reading = true;
      w.descriptor.async_wait(Wait::wait_read,
                              [this, s, token](const boost::system::error_code& e) {
                                if (!token.expired()) ready(s, true, e);
                              });
    }
    if ((w.what & CURL_POLL_OUT) && !w.writing) {
      w.writing = true;
      w.descriptor.async_wait(Wait::wait_write,
                              [this, s, token](const boost::system::error_code& e) {
                                if (!token.expired()) ready(s, false, e);
                              });
    }
  }

  // The flag is cleared before act(), or arm() would take the finished wait for a pending one and
  // the socket would fall silent. The watch is looked up again because curl may have dropped the
  // socket since the wait began. A wait that ends in an error does not reach curl.
  void ready(curl_socket_t s, bool read, const boost::system::error_code& ec) {
    auto it = watches.find(s);
    if (it != watches.end()) (read ? it->second->reading : it->second->writing) = false;
    if (!ec) act(s, read ? CURL_CSELECT_IN : CURL_CSELECT_OUT);
  }

  // One socket (or the timer) is ready: curl moves its transfers on, finished ones report.
  void act(curl_socket_t s, int events) {
    int running = 0;
    curl_multi_socket_action(multi, s, events, &running);
    // curl may have given up this socket during the call; arm() then finds no watch and does
    // nothing.
    if (s != CURL_SOCKET_TIMEOUT) arm(s);
    deliver();
  }

  static std::size_t onData(char* data, std::size_t size, std::size_t count, void* user) {
    auto& req = *static_cast<Request*>(user);
    const std::size_t n = size * count;
    // Checked before anything is stored. With maxBytes 10 and 8 received, a block of 2 still fits,
    // while a block of 3 makes 11 and is refused whole.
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

  // Frees what the request holds and nulls each pointer, so it can run again after finish() has
  // closed the file. The easy handle must leave the multi handle before its cleanup, and the
  // header list may go only after the transfer has ended. The byHandle entry goes too, since curl
  // may hand out the same address for a later request.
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

  // Each setup step is skipped once failure is set, so the first failure is the one reported. The
  // caller gets an id either way, but a request that fails here does not enter requests and
  // inFlight() does not count it.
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
      // An error here is not examined: if the folder is missing, the fopen() below fails and sets
      // the message.
      if (target->has_parent_path()) std::filesystem::create_directories(target->parent_path(), ec);
      req->temp = *target;
      // The id keeps two downloads to one target apart: request 7 for "a.bin" writes
      // "a.bin.part7". Staying in the target's folder lets finish() put it in place with a plain
      // rename.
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
      // Captures the callback and the result by value, because the Request is destroyed when
      // start() returns.
      runtime.defer([callback = std::move(callback), result] {
        if (callback) callback(result);
      });
      return id;
    }
    CURL* e = req->easy;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    // Stops curl from using signals for its timeouts, which does not go well with threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed, so they need the same limit; otherwise a server could send the
    // transfer to another scheme.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeoutMs));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeoutMs));
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    if (!options.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, options.caFile.c_str());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::onData);
    // curl keeps raw pointers to the Request and its error buffer, so the object must not move
    // before release(). The unique_ptr keeps its address fixed when it is moved into the map and
    // when the map grows.
    curl_easy_setopt(e, CURLOPT_WRITEDATA, req.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, req->errorBuffer);
    curl_easy_setopt(e, CURLOPT_PRIVATE, req.get());
    for (const auto& [name, value] : options.headers) {
      req->headers = curl_slist_append(req->headers, (name + ": " + value).c_str());
    }
    if (req->headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, req->headers);
    // Both maps are filled before curl gets the handle, so a lookup by handle or id works from its
    // first callback. From here on req is empty and e is used instead.
    byHandle.emplace(e, id);
    requests.emplace(id, std::move(req));
    curl_multi_add_handle(multi, e);
    return id;
  }

  // Turns curl's code into a result and releases the request's resources, leaving the callback for
  // deliver(). A status such as 404 is not an error here: curl returns CURLE_OK, isError stays
  // false, and the caller has to look at status.
  HttpResult finish(Request& req, CURLcode code) {
    HttpResult result;
    long status = 0;
    curl_easy_getinfo(req.easy, CURLINFO_RESPONSE_CODE, &status);
    result.status = static_cast<int>(status);
    if (code != CURLE_OK) {
      result.isError = true;
      // The flags are tested along with the code because curl reports a block refused by onData()
      // as a plain write error, whatever the cause.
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
      // Flush, sync and close come before the rename, so the target name does not appear ahead of
      // the data it stands for.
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
        // The temporary name has become the target, so release() must find nothing to remove.
        req.temp.clear();
        result.file = req.target;
        result.response = req.target.string();
      }
    }
    release(req, true);
    return result;
  }

  static int fsyncFile(std::FILE* f) { return ::fsync(fileno(f)); }

  // A finished request stays in requests, already without its curl handle, until its turn to
  // report. That entry is what cancel() takes away, and what inFlight() still counts.
  void deliver() {
    if (!multi || requests.empty()) return;
    // Collect first: callbacks may start or cancel requests.
    std::vector<std::pair<RequestId, HttpResult>> done;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      auto it = byHandle.find(msg->easy_handle);
      if (it == byHandle.end()) continue;
      auto rit = requests.find(it->second);
      if (rit == requests.end()) continue;
      // The code is read as an argument, before finish() removes the easy handle; after that msg
      // may no longer be valid.
      done.emplace_back(rit->first, finish(*rit->second, msg->data.result));
    }
    for (auto& entry : done) {
      const auto& id = entry.first;
      auto& result = entry.second;
      auto it = requests.find(id);
      if (it == requests.end()) continue;  // cancelled by an earlier callback of this pass
      // The callback is moved out and the entry erased before the call, so inside it this request
      // is no longer in flight and cancelling its id does nothing.
      auto cb = std::move(it->second->cb);
      requests.erase(it);
      if (cb) runtime.guard("http", [&] { cb(result); });
    }
  }
};

Http::Http(Runtime& runtime)
    : impl_(std::make_unique<Impl>(runtime, runtime.service<IoService>().impl().ioc)) {
  // Transfers move on in the io_context's handlers (polled in the Network stage, waited on
  // between passes); this picks up any result they left.
  impl_->hook = runtime.addHook(Runtime::Stage::Network, [this] { impl_->deliver(); });
}

Http::~Http() {
  // The hook captures this and uses impl_, so it has to go before impl_ is destroyed.
  impl_->runtime.removeHook(impl_->hook);
}

Http::RequestId Http::get(const std::string& url, Callback cb, HttpOptions options) {
  return impl_->start(url, std::move(cb), options, nullptr);
}

Http::RequestId Http::download(const std::string& url, const std::filesystem::path& target,
                               Callback cb, HttpOptions options) {
  return impl_->start(url, std::move(cb), options, &target);
}

// Ends the transfer and removes its temporary file without calling the callback. An id that is
// unknown or has already reported is ignored.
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
