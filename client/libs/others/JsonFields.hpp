#pragma once

// Readers of server bodies and stored records. Every module reads fields through these, so one
// rule decides what counts as a number, a text or a flag, and bad input is simply absent.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace client::fields {

// A finite number: a JSON number, or text that is one number as a whole (surrounding white
// space allowed: " 12 ", "1.5e3"). Empty text, "12abc", "inf", "nan" and overflows are absent.
std::optional<double> number(const nlohmann::json& v);
std::optional<double> numberText(std::string_view text);
// number() when it is whole and fits a long long.
std::optional<long long> whole(const nlohmann::json& v);
// A network port: numberText() that is whole and from 1 to 65535.
std::optional<int> port(std::string_view text);
// Text only (a number is not text).
std::optional<std::string> text(const nlohmann::json& v);
// An id as text: text as it is, a number as its digits ("12" for 12 and for 12.0, JSON's own
// writing for any other number); nothing for other kinds.
std::optional<std::string> idText(const nlohmann::json& v);
// A JSON bool only.
std::optional<bool> flag(const nlohmann::json& v);

// The field under key of an object; null when v is no object or lacks the key.
const nlohmann::json* field(const nlohmann::json& v, std::string_view key);

// The same readers applied to a field; absent when the field is absent or of another kind.
std::optional<double> number(const nlohmann::json& v, std::string_view key);
std::optional<long long> whole(const nlohmann::json& v, std::string_view key);
std::optional<std::string> text(const nlohmann::json& v, std::string_view key);
std::optional<bool> flag(const nlohmann::json& v, std::string_view key);
// The field is held with any value but null or false (zero and empty text count).
bool present(const nlohmann::json& v, std::string_view key);

}  // namespace client::fields
