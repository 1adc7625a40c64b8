#include <gtest/gtest.h>

#include <engine/core/Runtime.hpp>
#include <engine/storage/Preferences.hpp>
#include <engine/storage/StoreWriter.hpp>
#include <engine/system/System.hpp>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/LoopbackPeers.hpp"
#include "support/StoreFiles.hpp"
#include "support/TempDir.hpp"
#include "support/TestRuntime.hpp"

namespace {

using engine::storage::Preferences;
using engine::storage::ProtectedStore;
using testsupport::StoreWriteLock;
using testsupport::valueOnDisk;

// While another connection holds the file's write lock nothing can be committed: a write that
// returns then has not waited for the disk.
TEST(DeferredWrites, ReturnAtOnceReadBackAndReachTheDiskInTheOrderMadeAcrossStores) {
  testsupport::TempDir tmp("deferred-order");
  const auto prefsFile = tmp / "preferences.db", keyFile = tmp / "protected.db";
  engine::Runtime rt(testsupport::runtimeOptions(tmp.path()));
  auto& prefs = rt.service<Preferences>();
  auto& secrets = rt.service<ProtectedStore>();
  ASSERT_TRUE(prefs.set("record", "old"));
  ASSERT_TRUE(secrets.set("key", "old"));

  StoreWriteLock lock(prefsFile);
  ASSERT_TRUE(lock.held());
  engine::storage::deferWrites(rt);
  EXPECT_TRUE(prefs.set("record", "new"));
  EXPECT_TRUE(secrets.set("key", "new"));
  EXPECT_TRUE(prefs.remove("gone"));
  EXPECT_TRUE(prefs.set("record.part", "p"));
  EXPECT_EQ(prefs.get("record"), "new");
  const auto parts = prefs.withPrefix("record.");
  ASSERT_TRUE(parts);
  EXPECT_EQ(*parts, (std::vector<std::pair<std::string, std::string>>{{"record.part", "p"}}));
  EXPECT_EQ(secrets.get("key"), "new");
  EXPECT_FALSE(prefs.get("gone"));
  EXPECT_EQ(valueOnDisk(prefsFile, "record"), "old");
  // The key's file is free, yet its write waits behind the record's: one queue for both.
  EXPECT_EQ(valueOnDisk(keyFile, "key"), "old");

  lock.release();
  engine::storage::syncWrites(rt);
  EXPECT_EQ(valueOnDisk(prefsFile, "record"), "new");
  EXPECT_EQ(valueOnDisk(keyFile, "key"), "new");

  // Synced, a write waits for its own commit again.
  StoreWriteLock again(prefsFile);
  ASSERT_TRUE(again.held());
  again.releaseAfter(100);
  EXPECT_TRUE(prefs.set("record", "newer"));
  EXPECT_EQ(valueOnDisk(prefsFile, "record"), "newer");
  for (const auto& line : rt.console().lines())
    EXPECT_EQ(line.find("WARNING"), std::string::npos) << line;
}

// What else puts deferred writes on disk: the app being suspended (it may then be ended without
// a word) or exiting, and the end of the run.
TEST(DeferredWrites, ASuspendAnExitAndTheEndOfTheRunPutThemOnDisk) {
  using System = engine::system::System;
  const struct {
    const char* name;
    std::function<void(engine::Runtime&)> act;
  } cases[] = {
      {"suspend", [](engine::Runtime& rt) { rt.service<System>().raiseSuspend(); }},
      {"exit", [](engine::Runtime& rt) { rt.service<System>().exitApp(); }},
      {"end of the run", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir tmp("deferred-sync");
    const auto file = tmp / "preferences.db";
    {
      engine::Runtime rt(testsupport::runtimeOptions(tmp.path()));
      rt.service<System>();
      auto& prefs = rt.service<Preferences>();
      ASSERT_TRUE(prefs.set("k", "old"));
      StoreWriteLock lock(file);
      ASSERT_TRUE(lock.held());
      engine::storage::deferWrites(rt);
      prefs.set("k", "new");
      // The lock goes a while later, while the sync waits for the commit behind it.
      lock.releaseAfter(100);
      if (c.act) {
        c.act(rt);
        EXPECT_EQ(valueOnDisk(file, "k"), "new");
      }
    }
    EXPECT_EQ(valueOnDisk(file, "k"), "new");
  }
}

TEST(DeferredWrites, WhenOnDiskRunsOnTheLoopOnceEveryEarlierWriteIsCommitted) {
  testsupport::TempDir tmp("deferred-when");
  const auto file = tmp / "preferences.db";
  engine::Runtime rt(testsupport::runtimeOptions(tmp.path()));
  auto& prefs = rt.service<Preferences>();
  ASSERT_TRUE(prefs.set("k", "old"));

  int atOnce = 0;
  engine::storage::whenOnDisk(rt, [&] { ++atOnce; });
  EXPECT_EQ(atOnce, 1);  // nothing was waiting

  StoreWriteLock lock(file);
  ASSERT_TRUE(lock.held());
  engine::storage::deferWrites(rt);
  prefs.set("k", "new");
  std::optional<std::string> seen;
  int runs = 0;
  engine::storage::whenOnDisk(rt, [&] {
    ++runs;
    seen = valueOnDisk(file, "k");
  });
  for (int i = 0; i < 5; ++i)
    rt.advance(1000.0 / 30);  // the loop goes on meanwhile
  EXPECT_EQ(runs, 0);
  lock.release();
  EXPECT_TRUE(testsupport::pumpUntil(
      rt, [&] { return runs > 0; }, 5000));
  EXPECT_EQ(seen, "new");
  rt.advance(1000.0 / 30);
  EXPECT_EQ(runs, 1);
}

}  // namespace
