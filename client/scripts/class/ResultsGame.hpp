#pragma once

#include <memory>
#include <nlohmann/json.hpp>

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
