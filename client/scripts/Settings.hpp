#pragma once

// The runtime's free-form settings (server address, storage URL, store pages, provider ids), read
// one way everywhere: a text setting that is absent, not text or empty takes its default.

#include <nlohmann/json.hpp>
#include <string>

namespace client::settings {

inline constexpr const char* kDefaultStorageUrl = "https://storage.googleapis.com";
inline constexpr const char* kDefaultAndroidStoreUrl =
    "https://play.google.com/store/apps/details?id=com.pictorio2";
inline constexpr const char* kDefaultIosStoreUrl = "https://apps.apple.com/app/pictorio-2";

// The setting under key, or null (also when no runtime is live).
const nlohmann::json* value(const char* key);
std::string text(const char* key, const std::string& fallback);
// "storageUrl", without trailing slashes.
std::string storageUrl();
// The store page of the platform the game runs on ("iosStoreUrl" / "androidStoreUrl").
std::string storeUrl();
std::string androidStoreUrl();
std::string iosStoreUrl();

}  // namespace client::settings
