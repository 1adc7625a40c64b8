#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <engine/core/Runtime.hpp>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "CustomConfig.hpp"
#include "Globals.hpp"
#include "support/TestRuntime.hpp"

namespace frame_test {

// Unique to the process: several checkouts may run the same test at the same time.
inline std::filesystem::path testDataDir(const std::string& name) {
  return std::filesystem::temp_directory_path() /
         ("pictorio-frame-" + name + "-" + std::to_string(::getpid()));
}

inline engine::RuntimeOptions virtualOptions(const std::string& name) {
  return testsupport::runtimeOptions(testDataDir(name));
}

// A fresh runtime with a quiet console; the lines are kept for the checks.
class FrameTest : public ::testing::Test {
 protected:
  FrameTest()
      : dir_{testDataDir(::testing::UnitTest::GetInstance()->current_test_info()->name())},
        rt(virtualOptions(::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    rt.console().setSink([](const std::string&) {});
  }

  const std::deque<std::string>& lines() { return rt.console().lines(); }
  bool printed(const std::string& line) {
    const auto& l = lines();
    return std::find(l.begin(), l.end(), line) != l.end();
  }
  bool printedFragment(const std::string& fragment) { return rt.console().contains(fragment); }
  std::size_t countFragment(const std::string& fragment) {
    std::size_t n = 0;
    for (const auto& l : lines())
      n += l.find(fragment) != std::string::npos;
    return n;
  }

  client::AppState& state() { return rt.service<client::AppState>(); }
  client::Logger& startLogger(const nlohmann::json& options = nlohmann::json::object()) {
    auto& logger = *state().modules.require<client::Logger>(client::Logger::kPath);
    logger.getLoggers(options);
    return logger;
  }

  // Removes the data dir after the runtime (declared after it) has gone.
  struct RemovedDir {
    std::filesystem::path path;
    ~RemovedDir() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } dir_;
  engine::Runtime rt;
};

}  // namespace frame_test
