/*
 * Names the short strings that decide which push handler runs; some are compared with the value of
 * `msgType`, others are looked up as field names in the body.
 */
#pragma once

// Push keys: relay kinds in `msgType` and the fields that select a handler.
struct PushKeys {
  static constexpr const char* MESSAGE = "m";
  static constexpr const char* UNFRIEND = "uf";
  static constexpr const char* PARTY_MESSAGE = "pm";
  static constexpr const char* FRND_RQST = "fr";
  static constexpr const char* ACPT_FRND = "af";
  static constexpr const char* PARTY_INVITE = "pi";
  // A `msgType` value, yet not one of the router's relay kinds: the end-game chat handler tests it
  // during the field phase.
  static constexpr const char* ENDGAME_MESSAGE = "em";
  static constexpr const char* FRND_DETAILS = "fd";
  static constexpr const char* TAKE_TO_Lobby = "tl";
  static constexpr const char* PRE_GAME_START = "ps";
  static constexpr const char* COUNTDOWN = "t";
  static constexpr const char* NOT_ENOUGH_PARTY_PLAYERS = "al";
  static constexpr const char* KICK = "k";
  static constexpr const char* SWAP_WORD = "ct";
  static constexpr const char* ENDGAMETIMER = "et";
  static constexpr const char* GAME_START = "s";
  static constexpr const char* TURNSTART = "st";
  static constexpr const char* TURNEND = "te";
  // Selects the handler and also carries its value: the number 1 under this key means a correct
  // guess.
  static constexpr const char* GUESS = "g";
  static constexpr const char* ENDGAME = "e";
  static constexpr const char* GAMETIMER = "gt";
  static constexpr const char* ANIMATION = "am";
  static constexpr const char* DRAW = "d";
  static constexpr const char* WORD_SELECT = "w";
  static constexpr const char* INTERSCORE_APPRECIATION = "ia";
};
