#include "libs/pomelo_client/pomelo_dependencies/SafeJson.hpp"

namespace pomelo {
namespace {
constexpr int kMaxDepth = 128;
}

std::optional<nlohmann::json> parseJson(std::string_view text) {
  bool tooDeep = false;
  auto limit = [&tooDeep](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
    if (depth > kMaxDepth) tooDeep = true;
    return !tooDeep;
  };
  try {
    auto value = nlohmann::json::parse(text.begin(), text.end(), limit, false);
    if (tooDeep || value.is_discarded()) return std::nullopt;
    return value;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::string dumpJson(const nlohmann::json& value) {
  // Bytes that are not UTF-8 are dropped rather than letting dump() throw.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::ignore);
}

std::optional<double> numberField(const nlohmann::json& record, const char* key) {
  if (!record.is_object()) return std::nullopt;
  auto it = record.find(key);
  if (it == record.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

}  // namespace pomelo
