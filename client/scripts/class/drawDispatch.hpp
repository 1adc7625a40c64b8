#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace client {

class drawClass;

// The game screen's `draw` and its `_drawTable`: every draw item of the turn is recorded as it
// came (a packed string, or an own toolbar item {data, mySelf}) and one handler of the canvas
// runs for it.
class drawDispatch {
 public:
  drawDispatch() = default;
  explicit drawDispatch(std::weak_ptr<drawClass> canvas) : canvas_(std::move(canvas)) {}
  void setCanvas(std::weak_ptr<drawClass> canvas) { canvas_ = std::move(canvas); }

  void draw(const nlohmann::json& item);
  // Replays a list of items in order; empty slots are skipped.
  void reconnectDrawData(const nlohmann::json& list);

  // The turn's list; absent until the first item.
  const std::optional<std::vector<nlohmann::json>>& _drawTable() const { return table_; }
  // drawCount: the list's length, nothing without a list.
  std::optional<std::size_t> size() const {
    return table_ ? std::optional<std::size_t>(table_->size()) : std::nullopt;
  }
  // Drops the list (turn end, game end); answers what it held, for a restore to replay.
  std::optional<std::vector<nlohmann::json>> drop();

 private:
  void apply(const nlohmann::json& data);
  std::weak_ptr<drawClass> canvas_;
  std::optional<std::vector<nlohmann::json>> table_;
};

}  // namespace client
