#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include <engine/display/Display.hpp>

#include "scripts/Module.hpp"

// What the result screens (score board, score popup, report popup, game-over screen) read of the
// running game. The game screen implements it beside its own interfaces.
class ResultsGame {
 public:
  virtual ~ResultsGame() = default;
  // The current and the previous scoreEntry lists.
  virtual nlohmann::json getScore() = 0;
  virtual nlohmann::json getPreviousRoundScore() = 0;
  // The game's gamePlayer list and its reported user ids: shared, the screens write into them.
  virtual std::shared_ptr<nlohmann::json> userDetails() = 0;
  virtual std::shared_ptr<nlohmann::json> reportedPlayers() = 0;
  // The game state's drawer and guesser (null when none).
  virtual nlohmann::json drawer() = 0;
  virtual nlohmann::json guesser() = 0;
  virtual void setKeyBoardVisibility(bool visible) = 0;
  virtual void GameOver() = 0;
};

namespace client {

// Everything the result screens reach outside themselves. The app wires the real modules in
// (defaultResultsHost); tests replace members. An empty member skips its step.
struct ResultsHost {
  using Reply = std::function<void(const nlohmann::json&)>;
  using Group = engine::display::Group;

  // Art and sound.
  std::function<std::shared_ptr<engine::display::DisplayObject>(
      Group& parent, const std::string& atlas, const std::string& frame)>
      image;
  std::function<std::string()> fontFile;
  std::function<void(const std::string& atlas)> loadAtlas;
  std::function<void(const std::string& atlas)> destroyTexture;
  std::function<void(const std::string& key, double volume)> playSound;
  std::function<void(const std::string& event)> buttonPress;
  // A picture through the profile-picture loader: {group, name, url, x, y, width, height}.
  std::function<void(const std::shared_ptr<Group>& group, const std::string& name,
                     const nlohmann::json& url, double x, double y, double size, double maskScale)>
      fethUrl;
  // Shows a busy spinner (options x, y; in `group` when given) and answers its remover.
  std::function<std::function<void()>(const nlohmann::json& options,
                                      const std::shared_ptr<Group>& group)>
      newSpinner;
  // A number in [0, n): the phrase of an appreciation.
  std::function<int(int n)> random;

  // Server.
  std::function<void(const std::string& route, const nlohmann::json& msg, Reply reply)> request;
  std::function<void(const nlohmann::json& uid)> appreciationsCount;
  std::function<void(const nlohmann::json& relay)> msgDifferentiator;
  std::function<void(const nlohmann::json& relay)> partyMessage;
  std::function<void(const nlohmann::json& msg, Reply reply)> userReport;
  std::function<void()> fetchDetails;

  // Profile and catalogues.
  std::function<std::string()> getUserID;
  std::function<std::optional<std::string>()> getUserName;
  std::function<std::string(const nlohmann::json& uid)> getUserNameToView;
  std::function<nlohmann::json()> getfriends;
  std::function<void(const nlohmann::json&)> setfriends;
  std::function<double()> getTrophyCount;
  std::function<double()> getCoinsCount;
  std::function<std::optional<std::string>()> getcurrentavatar;
  std::function<double()> getCountDownAudioVolume;
  std::function<bool()> getRemoveAdd;
  std::function<double()> getAddsShownGameCount;
  std::function<void(double)> setAddsShownGameCount;
  std::function<double()> getAdds_Visibility;
  std::function<void(bool)> setFaceNGmailIsLive;
  std::function<std::string(const nlohmann::json& avatarId)> getAvatarFrame;
  std::function<std::string(const nlohmann::json& titleId)> getTitleText;

  // Platform, ads, scenes and other screens.
  std::function<bool()> isSimulator;
  // done / failed of the interstitial, with the fallback flag.
  std::function<void(std::function<void()> done, std::function<void()> failed)> showInterstitial;
  std::function<void(const std::string& key, const std::string& effect, double time,
                     const nlohmann::json& params)>
      gotoScene;
  // The running game, held for the call.
  std::function<std::shared_ptr<ResultsGame>()> game;
  // The quit confirmation of the dialog factory, opened from the score popup.
  std::function<void(const std::string& msg, std::function<void()> yes, std::function<void()> no)>
      quitDialog;
  std::function<void()> showSwapWord;
  // The sign-in prompt in `group` with a message in capitals.
  std::function<void(const std::shared_ptr<Group>& group, const std::string& msg)> loginPrompt;
};

ResultsHost defaultResultsHost();

// The host of the live run (made from defaultResultsHost on first use; tests overwrite it).
ResultsHost& resultsHost();

// Helpers shared by the result screens.
namespace results {

namespace ed = engine::display;

// User ids as the screens compare them.
std::string idOf(const nlohmann::json& uid);
bool isLinked(const std::string& uid);
// The player has a linked account.
bool playerIsLinked();
// The first `limit` bytes of a text, moved back to the start of a UTF-8 character.
std::string cutBytes(const std::string& text, std::size_t limit);
// A number as the shared field readers read it.
std::optional<double> number(const nlohmann::json& v);
std::string text(const nlohmann::json& v);
// The display name of a record: nametoview, else the fallback of its uid.
std::string nameOf(const nlohmann::json& record);
// The uid is in the friends list of the friends store (consulted for linked players only).
bool isFriend(const nlohmann::json& uid);
// "10", "3.5": a score as the screens print it.
std::string scoreText(double score);

void swallow(ed::DisplayObject& object);
std::shared_ptr<ed::Rect> backdrop(ed::Group& parent, double alpha);
// A frame of an atlas at (x, y), named after the frame; a grey box when the art is missing.
std::shared_ptr<ed::DisplayObject> art(ed::Group& parent, const std::string& atlas,
                                       const std::string& frame, double x, double y);
std::shared_ptr<ed::Text> label(ed::Group& parent, const std::string& text, double size, double x,
                                double y, ed::Color color,
                                ed::TextAlign align = ed::TextAlign::Center);
// An image button: `down` shows while held; the sound plays on press, onRelease when the touch
// ends on the button while it shows.
std::shared_ptr<ed::Group> button(ed::Group& parent, const std::string& atlas,
                                  const std::string& up, const std::string& down, double x,
                                  double y, const std::string& sound,
                                  std::function<void()> onRelease);
// The avatar of a record: its picture for the sign-in-picture avatar, else its catalogue frame.
void avatar(const std::shared_ptr<ed::Group>& parent, const nlohmann::json& record, double x,
            double y, double size, double catalogueScale);
void press(const std::string& event);
void sound(const std::string& key);
void log(const std::string& line);

}  // namespace results
}  // namespace client
