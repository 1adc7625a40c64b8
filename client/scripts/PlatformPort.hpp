#pragma once

// What other modules need of the platform (its identity, the system's URL opener and exit, the
// store page and the share sheet), as one interface for every screen, the data handler and the
// network facade. The app wires AppPlatformPort (the run's system services); tests start from
// NullPlatformPort.

#include <functional>
#include <string>

namespace client {

class PlatformPort {
 public:
  virtual ~PlatformPort() = default;
  virtual bool isIOS() = 0;
  virtual bool isSimulator() = 0;
  // The platform setting as the server is told it ("android", "ios").
  virtual std::string platformName() = 0;
  virtual void openURL(const std::string& url) = 0;
  virtual void exitApp() = 0;
  // The game's page in the platform's store, and opening it.
  virtual std::string storeLink() = 0;
  virtual void openStorePage() = 0;
  // The share sheet; `done` runs when it reports back.
  virtual void share(const std::string& service, const std::string& message, const std::string& url,
                     std::function<void()> done) = 0;
};

// A device on the default platform, with nothing to open, quit or share.
class NullPlatformPort : public PlatformPort {
 public:
  bool isIOS() override { return false; }
  bool isSimulator() override { return false; }
  std::string platformName() override { return "android"; }
  void openURL(const std::string&) override {}
  void exitApp() override {}
  std::string storeLink() override { return {}; }
  void openStorePage() override {}
  void share(const std::string&, const std::string&, const std::string&,
             std::function<void()>) override {}
};

class AppPlatformPort : public PlatformPort {
 public:
  bool isIOS() override;
  bool isSimulator() override;
  std::string platformName() override;
  void openURL(const std::string& url) override;
  void exitApp() override;
  std::string storeLink() override;
  void openStorePage() override;
  void share(const std::string& service, const std::string& message, const std::string& url,
             std::function<void()> done) override;
};

}  // namespace client
