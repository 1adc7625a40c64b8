#pragma once

// What other modules read of the build: its version code, as sent with the requests that carry
// one. The app wires AppBuildPort (the run's version code, read at each use); tests start from
// NullBuildPort.

namespace client {

class BuildPort {
 public:
  virtual ~BuildPort() = default;
  virtual int versionCode() = 0;
};

// The default version code.
class NullBuildPort : public BuildPort {
 public:
  static constexpr int kDefaultVersionCode = 1023;
  int versionCode() override { return kDefaultVersionCode; }
};

// The run's APP_VERSION_CODE; the default until the start-up has set it.
class AppBuildPort : public BuildPort {
 public:
  int versionCode() override;
};

}  // namespace client
