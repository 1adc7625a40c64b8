#pragma once

// The profile store over an in-memory storage, started again as a new process would start it,
// with the lines it logs kept.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/fakes.hpp"
#include "scripts/class/ProfileManager.hpp"

struct ProfileStoreRun {
  std::shared_ptr<MemoryProfileStorage> storage = std::make_shared<MemoryProfileStorage>();
  std::vector<std::string> logs;
  std::unique_ptr<ProfileManager> profile;
  std::function<double()> clock;  // empty: the store's own

  // A new process start on the same storage.
  ProfileManager& start() {
    profile = std::make_unique<ProfileManager>(storage);
    profile->setLogSink([this](const std::string& l) { logs.push_back(l); });
    if (clock) profile->setClock(clock);
    profile->initialize();
    return *profile;
  }
  bool logged(const std::string& part) const {
    return std::any_of(logs.begin(), logs.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }
  std::size_t writes() const { return storage->writes.size(); }
};
