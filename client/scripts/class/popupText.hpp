#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace client::popup_text {

// The notices the game shows through the message dialog, one row per situation.
enum class Notice {
  NotEnoughCoins,        // items: skip level, lives, shop, treasure chest, coin unlocks
  NotEnoughCoinsInGame,  // extra time or a hint
  NotEnoughCoinsSwap,    // a word swap
  LifeGranted,
  InviterLeftParty,  // the text takes the inviter's name
  OptionalUpdate,
  MandatoryUpdate,
  Maintenance,  // the text is the maintenance notice's own
  Suspended,
  BanWarning,
  ConnectionLost,
};

struct NoticeText {
  Notice notice;
  bool hasHeadline;
  const char* headline;
  const char* text;  // for InviterLeftParty: the part before the name
  int textSize;
  const char* msgg;
};

inline constexpr NoticeText kNotices[] = {
    {Notice::NotEnoughCoins, true, "", "You don't have enough coins to purchase this item", 60,
     "not_enough_coins"},
    {Notice::NotEnoughCoinsInGame, true, "", "Oops! You don't have enough coins!", 60,
     "not_enough_coins"},
    {Notice::NotEnoughCoinsSwap, true, "", "You don't have enough coins", 60, "not_enough_coins"},
    {Notice::LifeGranted, true, "", "You have a life enjoy..!", 60, "Got_oneLIfe"},
    {Notice::InviterLeftParty, true, "Party", "Oops, ", 60, "none_inParty"},
    {Notice::OptionalUpdate, true, "Update Available!",
     "There's a new version available for update. \n                 Please update the game. ", 50,
     "update"},
    {Notice::MandatoryUpdate, true, "Mandatory Update",
     "Please update the game to continue playing.\n Thanks!", 50, "update"},
    {Notice::Maintenance, true, "Maintenence", "", 50, "maintenece_mode"},
    {Notice::Suspended, true, "Banned",
     "You have been suspended from Pictorio 2 for extremely high number of reports and excessive "
     "negative behavior despite the warning.",
     50, "suspended"},
    {Notice::BanWarning, true, "Ban Imminent",
     "An extremely high number of reports or excessive negative behavior has been detected on "
     "your account. Further reports or negative behavior may result in permanent ban.",
     50, "Banned"},
    {Notice::ConnectionLost, false, "", "Oops! Connection Lost.", 70, "Disconnected"},
};

inline constexpr const char* kInviterLeftTail = " has left the party!";
inline constexpr std::size_t kInviterNameBytes = 7;
inline constexpr std::size_t kPartnerNameBytes = 9;

// What the reconnection flow writes into the connection-lost dialog.
inline constexpr const char* kReconnecting = "Reconnecting...";
inline constexpr const char* kFewMoreSeconds = "Just few more seconds";
inline constexpr const char* kConnected = "Connected";
inline constexpr const char* kCheckingInternet = "Checking internet connection";
inline constexpr const char* kNoInternet = "No internet connection. Trying to connect. Please wait";

// Questions of the quit dialog by caller.
inline constexpr const char* kQuitGame = "Are you sure you want to quit the game?";
inline constexpr const char* kLeaveLobby =
    "Are you sure you want to leave the game and return to main menu?";
inline constexpr const char* kLeaveParty = "Are you sure you want to leave the party?";
inline constexpr const char* kLeaveRunningGame =
    "Do you want to leave the game? You may not get rewards if you leave now.";

// The coin confirmation of a life refill (two lines, spaced as shown).
inline constexpr const char* kPurchaseLife =
    " Are  you  sure  you  want  to   \n             purchase  a  life  ?";

const NoticeText& notice(Notice n);

// The message-dialog options of a notice (okPopUp, headline, sizes, msgg). `text` replaces the
// row's text (the maintenance message); `name` completes the inviter-left text.
nlohmann::json noticeOptions(Notice n, std::optional<std::string> text = std::nullopt,
                             std::optional<std::string> name = std::nullopt);

// The longest prefix of at most maxBytes bytes that ends on a character boundary. Invalid
// UTF-8 is replaced first, so the result is always valid.
std::string cutUtf8(std::string_view text, std::size_t maxBytes);
// A name longer than maxBytes is cut and followed by "..".
std::string shortName(std::string_view name, std::size_t maxBytes);

// The out-of-lives countdown to the next free life.
struct LivesCountdown {
  int minutes = 0;
  int seconds = 0;

  // From the last lives poll's record; no record (false), or a bad one, counts as 00:00.
  static LivesCountdown fromRecord(const nlohmann::json& lifeTimerRecord);
  bool done() const { return minutes <= 0 && seconds <= 0; }
  // One second less; false once 00:00 was reached (the time then stays).
  bool step();
  std::string text() const;  // MM:SS
};

}  // namespace client::popup_text
