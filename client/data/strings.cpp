/*
 * Supplies the text table as a one-entry JSON object, built anew on each call.
 */
#include "data/strings.hpp"

namespace client::strings {

nlohmann::json table() {
  return nlohmann::json{{"sample", "sample"}};
}

}  // namespace client::strings
