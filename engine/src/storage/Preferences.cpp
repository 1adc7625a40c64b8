#include "engine/storage/Preferences.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <iterator>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/core/Console.hpp"
#include "engine/core/Runtime.hpp"
#include "engine/storage/StoreWriter.hpp"

namespace engine::storage {
namespace {

// Creates the file owner-only before SQLite sees it; SQLite gives its -wal and -shm files the
// same mode as the database.
void prepareOwnerOnly(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  ::chmod(file.c_str(), 0600);
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    auto side = file;
    side += suffix;
    ::chmod(side.c_str(), 0600);  // fails harmlessly when absent
  }
}

// The least key past every key that starts with `prefix`; nullopt when there is none.
std::optional<std::string> pastPrefix(std::string prefix) {
  while (!prefix.empty() && static_cast<unsigned char>(prefix.back()) == 0xff)
    prefix.pop_back();
  if (prefix.empty()) return std::nullopt;
  prefix.back() = static_cast<char>(static_cast<unsigned char>(prefix.back()) + 1);
  return prefix;
}

}  // namespace

struct KeyValueStore::Impl {
  // A write not on disk yet (no value stands for a removed key), numbered so that the commit of
  // an older value of a key does not hide a newer one. The value is shared, not copied, between
  // the queue, the job and a read.
  struct Queued {
    std::shared_ptr<const std::string> value;
    std::uint64_t number = 0;
  };

  std::filesystem::path file;
  bool ownerOnly = false;
  std::shared_ptr<StoreWriter> writer;
  // The file is opened (made, checked, set aside when unreadable) on a thread of its own, beside
  // the other stores' openings. A commit waits for it on the writer's thread, a read on the
  // caller's; a store whose file did not exist yet holds nothing it was not given, so its reads
  // wait for nothing (a new player's file is made with syncs to disk).
  std::thread opening;
  bool fresh = false;
  std::mutex openMutex;
  std::condition_variable openDone;
  bool opened = false;

  // The connection: the writer's jobs use it, and so does a read of a key with nothing queued.
  std::mutex dbMutex;
  sqlite3* db = nullptr;
  sqlite3_stmt* getStmt = nullptr;
  sqlite3_stmt* setStmt = nullptr;
  sqlite3_stmt* removeStmt = nullptr;
  // Reads go through a connection of their own once the file has opened whole, so a read never
  // waits behind a commit (the log lets readers go on beside the one writer); without it they
  // share the writer's connection.
  std::mutex readerMutex;
  sqlite3* reader = nullptr;
  sqlite3_stmt* readerGet = nullptr;
  // While the file cannot be written (a full disk, a busy or read-only file) the run goes on
  // with the values in `queued`; the writer keeps them here too and retries with each write.
  std::map<std::string, Queued> unsaved;
  bool inMemory = false;

  // The newest write of each key that is not on disk yet: what a read answers.
  std::mutex queuedMutex;
  std::map<std::string, Queued> queued;
  std::uint64_t written = 0;

  ~Impl() {
    if (opening.joinable()) opening.join();
    // Every write of this store is on disk (or has failed for good) before it closes.
    writer->sync();
    writer->printNotes();
    closeReader();
    std::lock_guard<std::mutex> lock(dbMutex);
    closeDb();
  }

  void say(const std::string& line) const { writer->say(line); }

  void waitOpened() {
    std::unique_lock<std::mutex> lock(openMutex);
    openDone.wait(lock, [this] { return opened; });
  }

  bool isOpened() {
    std::lock_guard<std::mutex> lock(openMutex);
    return opened;
  }

  // Before a read: the file can answer, or answers nothing this store was not given.
  bool fileReadable() { return !fresh || isOpened(); }

  void ready() {
    if (!fresh) waitOpened();
    writer->printNotes();
  }

  void openAside() {
    open();
    {
      std::lock_guard<std::mutex> lock(openMutex);
      opened = true;
    }
    openDone.notify_all();
  }

  void closeDb() {
    for (auto* s : {getStmt, setStmt, removeStmt})
      sqlite3_finalize(s);
    getStmt = setStmt = removeStmt = nullptr;
    if (db) sqlite3_close_v2(db);
    db = nullptr;
  }

  std::string name() const { return file.filename().string(); }

  void report(const std::string& what) const {
    if (inMemory) return;  // said once when the run went on in memory
    // Only the store's file name and SQLite's message: never a key's value.
    say("WARNING : store " + name() + ": " + what +
        (db ? std::string(" (") + sqlite3_errmsg(db) + ")" : std::string()));
  }

