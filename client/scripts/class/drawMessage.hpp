#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace client::drawMessage {

// The toolbar's three message kinds.
nlohmann::json tool(const std::string& id);
nlohmann::json colour(const std::string& pack, int c);
nlohmann::json action(const std::string& id, bool useFreeExtend = false,
                      std::optional<int> c = std::nullopt);

// Width of a packedDrawMessage.
inline constexpr std::size_t kPackedWidth = 18;

// A packed item read into the fields a drawMessage has. `valid` is false for a string of another
// width or with a non-numeric x, y or c; `problem` says what was wrong.
struct Decoded {
  nlohmann::json data = nlohmann::json::object();
  bool valid = false;
  std::string problem;
};
Decoded decodePacked(std::string_view packed);

}  // namespace client::drawMessage
