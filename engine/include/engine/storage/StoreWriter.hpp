#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {
class Runtime;
}

namespace engine::storage {

// The one thread on which a run's stores commit their writes: jobs run one at a time in the
// order they were posted, whichever store posted them, so a key written before the record that
// names it is on disk first.
class StoreWriter {
 public:
  using Ticket = std::uint64_t;

  StoreWriter();
  ~StoreWriter();  // runs every job still queued, then stops
  StoreWriter(const StoreWriter&) = delete;
  StoreWriter& operator=(const StoreWriter&) = delete;

  Ticket post(std::function<void()> job);
  // Waits until the job of that ticket (and every job before it) has run.
  void waitFor(Ticket ticket);
  // Waits until every job posted so far has run.
  void sync();
  // The ticket of the last job posted, and whether the job of a ticket has run.
  Ticket lastPosted() const;
  bool hasRun(Ticket ticket) const;

  // While deferring, a store's write returns once it is queued (its reads see it at once);
  // otherwise a write returns once its commit is on disk.
  void setDeferring(bool on);
  bool deferring() const;

  // Lines a job has to say: printed on the loop thread, at the next call of a store.
  void say(const std::string& line);
  void printNotes();

 private:
  void runJobs();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<std::function<void()>> jobs_;
  Ticket posted_ = 0;
  Ticket finished_ = 0;
  bool stopping_ = false;
  bool deferring_ = false;
  std::vector<std::string> notes_;
  std::thread thread_;
};

// The runtime's writer, shared by its preference and protected stores.
std::shared_ptr<StoreWriter> storeWriter(Runtime& runtime);

// From now until syncWrites(), a write of the runtime's stores returns before it is on disk (the
// commits follow on the writer's thread, in order): for a start-up frame that must not wait on
// the disk. A suspend or exit of the app and the end of the run put everything on disk too.
void deferWrites(Runtime& runtime);
// Every write made so far is on disk when this returns; later writes wait for their own commit
// again.
void syncWrites(Runtime& runtime);
// Runs fn on the loop, without blocking it, once every write made so far is on disk: at once
// when none is waiting, else in the network stage of a later pass.
void whenOnDisk(Runtime& runtime, std::function<void()> fn);

}  // namespace engine::storage