  bool exec(const char* sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    if (err) sqlite3_free(err);
    return rc == SQLITE_OK;
  }

  // Opens and checks the database; false when the file is unusable.
  bool tryOpen() {
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    if (ownerOnly) prepareOwnerOnly(file);
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
      report("cannot open");
      closeDb();
      return false;
    }
    sqlite3_busy_timeout(db, 2000);
    // WAL with full sync: a commit is durable once it returns, and a kill at any moment leaves
    // the last committed value.
    if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=FULL") ||
        !exec("CREATE TABLE IF NOT EXISTS kv(k TEXT PRIMARY KEY, v BLOB NOT NULL) WITHOUT ROWID")) {
      report("cannot prepare");
      closeDb();
      return false;
    }
    if (sqlite3_prepare_v2(db, "SELECT v FROM kv WHERE k=?1", -1, &getStmt, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db,
                           "INSERT INTO kv(k, v) VALUES(?1, ?2) ON CONFLICT(k) DO UPDATE SET "
                           "v=excluded.v",
                           -1, &setStmt, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "DELETE FROM kv WHERE k=?1", -1, &removeStmt, nullptr) !=
            SQLITE_OK) {
      report("cannot prepare statements");
      closeDb();
      return false;
    }
    if (ownerOnly) prepareOwnerOnly(file);
    return true;
  }

  // SQLite's own verdict on the file: only a failed integrity check (or a file that is no
  // database at all) is corruption; a failed open or write is not.
  bool isCorrupt() {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return false;
    sqlite3* check = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &check, SQLITE_OPEN_READONLY, nullptr);
    bool corrupt = false;
    if (rc == SQLITE_OK) {
      sqlite3_busy_timeout(check, 2000);
      sqlite3_stmt* stmt = nullptr;
      rc = sqlite3_prepare_v2(check, "PRAGMA quick_check(1)", -1, &stmt, nullptr);
      if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
          const unsigned char* verdict = sqlite3_column_text(stmt, 0);
          corrupt = !verdict || std::string(reinterpret_cast<const char*>(verdict)) != "ok";
          rc = SQLITE_OK;
        }
      }
      sqlite3_finalize(stmt);
    }
    int primary = rc & 0xff;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) corrupt = true;
    sqlite3_close_v2(check);
    return corrupt;
  }

  void moveAside() {
    std::error_code ec;
    auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    auto aside = file;
    aside += ".unreadable-" + std::to_string(stamp);
    std::filesystem::rename(file, aside, ec);
    if (ec) return;
    for (const char* suffix : {"-wal", "-shm"}) {
      auto side = file;
      side += suffix;
      auto sideAside = aside;
      sideAside += suffix;
      std::filesystem::rename(side, sideAside, ec);
    }
    report("moved an unreadable file aside to " + aside.filename().string());
  }

  // Reads what it can while the file cannot be written.
  void openForReading() {
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "SELECT v FROM kv WHERE k=?1", -1, &getStmt, nullptr) != SQLITE_OK) {
      closeDb();
    }
  }

  void goInMemory() {
    if (!inMemory) {
      say("WARNING : store " + name() +
          ": cannot be written; this run keeps its values in memory and retries saving");
      inMemory = true;
    }
  }

  void openReader() {
    if (sqlite3_open_v2(file.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_busy_timeout(reader, 2000) == SQLITE_OK &&
        sqlite3_prepare_v2(reader, "SELECT v FROM kv WHERE k=?1", -1, &readerGet, nullptr) ==
            SQLITE_OK) {
      return;
    }
    closeReader();
  }

  void closeReader() {
    sqlite3_finalize(readerGet);
    readerGet = nullptr;
    if (reader) sqlite3_close_v2(reader);
    reader = nullptr;
  }

  void open() {
    std::lock_guard<std::mutex> lock(dbMutex);
    if (tryOpen()) {
      if (!isCorrupt()) {
        openReader();
        return;
      }
      closeDb();
    } else if (!isCorrupt()) {
      openForReading();
      goInMemory();
      return;
    }
    // An unreadable file is kept aside (nothing is deleted) and the store starts empty.
    moveAside();
    if (tryOpen()) {
      openReader();
    } else {
      goInMemory();
    }
  }

  // That write of the key is on disk: a read goes to the file again, unless a newer one waits.
  void onDisk(const std::string& key, std::uint64_t number) {
    std::lock_guard<std::mutex> lock(queuedMutex);
    auto it = queued.find(key);
    if (it != queued.end() && it->second.number == number) queued.erase(it);
  }

  // Writes what the run kept in memory, in one transaction; false while the file still fails.
  bool flush() {
    if (!setStmt) {
      closeDb();
      if (!tryOpen()) {
        openForReading();
        return false;
      }
    }
    if (!exec("BEGIN IMMEDIATE")) return false;
    for (const auto& [key, write] : unsaved) {
      auto* stmt = write.value ? setStmt : removeStmt;
      sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
      if (write.value)
        sqlite3_bind_blob(stmt, 2, write.value->data(), static_cast<int>(write.value->size()),
                          SQLITE_TRANSIENT);
      if (!step(stmt)) {
        exec("ROLLBACK");
        return false;
      }
    }
    if (!exec("COMMIT")) {
      exec("ROLLBACK");
      return false;
    }
    for (const auto& [key, write] : unsaved)
      onDisk(key, write.number);
    unsaved.clear();
    if (inMemory) {
      inMemory = false;
      say("store " + name() + ": saved again; the values kept in memory are written");
    }
    return true;
  }

  void keep(const std::string& key, const Queued& write) {
    unsaved[key] = write;
    if (!flush()) goInMemory();
  }

  bool step(sqlite3_stmt* stmt) {
    int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return rc == SQLITE_DONE;
  }

  // The writer's job for one write: its own transaction, synced to disk.
  void commit(const std::string& key, const Queued& write) {
    waitOpened();
    std::lock_guard<std::mutex> lock(dbMutex);
    sqlite3_stmt* stmt = write.value ? setStmt : removeStmt;
    if (inMemory || !stmt) {
      keep(key, write);
      return;
    }
    if (!exec("BEGIN IMMEDIATE")) {
      report("cannot begin a write");
      keep(key, write);
      return;
    }
    sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (write.value) {
      sqlite3_bind_blob(stmt, 2, write.value->data(), static_cast<int>(write.value->size()),
                        SQLITE_TRANSIENT);
    }
    if (!step(stmt)) {
      report("cannot write");
      exec("ROLLBACK");
      keep(key, write);
      return;
    }
    if (!exec("COMMIT")) {
      report("cannot commit");
      exec("ROLLBACK");
      keep(key, write);
      return;
    }
    onDisk(key, write.number);
  }

  // Queues the write; it waits for the commit unless the writer defers writes.
  bool write(const std::string& key, std::shared_ptr<const std::string> value) {
    Queued q{std::move(value), 0};
    {
      std::lock_guard<std::mutex> lock(queuedMutex);
      q.number = ++written;
      queued[key] = q;
    }
    auto ticket = writer->post([this, key, q = std::move(q)] { commit(key, q); });
    if (!writer->deferring()) writer->waitFor(ticket);
    writer->printNotes();
    return true;
  }
};

