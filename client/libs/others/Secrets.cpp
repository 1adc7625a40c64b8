/*
 * Replaces secrets in outgoing text with a mask in two passes: first every remembered value
 * wherever it stands, then whatever follows a known field name. The second pass catches secrets
 * that were not passed to remember. A secret has to be remembered before the text holding it is
 * printed, since redact works on its own copy of one text at a time.
 */
#include "libs/others/Secrets.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>

namespace client::secrets {
namespace {

constexpr std::string_view kMask = "***";
// Secrets shorter than this are too likely to match ordinary text.
constexpr std::size_t kMinRemembered = 4;

constexpr std::array<std::string_view, 12> kSecretFields = {
    "sK",        "secretKey", "accessToken",    "access_token",     "idToken", "id_token",
    "authToken", "authCode",  "serverAuthCode", "server_auth_code", "fbToken", "token"};

// A function-local static is built on first use, so remember also works during static
// initialisation elsewhere.
std::set<std::string>& remembered() {
  static std::set<std::string> values;
  return values;
}

bool isNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Masks the value that follows `field` (JSON "field": "v" or field=v / field: v).
std::string maskField(std::string text, std::string_view field) {
  std::size_t from = 0;
  while ((from = text.find(field, from)) != std::string::npos) {
    std::size_t start = from;
    std::size_t pos = from + field.size();
    from = pos;
    // The name must stand alone: "token" inside "access_token" follows '_' and is skipped.
    if (start > 0 && isNameChar(text[start - 1])) continue;
    if (pos < text.size() && isNameChar(text[pos])) continue;
    if (pos < text.size() && text[pos] == '"') ++pos;
    while (pos < text.size() && text[pos] == ' ')
      ++pos;
    if (pos >= text.size() || (text[pos] != ':' && text[pos] != '=')) continue;
    ++pos;
    while (pos < text.size() && text[pos] == ' ')
      ++pos;
    if (pos >= text.size()) break;
    std::size_t end = pos;
    if (text[pos] == '"') {
      ++pos;
      end = pos;
      while (end < text.size() && text[end] != '"') {
        // A backslash takes the next character with it, so an escaped quote does not end the
        // value; the step can overshoot, hence the clamp below.
        end += text[end] == '\\' ? 2 : 1;
      }
      end = std::min(end, text.size());
    } else {
      static constexpr std::string_view kStops = " ,&;}]\"'\n\r\t";
      while (end < text.size() && kStops.find(text[end]) == std::string_view::npos)
        ++end;
    }
    // An empty value stays as it is.
    if (end > pos) {
      text.replace(pos, end - pos, kMask);
      from = pos + kMask.size();
    }
  }
  return text;
}

}  // namespace

void remember(const std::string& value) {
  if (value.size() >= kMinRemembered) remembered().insert(value);
}

void forget(const std::string& value) {
  remembered().erase(value);
}

std::string redact(std::string_view input) {
  std::string text(input);
  for (const auto& secret : remembered()) {
    std::size_t pos = 0;
    while ((pos = text.find(secret, pos)) != std::string::npos) {
      text.replace(pos, secret.size(), kMask);
      // Going on after the mask keeps the scan from reading it again.
      pos += kMask.size();
    }
  }
  for (auto field : kSecretFields)
    text = maskField(std::move(text), field);
  return text;
}

}  // namespace client::secrets
