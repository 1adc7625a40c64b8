#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <engine/core/Runtime.hpp>
#include <engine/storage/Preferences.hpp>
#include <fstream>
#include <random>

#include "support/KillNine.hpp"
#include "support/TempDir.hpp"
#include "support/TestRuntime.hpp"

namespace {

using engine::storage::KeyValueStore;

TEST(Preferences, ValuesSurviveReopeningAndKeepEveryByte) {
  testsupport::TempDir tmp("prefs-reopen");
  const auto& dir = tmp.path();
  const std::string binary("a\0b\xff\xfe", 5);
  {
    engine::Runtime rt(testsupport::runtimeOptions(dir));
    auto& prefs = rt.service<engine::storage::Preferences>();
    ASSERT_TRUE(prefs.ok());
    EXPECT_FALSE(prefs.get("new_ProfileData"));
    EXPECT_TRUE(prefs.set("new_ProfileData", R"({"life":"{\"count\":5}"})"));
    EXPECT_TRUE(prefs.set("bytes", binary));
    EXPECT_TRUE(prefs.set("empty", ""));
    EXPECT_TRUE(prefs.set("gone", "x"));
    EXPECT_TRUE(prefs.remove("gone"));
    EXPECT_TRUE(prefs.remove("never there"));
    EXPECT_TRUE(prefs.set("bytes", binary + binary));
  }
  engine::Runtime rt(testsupport::runtimeOptions(dir));
  auto& prefs = rt.service<engine::storage::Preferences>();
  EXPECT_EQ(prefs.get("new_ProfileData"), R"({"life":"{\"count\":5}"})");
  EXPECT_EQ(prefs.get("bytes"), binary + binary);
  EXPECT_EQ(prefs.get("empty"), "");  // present and empty differs from absent
  EXPECT_FALSE(prefs.get("gone"));
  EXPECT_TRUE(std::filesystem::exists(dir / "preferences.db"));
}

TEST(Preferences, ProtectedStoreIsItsOwnOwnerOnlyFileAndNeverLogsSecrets) {
  testsupport::TempDir tmp("prefs-protected");
  const auto& dir = tmp.path();
  engine::Runtime rt(testsupport::runtimeOptions(dir));
  auto& secrets = rt.service<engine::storage::ProtectedStore>();
  auto& prefs = rt.service<engine::storage::Preferences>();
  ASSERT_TRUE(secrets.set("sK", "s3cr3t-key-value"));
  EXPECT_FALSE(prefs.get("sK"));
  EXPECT_EQ(secrets.get("sK"), "s3cr3t-key-value");
  for (const char* name : {"protected.db", "protected.db-wal"}) {
    struct stat st {};
    ASSERT_EQ(::stat((dir / name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
  for (const auto& line : rt.console().lines())
    EXPECT_EQ(line.find("s3cr3t"), std::string::npos) << line;
}

TEST(Preferences, UnreadableFileIsKeptAsideAndTheStoreStartsEmpty) {
  testsupport::TempDir tmp("prefs-garbage");
  const auto& dir = tmp.path();
  { std::ofstream(dir / "preferences.db") << std::string(4096, 'G'); }
  engine::Runtime rt(testsupport::runtimeOptions(dir));
  auto& prefs = rt.service<engine::storage::Preferences>();
  ASSERT_TRUE(prefs.ok());
  EXPECT_TRUE(prefs.set("k", "v"));
  EXPECT_EQ(prefs.get("k"), "v");
  EXPECT_TRUE(rt.console().contains("moved an unreadable file aside"));
  int aside = 0;
  for (auto& e : std::filesystem::directory_iterator(dir))
    aside += e.path().filename().string().rfind("preferences.db.unreadable-", 0) == 0;
  EXPECT_EQ(aside, 1);
}

TEST(Preferences, UnwritableLocationIsReportedNotFatal) {
  testsupport::TempDir tmp("prefs-unwritable");
  const auto& dir = tmp.path();
  std::filesystem::create_directories(dir / "preferences.db");  // a directory in the way
  KeyValueStore store(dir / "preferences.db");
  EXPECT_FALSE(store.ok());
  // The run goes on in memory and keeps retrying; the thing in the way is never moved.
  EXPECT_TRUE(store.set("k", "v"));
  EXPECT_EQ(store.get("k"), "v");
  EXPECT_TRUE(store.remove("k"));
  EXPECT_FALSE(store.get("k"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "preferences.db"));
}

// Writes past this many bytes of any file fail as on a full disk (EFBIG instead of ENOSPC).
struct FileSizeLimit {
  rlimit old{};
  void (*oldHandler)(int) = nullptr;
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old);
    oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit lim = old;
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
  }
};

TEST(Preferences, AFullDiskNeverMovesAHealthyStoreAsideAndSavingResumes) {
  testsupport::TempDir tmp("prefs-full");
  const auto file = tmp.path() / "preferences.db";
  { KeyValueStore(file).set("account", "G42"); }
  {
    KeyValueStore store(file);
    {
      FileSizeLimit full(64 * 1024);
      EXPECT_TRUE(store.set("big", std::string(200 * 1024, 'b')));
      EXPECT_TRUE(store.set("account", "G43"));
      EXPECT_EQ(store.get("account"), "G43");
      EXPECT_EQ(store.get("big")->size(), 200u * 1024);
      // A start on the same full disk reads the healthy file and keeps it.
      KeyValueStore second(file);
      EXPECT_EQ(second.get("account"), "G42");
    }
    EXPECT_TRUE(store.set("later", "x"));  // the retry writes what was kept in memory
  }
  for (auto& e : std::filesystem::directory_iterator(tmp.path()))
    EXPECT_EQ(e.path().filename().string().find("unreadable"), std::string::npos);
  KeyValueStore reopened(file);
  EXPECT_EQ(reopened.get("account"), "G43");
  EXPECT_EQ(reopened.get("big")->size(), 200u * 1024);
  EXPECT_EQ(reopened.get("later"), "x");
}

// A prefix reads its keys in one range, with what a full disk keeps in memory over the file.
TEST(Preferences, KeysOfAPrefixReadInOneRangeWithWhatMemoryKeeps) {
  testsupport::TempDir tmp("prefs-prefix");
  const auto file = tmp.path() / "preferences.db";
  using Listed = std::vector<std::pair<std::string, std::string>>;
  KeyValueStore store(file);
  for (const char* key : {"f.", "f.1", "f.10", "f.2", "f", "f/", "e.9", "g.1"})
    ASSERT_TRUE(store.set(key, std::string("v") + key));
  ASSERT_TRUE(store.set("\xff\xff", "high"));
  ASSERT_TRUE(store.set("\xff\xff\x01", "higher"));
  EXPECT_EQ(store.withPrefix("f."),
            (Listed{{"f.", "vf."}, {"f.1", "vf.1"}, {"f.10", "vf.10"}, {"f.2", "vf.2"}}));
  EXPECT_EQ(store.withPrefix("\xff"), (Listed{{"\xff\xff", "high"}, {"\xff\xff\x01", "higher"}}));
  EXPECT_EQ(store.withPrefix("none."), Listed{});
  {
    FileSizeLimit full(0);
    EXPECT_TRUE(store.set("f.3", std::string(200 * 1024, 'b')));
    EXPECT_TRUE(store.remove("f.1"));
    EXPECT_TRUE(store.set("f.2", "new"));
    auto listed = store.withPrefix("f.");
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 4u);
    EXPECT_EQ((*listed)[1], (std::pair<std::string, std::string>{"f.10", "vf.10"}));
    EXPECT_EQ((*listed)[2], (std::pair<std::string, std::string>{"f.2", "new"}));
    EXPECT_EQ((*listed)[3].first, "f.3");
  }
  // Nothing but memory: a store whose file cannot be made.
  std::filesystem::create_directories(tmp.path() / "in-the-way.db");
  KeyValueStore memory(tmp.path() / "in-the-way.db");
  EXPECT_TRUE(memory.set("f.1", "a"));
  EXPECT_TRUE(memory.set("g", "b"));
  EXPECT_EQ(memory.withPrefix("f."), (Listed{{"f.1", "a"}}));
}

// A file whose header is sound but whose later pages are garbage opens; SQLite's integrity
// check tells it is damaged, so it is kept aside instead of failing every read and write.
TEST(Preferences, DamagedPagesAreFoundByTheIntegrityCheckAndKeptAside) {
  testsupport::TempDir tmp("prefs-pages");
  const auto file = tmp.path() / "preferences.db";
  {
    KeyValueStore store(file);
    for (int i = 0; i < 50; ++i)
      store.set("k" + std::to_string(i), std::string(1000, 'v'));
  }
  {
    // Closing the last connection folded the log into the file: the damage hits real pages.
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4096);
    f << std::string(4096, 'G');
  }
  KeyValueStore store(file);
  EXPECT_TRUE(store.ok());
  EXPECT_FALSE(store.get("k1"));
  EXPECT_TRUE(store.set("k", "v"));
  int aside = 0;
  for (auto& e : std::filesystem::directory_iterator(tmp.path()))
    aside += e.path().filename().string().rfind("preferences.db.unreadable-", 0) == 0;
  EXPECT_EQ(aside, 1);
  KeyValueStore reopened(file);
  EXPECT_EQ(reopened.get("k"), "v");
}

// A value carries its round number and a body derived from it, so a torn write shows.
std::string valueFor(long round) {
  std::string body = std::to_string(round) + ":";
  while (body.size() < 6000)
    body += std::to_string(round * 7919 % 1000003) + ",";
  return body;
}

long roundOf(const std::string& value) {
  auto colon = value.find(':');
  if (colon == std::string::npos) return -1;
  long round = std::stol(value.substr(0, colon));
  return valueFor(round) == value ? round : -1;
}

// A child rewrites one key as fast as it can and reports every commit through a pipe; it is
// killed with SIGKILL at a random moment. The key must then hold the last reported value or
// the one that was being written: never a torn, empty or older one.
TEST(Preferences, KillNineAtRandomMomentsNeverTearsOrLosesAValue) {
  testsupport::TempDir tmp("prefs-kill9");
  const auto& dir = tmp.path();
  const auto file = dir / "preferences.db";
  std::mt19937 rng(12345);
  long next = 1;
  int rounds = 0, killedMidWrite = 0;
  for (; rounds < 220; ++rounds) {
    // The child commits as fast as it can; it is killed a random while after its first commit.
    const auto last = testsupport::killWriterAtRandom(
        next,
        [&file](long start, const std::function<void(long)>& report) {
          KeyValueStore store(file);
          for (long n = start;; ++n) {
            if (!store.set("k", valueFor(n))) ::_exit(3);
            report(n);
          }
        },
        rng, 4000);
    ASSERT_TRUE(last) << "the writer failed by itself";
    const long reported = *last;

    KeyValueStore store(file);
    ASSERT_TRUE(store.ok());
    auto value = store.get("k");
    ASSERT_TRUE(value) << "round " << rounds << ": the value is gone";
    long found = roundOf(*value);
    ASSERT_NE(found, -1) << "round " << rounds << ": torn value";
    ASSERT_TRUE(found == reported || found == reported + 1)
        << "round " << rounds << ": found " << found << ", last commit " << reported;
    killedMidWrite += found == reported + 1;
    next = found + 1;
  }
  EXPECT_GE(rounds, 200);
  RecordProperty("killed_after_commit_before_report", killedMidWrite);
}

}  // namespace
