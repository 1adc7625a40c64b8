/*
 * Runs posted jobs one at a time, in posting order, on a single thread. A ticket is the count of
 * jobs posted so far, so comparing it with the count of finished jobs tells whether that job has
 * run. One mutex guards the queue, both counts, the flags and the notes. Jobs leave their messages
 * as notes, which print on whichever thread calls printNotes(). The functions at the end share one
 * writer per runtime and switch it between deferred and waited writes.
 */
#include "engine/storage/StoreWriter.hpp"

#include "engine/core/Console.hpp"
#include "engine/core/Runtime.hpp"
#include "engine/system/System.hpp"

namespace engine::storage {

// The thread uses the other members at once, so they must be constructed before thread_.
StoreWriter::StoreWriter() : thread_([this] { runJobs(); }) {}

// Jobs still queued run before the join returns, because runJobs() leaves its loop only on an
// empty queue.
StoreWriter::~StoreWriter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

StoreWriter::Ticket StoreWriter::post(std::function<void()> job) {
  Ticket ticket = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
    ticket = ++posted_;
  }
  wake_.notify_one();
  return ticket;
}

void StoreWriter::waitFor(Ticket ticket) {
  std::unique_lock<std::mutex> lock(mutex_);
  // With 3 jobs posted, ticket 2 is reached once finished_ is 2; ticket 0 never waits. A job must
  // not wait for its own ticket, which is counted only after it returns.
  done_.wait(lock, [&] { return finished_ >= ticket; });
}

void StoreWriter::sync() {
  Ticket last = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    last = posted_;
  }
  waitFor(last);
}

StoreWriter::Ticket StoreWriter::lastPosted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return posted_;
}

bool StoreWriter::hasRun(Ticket ticket) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return finished_ >= ticket;
}

void StoreWriter::setDeferring(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  deferring_ = on;
}

bool StoreWriter::deferring() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return deferring_;
}

void StoreWriter::say(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  notes_.push_back(line);
}

void StoreWriter::printNotes() {
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Taking the lines out first lets jobs post notes while these print.
    lines.swap(notes_);
  }
  for (const auto& line : lines)
    engine::print(line);
}

void StoreWriter::runJobs() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // stopping, and nothing is left to write
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    // A job may call say(), which locks this same mutex, so holding it here would deadlock.
    lock.unlock();
    job();
    lock.lock();
    ++finished_;
    done_.notify_all();
  }
}

namespace {

// The runtime's writer, and the system-event listener that syncs while writes are deferred.
struct RunWriter {
  explicit RunWriter(Runtime& /*runtime*/) : writer(std::make_shared<StoreWriter>()) {}
  std::shared_ptr<StoreWriter> writer;
  system::System::ListenerId listener = 0;
};

}  // namespace

std::shared_ptr<StoreWriter> storeWriter(Runtime& runtime) {
  return runtime.service<RunWriter>().writer;
}

void deferWrites(Runtime& runtime) {
  auto& run = runtime.service<RunWriter>();
  run.writer->setDeferring(true);
  if (run.listener) return;
  // A suspended app may be ended without a word, and an exiting one is about to be.
  run.listener =
      runtime.service<system::System>().addEventListener([&runtime](const system::SystemEvent& e) {
        using Type = system::SystemEvent::Type;
        if (e.type == Type::Suspend || e.type == Type::Exit) syncWrites(runtime);
      });
}

void syncWrites(Runtime& runtime) {
  auto* run = runtime.findService<RunWriter>();
  if (!run) return;
  // Turned off before the sync, so a write that checks the flag from here on waits for its own
  // commit.
  run->writer->setDeferring(false);
  run->writer->sync();
  run->writer->printNotes();
  if (run->listener) {
    if (auto* system = runtime.findService<system::System>())
      system->removeEventListener(run->listener);
    run->listener = 0;
  }
}

void whenOnDisk(Runtime& runtime, std::function<void()> fn) {
  auto* run = runtime.findService<RunWriter>();
  // Fixed here, so later writes do not postpone fn: with 5 posted and 3 finished, it waits for the
  // fifth only.
  const StoreWriter::Ticket ticket = run ? run->writer->lastPosted() : 0;
  if (!run || run->writer->hasRun(ticket)) {
    if (run) run->writer->printNotes();
    fn();
    return;
  }
  auto writer = run->writer;
  // Shared because the hook needs its own id, which addHook() returns only after the lambda is
  // built.
  auto hook = std::make_shared<Runtime::HookId>(0);
  *hook = runtime.addHook(Runtime::Stage::Network,
                          [&runtime, writer, ticket, hook, fn = std::move(fn)] {
                            if (!writer->hasRun(ticket)) return;
                            runtime.removeHook(*hook);
                            writer->printNotes();
                            fn();
                          });
}

}  // namespace engine::storage
