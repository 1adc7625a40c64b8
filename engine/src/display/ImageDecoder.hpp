#pragma once

#include <SDL.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "display/TextureMemory.hpp"

namespace engine::display::detail {

// One image file to decode. The texture waiting for it holds it; a worker that finds it gone skips
// it.
struct DecodeJob {
  enum class State { Queued, Running, Done };
  explicit DecodeJob(std::string p) : path(std::move(p)) {}
  ~DecodeJob() {
    if (surface) SDL_FreeSurface(surface);
  }
  DecodeJob(const DecodeJob&) = delete;
  DecodeJob& operator=(const DecodeJob&) = delete;

  const std::string path;
  // Guarded by the decoder's mutex until Done; after that only the loop thread touches them.
  State state = State::Queued;
  SDL_Surface* surface = nullptr;  // in the frame's format; null when decoding failed
  bool opaque = false;
  std::string error;
  // The texture's own pixel memory, made ready beside the surface (software renderer only).
  TextureMemory memory;
};

// Decodes image files on worker threads, so the loop thread only uploads finished pixels. Started
// on first use; the destructor drops what is still queued and joins the workers.
class ImageDecoder {
 public:
  // `textureMemory`: each job also gets its texture's pixel memory ready (TextureMemory).
  explicit ImageDecoder(int workers = 1, bool textureMemory = false)
      : workers_(workers < 1 ? 1 : workers), textureMemory_(textureMemory) {}
  ~ImageDecoder();
  ImageDecoder(const ImageDecoder&) = delete;
  ImageDecoder& operator=(const ImageDecoder&) = delete;

  std::shared_ptr<DecodeJob> submit(const std::string& path);
  bool done(const DecodeJob& job);
  // Returns once the job is done: decodes it on this thread if no worker has taken it yet, or
  // waits for the worker that has (at this thread's priority meanwhile, where allowed).
  void finish(DecodeJob& job);
  // A job whose pixels are in: a worker frees them, so the loop thread does not give back tens of
  // megabytes in one pass.
  void discard(std::shared_ptr<DecodeJob> job);

  // Decodes one file into the frame's format (any thread).
  static void decode(DecodeJob& job);

 private:
  void work();
  void run(DecodeJob& job);
  // Sets every worker's nice value (Linux); false where the system refuses.
  void setWorkersNice(int nice);

  const int workers_;
  const bool textureMemory_;
  std::mutex mutex_;
  std::condition_variable wake_;  // a job was queued, or the decoder is closing
  std::condition_variable done_;  // a job finished
  std::deque<std::weak_ptr<DecodeJob>> queue_;
  std::vector<std::shared_ptr<DecodeJob>> spent_;  // to free on a worker
  std::vector<long> workerIds_;                    // kernel thread ids, for their priority
  std::vector<std::thread> threads_;
  bool closing_ = false;
};

// The size an image file declares in its header (PNG only); false when it cannot tell.
bool imageFileSize(const std::string& path, int& w, int& h);

}  // namespace engine::display::detail
