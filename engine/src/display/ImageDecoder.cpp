#include "display/ImageDecoder.hpp"

#include <SDL.h>
#include <SDL_image.h>
#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <array>
#include <cerrno>
#include <cstdint>
#include <fstream>

#include "display/render/SdlTexture.hpp"

namespace engine::display::detail {
namespace {

constexpr int kWorkerNice = 10;

}  // namespace

ImageDecoder::~ImageDecoder() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  for (auto& t : threads_)
    t.join();
  spent_.clear();
}

std::shared_ptr<DecodeJob> ImageDecoder::submit(const std::string& path) {
  auto job = std::make_shared<DecodeJob>(path);
  {
    std::lock_guard lock(mutex_);
    if (threads_.empty()) {
      // The image library sets itself up once, here, before any worker calls it.
      IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
      for (int i = 0; i < workers_; ++i)
        threads_.emplace_back([this] { work(); });
    }
    queue_.push_back(job);
  }
  wake_.notify_one();
  return job;
}

bool ImageDecoder::done(const DecodeJob& job) {
  std::lock_guard lock(mutex_);
  return job.state == DecodeJob::State::Done;
}

void ImageDecoder::finish(DecodeJob& job) {
  std::unique_lock lock(mutex_);
  if (job.state == DecodeJob::State::Queued) {
    // No worker has it yet: decoding it here beats waiting behind the others in the queue.
    job.state = DecodeJob::State::Running;
    lock.unlock();
    decode(job);  // its texture is made at once: no memory to get ready ahead
    lock.lock();
    job.state = DecodeJob::State::Done;
    return;
  }
  if (job.state == DecodeJob::State::Done) return;
  // A worker has it, behind every other thread of a busy machine: while this thread waits, the
  // worker runs at this thread's priority instead.
  bool raised = false;
#ifdef __linux__
  errno = 0;
  const int own = getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  if (errno == 0 && own < kWorkerNice) {
    setWorkersNice(own);
    raised = true;
  }
#endif
  done_.wait(lock, [&] { return job.state == DecodeJob::State::Done; });
  if (raised) setWorkersNice(kWorkerNice);
}

void ImageDecoder::discard(std::shared_ptr<DecodeJob> job) {
  if (!job) return;
  {
    std::lock_guard lock(mutex_);
    if (threads_.empty() || closing_) return;  // no worker: freed here, with the last reference
    spent_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void ImageDecoder::setWorkersNice(int nice) {
#ifdef __linux__
  // Called with the mutex held; a refusal (no right to raise a priority) leaves them as they are.
  for (long id : workerIds_)
    setpriority(PRIO_PROCESS, static_cast<id_t>(id), nice);
#else
  (void)nice;
#endif
}

void ImageDecoder::run(DecodeJob& job) {
  decode(job);
  if (textureMemory_ && job.surface)
    job.memory = TextureMemory::forPixels(job.surface->w, job.surface->h);
}

void ImageDecoder::work() {
#ifdef __linux__
  // Behind the loop thread: decoding ahead must never take the CPU from a frame or a reply.
  setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kWorkerNice);
#endif
  std::unique_lock lock(mutex_);
#ifdef __linux__
  workerIds_.push_back(static_cast<long>(::gettid()));
#endif
  for (;;) {
    wake_.wait(lock, [&] { return closing_ || !queue_.empty() || !spent_.empty(); });
    if (!spent_.empty() && !closing_) {
      auto spent = std::move(spent_);
      spent_.clear();
      lock.unlock();
      spent.clear();
      lock.lock();
      continue;
    }
    if (closing_) {
      lock.unlock();
      // SDL keeps its error text per thread; a thread SDL did not start frees it on its way out.
      SDL_TLSCleanup();
      return;
    }
    auto job = queue_.front().lock();
    queue_.pop_front();
    // Gone (its texture was dropped) or taken by the loop thread.
    if (!job || job->state != DecodeJob::State::Queued) continue;
    job->state = DecodeJob::State::Running;
    lock.unlock();
    run(*job);
    lock.lock();
    job->state = DecodeJob::State::Done;
    done_.notify_all();
  }
}

void ImageDecoder::decode(DecodeJob& job) {
  SDL_Surface* raw = IMG_Load(job.path.c_str());
  if (!raw) {
    job.error = IMG_GetError();
    return;
  }
  SDL_Surface* s = raw;
  if (raw->format->format != SDL_PIXELFORMAT_ARGB8888) {
    // Converted here, so the loop thread copies the pixels once, into the texture.
    s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raw);
    if (!s) {
      job.error = SDL_GetError();
      return;
    }
  }
  job.opaque = opaqueSurface(s);
  job.surface = s;
}

bool imageFileSize(const std::string& path, int& w, int& h) {
  std::ifstream in(path, std::ios::binary);
  std::array<unsigned char, 24> head{};
  if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) return false;
  static constexpr unsigned char kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  for (std::size_t i = 0; i < sizeof kPng; ++i)
    if (head[i] != kPng[i]) return false;
  if (head[12] != 'I' || head[13] != 'H' || head[14] != 'D' || head[15] != 'R') return false;
  auto be32 = [&](std::size_t at) {
    return (std::uint32_t{head[at]} << 24) | (std::uint32_t{head[at + 1]} << 16) |
           (std::uint32_t{head[at + 2]} << 8) | std::uint32_t{head[at + 3]};
  };
  const std::uint32_t pw = be32(16), ph = be32(20);
  // Beyond what any renderer takes: let the plain loader say so.
  if (pw == 0 || ph == 0 || pw > 16384 || ph > 16384) return false;
  w = static_cast<int>(pw);
  h = static_cast<int>(ph);
  return true;
}

}  // namespace engine::display::detail