KeyValueStore::KeyValueStore(const std::filesystem::path& file, bool ownerOnly,
                             std::shared_ptr<StoreWriter> writer)
    : impl_(std::make_unique<Impl>()) {
  impl_->file = file;
  impl_->ownerOnly = ownerOnly;
  impl_->writer = writer ? std::move(writer) : std::make_shared<StoreWriter>();
  std::error_code ec;
  auto wal = file;
  wal += "-wal";
  impl_->fresh =
      !std::filesystem::exists(file, ec) && !ec && !std::filesystem::exists(wal, ec) && !ec;
  impl_->opening = std::thread([impl = impl_.get()] { impl->openAside(); });
}

KeyValueStore::~KeyValueStore() = default;

std::optional<std::string> KeyValueStore::get(const std::string& key) const {
  impl_->ready();
  {
    std::lock_guard<std::mutex> lock(impl_->queuedMutex);
    if (auto it = impl_->queued.find(key); it != impl_->queued.end()) {
      if (!it->second.value) return std::nullopt;
      return *it->second.value;
    }
  }
  if (!impl_->fileReadable()) return std::nullopt;
  const bool own = impl_->reader != nullptr;
  std::lock_guard<std::mutex> lock(own ? impl_->readerMutex : impl_->dbMutex);
  sqlite3* conn = own ? impl_->reader : impl_->db;
  auto* stmt = own ? impl_->readerGet : impl_->getStmt;
  if (!conn || !stmt) return std::nullopt;
  sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  std::optional<std::string> out;
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) {
    const void* data = sqlite3_column_blob(stmt, 0);
    int size = sqlite3_column_bytes(stmt, 0);
    out = std::string(static_cast<const char*>(data ? data : ""), static_cast<std::size_t>(size));
  } else if (rc != SQLITE_DONE) {
    impl_->report("cannot read");
  }
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  return out;
}

