/*
 * Reads settings from the live runtime's options on each call, with nothing cached here; the text
 * getters all go through text() and so through value().
 */
#include "scripts/Settings.hpp"

#include <engine/core/Platform.hpp>
#include <engine/core/Runtime.hpp>

namespace client::settings {

// The pointer leads into the runtime's own options, so use it at once and do not keep it past the
// run.
const nlohmann::json* value(const char* key) {
  const engine::Runtime* rt = engine::Runtime::currentOrNull();
  if (!rt) return nullptr;
  const auto& all = rt->options().settings;
  if (!all.is_object()) return nullptr;
  auto it = all.find(key);
  return it == all.end() ? nullptr : &*it;
}

std::string text(const char* key, const std::string& fallback) {
  const nlohmann::json* v = value(key);
  if (!v || !v->is_string() || v->get_ref<const std::string&>().empty()) return fallback;
  return v->get<std::string>();
}

std::string storageUrl() {
  std::string url = text("storageUrl", kDefaultStorageUrl);
  // The default is applied before this trim, so a setting of only slashes ends up empty; "a/b//"
  // becomes "a/b".
  while (!url.empty() && url.back() == '/')
    url.pop_back();
  return url;
}

std::string androidStoreUrl() {
  return text("androidStoreUrl", kDefaultAndroidStoreUrl);
}

std::string iosStoreUrl() {
  return text("iosStoreUrl", kDefaultIosStoreUrl);
}

std::string storeUrl() {
  return engine::isIOS() ? iosStoreUrl() : androidStoreUrl();
}

}  // namespace client::settings
