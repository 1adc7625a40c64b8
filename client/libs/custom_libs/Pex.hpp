#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "scripts/Module.hpp"
#include "scripts/RegistryKey.hpp"

namespace client {

// Loader of particle-emitter files (library PEX_IMPORT).
class Pex : public Module {
 public:
  static constexpr const char* kPath = "libs/custom_libs/Pex";
  static constexpr client::LibraryKey kKey{"PEX_IMPORT"};

  // The emitter parameters of a file in the resource folder; throws std::runtime_error with
  // "<name> not found" when it is missing.
  static nlohmann::json load(const std::string& fileName,
                             const std::optional<std::string>& textureFileName = std::nullopt);
  // The same, from the file's text.
  static nlohmann::json parse(const std::string& text,
                              const std::optional<std::string>& textureFileName = std::nullopt);
};

}  // namespace client
