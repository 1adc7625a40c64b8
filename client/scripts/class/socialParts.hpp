#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include <engine/display/Display.hpp>

#include "scripts/class/socialHost.hpp"

// Building blocks of the friends screen and the private chat panel.
namespace client::social_parts {

namespace ed = engine::display;

inline constexpr ed::Color kBlack{0, 0, 0, 1};
inline constexpr ed::Color kGrey{0.5, 0.5, 0.5, 1};
inline constexpr ed::Color kWhite{1, 1, 1, 1};
inline constexpr ed::Color kDark{0.2, 0.2, 0.25, 1};

// What signing in brings, as the friends and party screens list it for a guest: the icon's
// frame of the login atlas and its line.
inline constexpr std::pair<const char*, const char*> kLoginPerks[] = {
    {"perkschat", "Add friends & chat with them"},
    {"perksave", "All your stats & progress saved"},
    {"perkinvite", "Invite friends to play along"},
    {"perkchallenge", "Challenge your friends"},
    {"perkranking", "Climb your way up the leaderboard"},
};

double screenW();
double screenH();

// A frame of an atlas centred at (x, y), at its own size or w x h; a grey box stands in when
// the atlas lacks it.
std::shared_ptr<ed::DisplayObject> art(const SocialHost& host, ed::Group& parent,
                                       const std::string& atlas, const std::string& frame, double x,
                                       double y, double w = 0, double h = 0);
std::shared_ptr<ed::Text> label(const SocialHost& host, ed::Group& parent, const std::string& text,
                                double size, double x, double y, ed::Color color,
                                ed::TextAlign align = ed::TextAlign::Center, double width = 0);
// Swallows every touch and tap on the object.
void swallow(ed::DisplayObject& object);
// Two clear areas over a chat screen, above and below its message box: a touch on either runs
// `release` (drop the keyboard focus) and goes on to what lies under.
struct FocusAreas {
  ed::Ref<ed::DisplayObject> above, below;
  void add(ed::Group& parent, std::function<void()> release);
  void remove();
};
// The up frame at rest, the down frame while held; the press sound on press, onRelease when the
// touch ends on the button. Taps on it never reach what lies under it.
std::shared_ptr<ed::Group> button(const SocialHost& host, ed::Group& parent,
                                  const std::string& atlas, const std::string& up,
                                  const std::string& down, double x, double y,
                                  const std::string& sound, std::function<void()> onRelease);
// Whether a button group takes releases (disabled buttons ignore them).
void setEnabled(ed::Group& button, bool enabled);

// A frame with an avatar at nine tenths of it: the sign-in picture by its link, named by the
// owner's user id, or the avatar atlas's frame.
void avatarInFrame(const SocialHost& host, ed::Group& parent, const std::string& frameAtlas,
                   const std::string& frame, const chat_bubbles::ChatAvatar& avatar, double x,
                   double y);

}  // namespace client::social_parts
