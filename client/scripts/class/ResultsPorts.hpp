#pragma once

// What the result screens (score board, score popup, report popup, game-over screen) need of each
// neighbour besides the profile store, the dialogs, the analytics wrapper and the draws: one small
// interface each. The app wires the App* versions (ResultsPorts.cpp: every neighbour found at
// each use); tests start from the Null* versions.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace engine::display {
class DisplayObject;
class Group;
}  // namespace engine::display

class ResultsGame;

namespace client {

// The interstitial of the game-over screen.
class ResultsAds {
 public:
  virtual ~ResultsAds() = default;
  // done / failed of the interstitial, with the fallback flag.
  virtual void showInterstitial(std::function<void()> done, std::function<void()> failed) = 0;
};

// The running game, the scenes and the other screens the result screens open.
class ResultsScreens {
 public:
  virtual ~ResultsScreens() = default;
  // The running game, held for the call (null when none).
  virtual std::shared_ptr<ResultsGame> game() = 0;
  virtual void gotoScene(const std::string& key, const std::string& effect, double time,
                         const nlohmann::json& params) = 0;
  virtual void showSwapWord() = 0;
  // The sign-in prompt in `group` with a message in capitals.
  virtual void loginPrompt(const std::shared_ptr<engine::display::Group>& group,
                           const std::string& msg) = 0;
};

// No ad wrapper: the interstitial fails at once, so the screen goes on without it.
class NullResultsAds : public ResultsAds {
 public:
  void showInterstitial(std::function<void()>, std::function<void()> failed) override {
    if (failed) failed();
  }
};

class NullResultsScreens : public ResultsScreens {
 public:
  std::shared_ptr<ResultsGame> game() override { return nullptr; }
  void gotoScene(const std::string&, const std::string&, double, const nlohmann::json&) override {}
  void showSwapWord() override {}
  void loginPrompt(const std::shared_ptr<engine::display::Group>&, const std::string&) override {}
};

class AppResultsAds : public ResultsAds {
 public:
  void showInterstitial(std::function<void()> done, std::function<void()> failed) override;
};

class AppResultsScreens : public ResultsScreens {
 public:
  std::shared_ptr<ResultsGame> game() override;
  void gotoScene(const std::string& key, const std::string& effect, double time,
                 const nlohmann::json& params) override;
  void showSwapWord() override;
  void loginPrompt(const std::shared_ptr<engine::display::Group>& group,
                   const std::string& msg) override;
};

}  // namespace client
