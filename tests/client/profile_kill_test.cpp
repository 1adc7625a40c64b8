#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <engine/storage/Preferences.hpp>
#include <filesystem>
#include <random>

#include "scripts/class/ProfileManager.hpp"

using nlohmann::json;

namespace {

struct Stores {
  engine::storage::KeyValueStore prefs;
  engine::storage::KeyValueStore secrets;
  std::shared_ptr<EngineProfileStorage> storage;
  ProfileManager profile;
  std::vector<std::string> logs;
  explicit Stores(const std::filesystem::path& dir)
      : prefs(dir / "preferences.db"),
        secrets(dir / "protected.db", true),
        storage(std::make_shared<EngineProfileStorage>(prefs, secrets)),
        profile(storage) {
    profile.setLogSink([this](const std::string& l) { logs.push_back(l); });
  }
};

long numberAfter(const std::optional<std::string>& s, char prefix) {
  if (!s || s->empty() || (*s)[0] != prefix) return -1;
  return std::stol(s->substr(1));
}

}  // namespace

// A child switches accounts and saves as fast as it can and reports every finished round; it is
// killed with SIGKILL at a random moment. The profile must then load whole, hold the last
// reported round or the one being written, and never pair a user id with another id's key.
TEST(ProfileStore, KillNineDuringSavesLeavesNoTornLostOrMismatchedRecord) {
  auto dir = std::filesystem::temp_directory_path() /
             ("pictorio-profile-kill9-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::mt19937 rng(4242);
  long next = 1;
  int rounds = 0, keyDropped = 0;
  for (; rounds < 120; ++rounds) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const long start = next;
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      Stores s(dir);
      s.profile.initialize();
      for (long n = start;; ++n) {
        s.profile.setUserID("G" + std::to_string(n));
        s.profile.setsecretKey("k" + std::to_string(n));
        s.profile.getMsgTable()["G1"] = json::array({{{"msg", std::string(200, 'x')}}});
        s.profile.setPicCount(static_cast<int>(n));
        if (::write(fds[1], &n, sizeof n) != sizeof n) ::_exit(4);
      }
    }
    ::close(fds[1]);
    long reported = 0;
    ASSERT_EQ(::read(fds[0], &reported, sizeof reported), static_cast<ssize_t>(sizeof reported));
    ::usleep(std::uniform_int_distribution<int>(0, 5000)(rng));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed by itself";
    long got = 0;
    while (::read(fds[0], &got, sizeof got) == static_cast<ssize_t>(sizeof got))
      reported = got;
    ::close(fds[0]);

    Stores s(dir);
    ASSERT_TRUE(s.prefs.ok());
    ASSERT_TRUE(s.prefs.get(profile_record::kEntryName)) << "round " << rounds << ": entry gone";
    s.profile.initialize();
    for (const auto& l : s.logs) {
      ASSERT_EQ(l.find("could not be read"), std::string::npos) << "round " << rounds << ": " << l;
    }
    long pics = s.profile.getPicCount();
    long uid = numberAfter(s.profile.getUserID(), 'G');
    ASSERT_TRUE(pics == reported || pics == reported + 1)
        << "round " << rounds << ": picCount " << pics << ", last round " << reported;
    ASSERT_TRUE(uid == pics || uid == pics + 1) << "round " << rounds;
    if (auto key = s.profile.getsecretKey()) {
      ASSERT_EQ(numberAfter(key, 'k'), uid) << "round " << rounds << ": mismatched pair";
    } else {
      ++keyDropped;
      ASSERT_EQ(uid, pics + 1) << "round " << rounds << ": key lost outside a switch";
    }
    next = uid + 1;
  }
  EXPECT_EQ(rounds, 120);
  RecordProperty("killed_between_id_and_key", keyDropped);
  std::filesystem::remove_all(dir);
}
