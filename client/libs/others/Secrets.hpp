#pragma once

#include <string>
#include <string_view>

namespace client::secrets {

// Remembers a live secret (the per-user key, a provider token or code): from now on it is masked
// wherever it would appear in a console line or analytics parameter.
void remember(const std::string& value);
void forget(const std::string& value);

// The text with every remembered secret and the value of every secret-named field ("sK",
// tokens, auth codes) in JSON or key=value form replaced by "***".
std::string redact(std::string_view text);

}  // namespace client::secrets
