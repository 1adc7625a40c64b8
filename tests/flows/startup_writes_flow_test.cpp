// A new player's start against the stand-in server while the preference file's write lock is
// held elsewhere (as by a disk too busy to commit): the loading scene's first frame is on screen
// before any of the profile's first writes is on disk, the entry request waits for them while
// the link is open, and they are on disk, the last one included, when it reaches the server.
#include <gtest/gtest.h>

#include <engine/core/Runtime.hpp>
#include <engine/display/Display.hpp>
#include <engine/storage/Preferences.hpp>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <testing/Driver.hpp>
#include <vector>

#include "AppEntry.hpp"
#include "pictorio_server/Codec.hpp"
#include "pictorio_server/Server.hpp"
#include "pictorio_server/StorageServer.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/SceneModule.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/network/pomelo_client_class.hpp"
#include "support/LoopbackPeers.hpp"
#include "support/StoreFiles.hpp"
#include "support/TempDir.hpp"

namespace {

using nlohmann::json;

constexpr const char* kEntry = "connector.entryHandler.entry";
constexpr const char* kRecord = "new_ProfileData";

// What the client's preference file held when the entry request reached the server.
struct AtEntry {
  std::mutex mutex;
  bool seen = false;
  std::string uid;
  std::optional<std::string> record;
};

TEST(StartupWrites, TheFirstLoadingFrameDoesNotWaitForTheProfileWhichIsOnDiskBeforeTheEntry) {
  pomelo_client_class::setSources({});
  testsupport::TempDir data("startup-writes");
  const auto prefsFile = data / "preferences.db";
  pictorio::server::Server server;
  pictorio::server::StorageServer storage;
  auto atEntry = std::make_shared<AtEntry>();
  auto entry = server.routes().find(kEntry);
  ASSERT_TRUE(entry);
  server.routes().add(kEntry, [entry, atEntry, prefsFile](pictorio::server::Request& req) {
    {
      std::lock_guard<std::mutex> lock(atEntry->mutex);
      if (!atEntry->seen) {
        atEntry->seen = true;
        atEntry->uid = req.body.value("uid", "");
        atEntry->record = testsupport::valueOnDisk(prefsFile, kRecord);
      }
    }
    return entry(req);
  });
  server.start();
  storage.start();

  engine::RuntimeOptions o = engine::test::Driver::defaultOptions();
  o.dataDir = data.path();
  o.settings = {{"server", "127.0.0.1:" + std::to_string(server.port())},
                {"storageUrl", storage.url()}};
  {
    engine::test::Driver driver(o);
    auto& rt = driver.runtime();
    rt.console().setSink([](const std::string&) {});
    driver.display().setRenderEveryPass(true);  // frames as a window draws them
    client::runEntryModule(rt);
    ASSERT_TRUE(rt.service<engine::storage::Preferences>().ok());
    testsupport::StoreWriteLock lock(prefsFile);
    ASSERT_TRUE(lock.held());

    ASSERT_TRUE(testsupport::pumpUntil(
        rt, [] { return client::currentSceneKey() == "LOADING_SCENE"; }, 8000));
    const auto framesBefore = driver.display().framesRendered();
    driver.step();
    EXPECT_GT(driver.display().framesRendered(), framesBefore);
    auto status = driver.findText("Initializing...");
    ASSERT_TRUE(status);
    EXPECT_TRUE(engine::test::Driver::onScreen(*status));
    // The profile stands in memory (a new temporary id), none of it on disk yet.
    const std::string uid = client::require<ProfileManager>().getUserID().value_or("");
    EXPECT_EQ(uid.rfind('t', 0), 0u) << uid;
    EXPECT_FALSE(testsupport::valueOnDisk(prefsFile, kRecord));

    // The link opens (its handshake is done, the entry is due) while the disk is still busy:
    // the entry waits, and the loop goes on meanwhile.
    driver.display().setRenderEveryPass(false);
    const auto entered = [&] {
      std::lock_guard<std::mutex> l(atEntry->mutex);
      return atEntry->seen;
    };
    ASSERT_TRUE(testsupport::pumpUntil(
        rt,
        [&] {
          for (const auto& r : server.received())
            if (r.packageType == pictorio::server::kHandshakeAck) return true;
          return false;
        },
        8000));
    for (int i = 0; i < 10; ++i)
      driver.step();
    EXPECT_FALSE(server.waitFor(
        [&](const std::vector<pictorio::server::Received>&) { return entered(); }, 100));
    EXPECT_EQ(client::currentSceneKey(), "LOADING_SCENE");

    lock.release();
    ASSERT_TRUE(testsupport::pumpUntil(rt, entered, 8000));
    std::lock_guard<std::mutex> l(atEntry->mutex);
    EXPECT_EQ(atEntry->uid, uid);
    ASSERT_TRUE(atEntry->record) << "the entry went out before the profile was on disk";
    auto stored = json::parse(*atEntry->record, nullptr, false);
    ASSERT_TRUE(stored.is_object());
    EXPECT_EQ(stored.value("userID", ""), uid);
    for (const auto& line : rt.console().lines())
      EXPECT_EQ(line.find("WARNING : store"), std::string::npos) << line;
  }
  server.stop();
  storage.stop();
}

}  // namespace
