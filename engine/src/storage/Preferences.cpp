#include "engine/storage/Preferences.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <iterator>
#include <map>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/core/Console.hpp"
#include "engine/core/Runtime.hpp"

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
  std::filesystem::path file;
  bool ownerOnly = false;
  sqlite3* db = nullptr;
  sqlite3_stmt* getStmt = nullptr;
  sqlite3_stmt* setStmt = nullptr;
  sqlite3_stmt* removeStmt = nullptr;
  // While the file cannot be written (a full disk, a busy or read-only file) the run goes on
  // with the values here; nullopt stands for a removed key. Saving is retried.
  std::map<std::string, std::optional<std::string>> pending;
  bool inMemory = false;
  // The file is opened (made, checked, set aside when unreadable) on a thread of its own, so
  // making the store never waits on the disk; the first use waits for it. What the opening has
  // to say is printed then, on the caller's thread.
  std::thread opening;
  bool quiet = false;
  mutable std::vector<std::string> notes;

  ~Impl() {
    if (opening.joinable()) opening.join();
    closeDb();
  }

  void say(const std::string& line) const {
    if (quiet) {
      notes.push_back(line);
    } else {
      engine::print(line);
    }
  }

  void ready() {
    if (!opening.joinable()) return;
    opening.join();
    quiet = false;
    for (const auto& line : notes)
      engine::print(line);
    notes.clear();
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
    // WAL with full sync: a commit is durable once set() returns, and a kill at any moment
    // leaves the last committed value.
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

  void open() {
    if (tryOpen()) {
      if (!isCorrupt()) return;
      closeDb();
    } else if (!isCorrupt()) {
      openForReading();
      goInMemory();
      return;
    }
    // An unreadable file is kept aside (nothing is deleted) and the store starts empty.
    moveAside();
    if (!tryOpen()) goInMemory();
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
    for (const auto& [key, value] : pending) {
      auto* stmt = value ? setStmt : removeStmt;
      sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
      if (value)
        sqlite3_bind_blob(stmt, 2, value->data(), static_cast<int>(value->size()),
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
    pending.clear();
    if (inMemory) {
      inMemory = false;
      say("store " + name() + ": saved again; the values kept in memory are written");
    }
    return true;
  }

  bool keep(const std::string& key, const std::string* value) {
    pending[key] = value ? std::optional<std::string>(*value) : std::nullopt;
    if (!flush()) goInMemory();
    return true;
  }

  bool step(sqlite3_stmt* stmt) {
    int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return rc == SQLITE_DONE;
  }

  bool write(sqlite3_stmt* stmt, const std::string& key, const std::string* value) {
    if (inMemory || !stmt) return keep(key, value);
    if (!exec("BEGIN IMMEDIATE")) {
      report("cannot begin a write");
      return keep(key, value);
    }
    sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (value) {
      sqlite3_bind_blob(stmt, 2, value->data(), static_cast<int>(value->size()), SQLITE_TRANSIENT);
    }
    if (!step(stmt)) {
      report("cannot write");
      exec("ROLLBACK");
      return keep(key, value);
    }
    if (!exec("COMMIT")) {
      report("cannot commit");
      exec("ROLLBACK");
      return keep(key, value);
    }
    return true;
  }
};

KeyValueStore::KeyValueStore(const std::filesystem::path& file, bool ownerOnly)
    : impl_(std::make_unique<Impl>()) {
  impl_->file = file;
  impl_->ownerOnly = ownerOnly;
  impl_->quiet = true;
  impl_->opening = std::thread([impl = impl_.get()] { impl->open(); });
}

KeyValueStore::~KeyValueStore() = default;

std::optional<std::string> KeyValueStore::get(const std::string& key) const {
  impl_->ready();
  if (auto it = impl_->pending.find(key); it != impl_->pending.end()) return it->second;
  if (!impl_->db || !impl_->getStmt) return std::nullopt;
  auto* stmt = impl_->getStmt;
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
  std::map<std::string, std::string> found;
  if (impl_->db) {
    const auto past = pastPrefix(prefix);
    const char* sql =
        past ? "SELECT k, v FROM kv WHERE k >= ?1 AND k < ?2" : "SELECT k, v FROM kv WHERE k >= ?1";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(impl_->db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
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
  // What the run keeps in memory is newer than the file.
  for (auto it = impl_->pending.lower_bound(prefix);
       it != impl_->pending.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
    if (it->second) {
      found[it->first] = *it->second;
    } else {
      found.erase(it->first);
    }
  }
  return std::vector<std::pair<std::string, std::string>>(std::make_move_iterator(found.begin()),
                                                          std::make_move_iterator(found.end()));
}

bool KeyValueStore::set(const std::string& key, const std::string& value) {
  impl_->ready();
  return impl_->write(impl_->setStmt, key, &value);
}

bool KeyValueStore::remove(const std::string& key) {
  impl_->ready();
  return impl_->write(impl_->removeStmt, key, nullptr);
}

bool KeyValueStore::ok() const {
  impl_->ready();
  return impl_->db != nullptr;
}

Preferences::Preferences(Runtime& runtime) : KeyValueStore(runtime.dataDir() / "preferences.db") {}

ProtectedStore::ProtectedStore(Runtime& runtime)
    : KeyValueStore(runtime.dataDir() / "protected.db", /*ownerOnly=*/true) {}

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
