#pragma once

#include <nlohmann/json.hpp>

namespace client::strings {

inline constexpr const char* kPath = "data/strings";

// The text table: one placeholder entry that nothing reads.
nlohmann::json table();

}  // namespace client::strings
