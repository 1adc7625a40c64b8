/*
 * Forwards each platform question and action to the engine or the settings, holding no state of
 * its own.
 */
#include "scripts/PlatformPort.hpp"

#include <engine/core/Platform.hpp>
#include <engine/core/Runtime.hpp>
#include <engine/plugins/providers/ShareSheet.hpp>
#include <engine/system/System.hpp>

#include "scripts/Settings.hpp"

namespace client {

namespace {

// Looked up at each call, so no reference is kept beyond the Runtime that gave it.
engine::system::System& sys() {
  return engine::Runtime::current().service<engine::system::System>();
}

}  // namespace

bool AppPlatformPort::isIOS() {
  return engine::isIOS();
}

bool AppPlatformPort::isSimulator() {
  return engine::isSimulator();
}

std::string AppPlatformPort::platformName() {
  return engine::Runtime::current().options().platform;
}

void AppPlatformPort::openURL(const std::string& url) {
  sys().openURL(url);
}

void AppPlatformPort::exitApp() {
  sys().exitApp();
}

std::string AppPlatformPort::storeLink() {
  return settings::storeUrl();
}

void AppPlatformPort::openStorePage() {
  sys().openURL(settings::storeUrl());
}

void AppPlatformPort::share(const std::string& service, const std::string& message,
                            const std::string& url, std::function<void()> done) {
  auto& sheet = engine::Runtime::current().service<engine::providers::ShareSheet>();
  // The callback owns done, which therefore outlives this call. An empty done is accepted:
  // invoking an empty std::function would throw std::bad_function_call, hence the test.
  sheet.showSocialPopup(service, message, "", {url}, [done = std::move(done)] {
    if (done) done();
  });
}

}  // namespace client
