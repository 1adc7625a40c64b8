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

using ResultsReply = std::function<void(const nlohmann::json&)>;

// The server link and the data-handler client.
class ResultsServer {
 public:
  virtual ~ResultsServer() = default;
  virtual void request(const std::string& route, const nlohmann::json& msg, ResultsReply reply) = 0;
  virtual void appreciationsCount(const nlohmann::json& uid) = 0;
  virtual void msgDifferentiator(const nlohmann::json& relay) = 0;
  virtual void partyMessage(const nlohmann::json& relay) = 0;
  virtual void userReport(const nlohmann::json& msg, ResultsReply reply) = 0;
  virtual void fetchDetails() = 0;
};

// The avatar and title catalogues of the unlock manager.
class ResultsCatalogue {
 public:
  virtual ~ResultsCatalogue() = default;
  virtual std::string getAvatarFrame(const nlohmann::json& avatarId) = 0;
  virtual std::string getTitleText(const nlohmann::json& titleId) = 0;
};

// The interstitial of the game-over screen.
class ResultsAds {
 public:
  virtual ~ResultsAds() = default;
  virtual bool isSimulator() = 0;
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

// No link: nothing is sent and no reply comes.
class NullResultsServer : public ResultsServer {
 public:
  void request(const std::string&, const nlohmann::json&, ResultsReply) override {}
  void appreciationsCount(const nlohmann::json&) override {}
  void msgDifferentiator(const nlohmann::json&) override {}
  void partyMessage(const nlohmann::json&) override {}
  void userReport(const nlohmann::json&, ResultsReply) override {}
  void fetchDetails() override {}
};

// No catalogue: the default avatar and no title.
class NullResultsCatalogue : public ResultsCatalogue {
 public:
  std::string getAvatarFrame(const nlohmann::json&) override { return "d1"; }
  std::string getTitleText(const nlohmann::json&) override { return "NO TITLE"; }
};

// No ad wrapper: the interstitial fails at once, so the screen goes on without it.
class NullResultsAds : public ResultsAds {
 public:
  bool isSimulator() override { return false; }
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

class AppResultsServer : public ResultsServer {
 public:
  void request(const std::string& route, const nlohmann::json& msg, ResultsReply reply) override;
  void appreciationsCount(const nlohmann::json& uid) override;
  void msgDifferentiator(const nlohmann::json& relay) override;
  void partyMessage(const nlohmann::json& relay) override;
  void userReport(const nlohmann::json& msg, ResultsReply reply) override;
  void fetchDetails() override;
};

class AppResultsCatalogue : public ResultsCatalogue {
 public:
  std::string getAvatarFrame(const nlohmann::json& avatarId) override;
  std::string getTitleText(const nlohmann::json& titleId) override;
};

class AppResultsAds : public ResultsAds {
 public:
  bool isSimulator() override;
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
