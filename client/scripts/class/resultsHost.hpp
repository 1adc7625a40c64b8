#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include <engine/display/Display.hpp>

#include "scripts/AnalyticsPort.hpp"
#include "scripts/ArtPort.hpp"
#include "scripts/DataHandlerPort.hpp"
#include "scripts/DialogPort.hpp"
#include "scripts/Module.hpp"
#include "scripts/PlatformPort.hpp"
#include "scripts/ProfilePort.hpp"
#include "scripts/RandomClock.hpp"
#include "scripts/ServerPort.hpp"
#include "scripts/SoundPort.hpp"
#include "scripts/SpinnerPort.hpp"
#include "scripts/UnlocksPort.hpp"
#include "scripts/class/ResultsGame.hpp"
#include "scripts/class/ResultsPorts.hpp"

namespace client {

// Everything the result screens reach outside themselves, one port per neighbour. None is ever
// null: each starts as its do-nothing version, which skips the step it stands for.
struct ResultsHost {
  std::shared_ptr<ArtPort> art = std::make_shared<NullArtPort>();
  std::shared_ptr<SoundPort> sound = std::make_shared<NullSoundPort>();
  std::shared_ptr<SpinnerPort> spinner = std::make_shared<NullSpinnerPort>();
  std::shared_ptr<AnalyticsPort> analytics = std::make_shared<NullAnalyticsPort>();
  std::shared_ptr<ServerPort> server = std::make_shared<NullServerPort>();
  std::shared_ptr<DataHandlerPort> data = std::make_shared<NullDataHandlerPort>();
  std::shared_ptr<ProfilePort> profile = std::make_shared<NullProfilePort>();
  std::shared_ptr<UnlocksPort> unlocks = std::make_shared<NullUnlocksPort>();
  std::shared_ptr<ResultsAds> ads = std::make_shared<NullResultsAds>();
  std::shared_ptr<PlatformPort> platform = std::make_shared<NullPlatformPort>();
  std::shared_ptr<ResultsScreens> screens = std::make_shared<NullResultsScreens>();
  std::shared_ptr<DialogPort> dialogs = std::make_shared<NullDialogPort>();
  std::shared_ptr<RandomClock> chance = std::make_shared<NullRandomClock>();
};

// The host the app wires in: every neighbour found in the run's registries at each use.
ResultsHost defaultResultsHost();

// The host of the live run (made from defaultResultsHost on first use; tests overwrite it).
ResultsHost& resultsHost();

// Helpers shared by the result screens.
namespace results {

namespace ed = engine::display;

// User ids as the screens compare them.
std::string idOf(const nlohmann::json& uid);
bool isLinked(const std::string& uid);
// The player's user id and name ("" without them).
std::string ownUid();
std::string ownName();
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
