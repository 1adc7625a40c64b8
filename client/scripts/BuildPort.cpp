/*
 * Supplies the run's version code, treating zero as not set.
 */
#include "scripts/BuildPort.hpp"

#include "Globals.hpp"

namespace client {

int AppBuildPort::versionCode() {
  const int code = run().APP_VERSION_CODE;
  return code != 0 ? code : NullBuildPort::kDefaultVersionCode;
}

}  // namespace client