std::optional<std::vector<std::pair<std::string, std::string>>> KeyValueStore::withPrefix(
    const std::string& prefix) const {
  impl_->ready();
  // The writes not on disk yet are taken first: one that reaches the disk meanwhile is then
  // read from the file or from here, never from neither.
  std::map<std::string, Impl::Queued> queued;
  {
    std::lock_guard<std::mutex> lock(impl_->queuedMutex);
    for (auto it = impl_->queued.lower_bound(prefix);
         it != impl_->queued.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
      queued.insert(*it);
  }
  std::map<std::string, std::string> found;
  // Whether the file answers is known first: a fresh store's reader is set by its opening.
  const bool readable = impl_->fileReadable();
  const bool own = readable && impl_->reader != nullptr;
  std::unique_lock<std::mutex> dbLock(own ? impl_->readerMutex : impl_->dbMutex, std::defer_lock);
  if (readable) dbLock.lock();
  sqlite3* conn = own ? impl_->reader : impl_->db;
  if (dbLock.owns_lock() && conn) {
    const auto past = pastPrefix(prefix);
    const char* sql =
        past ? "SELECT k, v FROM kv WHERE k >= ?1 AND k < ?2" : "SELECT k, v FROM kv WHERE k >= ?1";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(conn, sql, -1, &stmt, nullptr) != SQLITE_OK) {
      impl_->report("cannot read");
      sqlite3_finalize(stmt);
      return std::nullopt;
    }
    sqlite3_bind_text(stmt, 1, prefix.data(), static_cast<int>(prefix.size()), SQLITE_TRANSIENT);
    if (past)
      sqlite3_bind_text(stmt, 2, past->data(), static_cast<int>(past->size()), SQLITE_TRANSIENT);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      const auto keySize = static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0));
      const void* data = sqlite3_column_blob(stmt, 1);
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, 1));
      found.emplace(std::string(key ? key : "", keySize),
                    std::string(static_cast<const char*>(data ? data : ""), size));
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) {
      impl_->report("cannot read");
      return std::nullopt;
    }
  }
  if (dbLock.owns_lock()) dbLock.unlock();
  // What the run keeps in memory is newer than the file.
  for (const auto& [key, write] : queued) {
    if (write.value) {
      found[key] = *write.value;
    } else {
      found.erase(key);
    }
  }
  return std::vector<std::pair<std::string, std::string>>(std::make_move_iterator(found.begin()),
                                                          std::make_move_iterator(found.end()));
}

bool KeyValueStore::set(const std::string& key, const std::string& value) {
  // Its commit waits for the opening, on the writer's thread.
  return impl_->write(key, std::make_shared<const std::string>(value));
}

bool KeyValueStore::remove(const std::string& key) {
  return impl_->write(key, nullptr);
}

bool KeyValueStore::ok() const {
  impl_->waitOpened();
  impl_->writer->printNotes();
  std::lock_guard<std::mutex> lock(impl_->dbMutex);
  return impl_->db != nullptr;
}

Preferences::Preferences(Runtime& runtime)
    : KeyValueStore(runtime.dataDir() / "preferences.db", false, storeWriter(runtime)) {}

ProtectedStore::ProtectedStore(Runtime& runtime)
    : KeyValueStore(runtime.dataDir() / "protected.db", /*ownerOnly=*/true, storeWriter(runtime)) {}

std::filesystem::path documentsDir(Runtime& runtime) {
  auto dir = runtime.dataDir() / "documents";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) runtime.console().print("WARNING : cannot create the documents dir");
  return dir;
}

std::filesystem::path resourcePath(Runtime& runtime, const std::string& relative) {
  std::filesystem::path rel(relative);
  auto normal = rel.lexically_normal();
  // Only paths inside the resource dir: nothing absolute, nothing that climbs out.
  if (rel.is_absolute() || normal.empty() || *normal.begin() == "..") {
    runtime.console().print("WARNING : resource path outside the resource dir: " + relative);
    return {};
  }
  return runtime.resourceDir() / normal;
}

}  // namespace engine::storage
