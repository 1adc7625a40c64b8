/*
 * Base fixture for texture and audio tests: its constructor wires the shared configuration by
 * hand, so a test body starts with both managers registered and can count the analytics events
 * they cause.
 */
#pragma once

#include <gtest/gtest.h>

#include <engine/core/Runtime.hpp>
#include <string>
#include <testing/Driver.hpp>
#include <utility>
#include <vector>

#include "CustomConfig.hpp"
#include "Globals.hpp"
#include "libs/custom_libs/AudioManager.hpp"
#include "libs/custom_libs/textureManager.hpp"
#include "scripts/Firebase.hpp"

namespace assets_test {

// A headless runtime on the virtual clock with the configuration object, the texture and audio
// managers and an analytics wrapper that records its events.
class AssetsTest : public ::testing::Test {
 protected:
  // Order matters: makeConfig() comes first because the later steps store into client::config, and
  // analytics is registered before the managers are loaded.
  explicit AssetsTest(engine::RuntimeOptions options = engine::test::Driver::defaultOptions())
      : driver(std::move(options)) {
    rt().console().setSink([](const std::string&) {});
    state().makeConfig();
    analytics = client::newClass<client::Firebase>();
    // The starter returns the function that receives the events. It has to be set before
    // initFlurryanalytics(), or the events would not reach this list.
    analytics->setStarter([this](const std::string&, bool) {
      return [this](const std::string& event, const nlohmann::json& params) {
        events.emplace_back(event, params);
      };
    });
    analytics->initFlurryanalytics();
    client::config->class_.put("FIREBASE_ANALYTICS", analytics);
    textures = state().modules.require<client::textureManager>(client::textureManager::kPath);
    client::config->libs.put("TEXTURE_MANAGER", textures);
    audio = state().modules.require<client::AudioManager>(client::AudioManager::kPath);
    client::config->libs.put("AUDIO_MANAGER", audio);
  }

  engine::Runtime& rt() { return driver.runtime(); }
  client::AppState& state() { return rt().service<client::AppState>(); }
  engine::display::Display& display() { return driver.display(); }
  // Each comparison adds 0 or 1, so a name that was never logged gives 0.
  std::size_t eventCount(const std::string& name) const {
    std::size_t n = 0;
    for (auto& e : events)
      n += e.first == name;
    return n;
  }

  // Declared first so that the runtime outlives the shared pointers below.
  engine::test::Driver driver;
  std::shared_ptr<client::Firebase> analytics;
  std::shared_ptr<client::textureManager> textures;
  std::shared_ptr<client::AudioManager> audio;
  std::vector<std::pair<std::string, nlohmann::json>> events;
};

}  // namespace assets_test
