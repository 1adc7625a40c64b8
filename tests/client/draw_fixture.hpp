#pragma once

// A drawing canvas hosted alone in a plain group, with a sender that records every message and
// the profile and unlock services the toolbar and the saves read.

#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "assets_fixture.hpp"
#include "fakes.hpp"
#include "scripts/class/drawClass.hpp"
#include "scripts/class/drawDispatch.hpp"
#include "scripts/class/unlockManager.hpp"

namespace draw_test {

using nlohmann::json;

class RecordingSender : public client::drawSender {
 public:
  void send(const json& message) override { sent.push_back(message); }
  std::vector<json> sent;
};

class DrawTest : public assets_test::AssetsTest {
 protected:
  static constexpr double kTop = 222;

  explicit DrawTest(engine::RuntimeOptions options = engine::test::Driver::defaultOptions(),
                    bool ios = false)
      : AssetsTest(std::move(options)) {
    profile->setLogSink([](const std::string&) {});
    unlocks->setLogSink([](const std::string&) {});
    profile->initialize();
    client::config->class_.put("PROFILE_MANAGER", client::hold(profile));
    client::config->class_.put("UNLOCK_MANAGER", client::hold(unlocks));
    host = engine::display::newGroup();
    client::drawClass::Params p;
    p.group = host;
    p.y = kTop;
    p.sender = sender;
    p.isIOS = ios;
    canvas = client::drawClass::new_(p);
    dispatch.setCanvas(canvas);
    // The turn start of the drawer.
    canvas->enableDraw();
    canvas->resetCanvas();
    canvas->setDefaultBrush();
    canvas->setDefaultColor();
  }
  ~DrawTest() override {
    if (canvas) canvas->clearAll();
  }

  // Content point of a canvas-local point.
  double cx(double x) { return display().contentWidth() / 2 + x; }
  double cy(double y) { return kTop + 0.63 * display().contentHeight() / 2 + y; }
  void touch(const char* phase, double x, double y) { driver.touch(phase, cx(x), cy(y)); }

  const std::vector<std::shared_ptr<engine::display::Group>>& strokes() const {
    return canvas->fields().strokes;
  }
  // Own item as the toolbar hands it to `draw`.
  static json own(json message) {
    message["mySelf"] = true;
    return json{{"data", message}};
  }
  void owns(const std::vector<std::string>& ids) { profile->setDrawTools(json(ids)); }

  std::shared_ptr<MemoryProfileStorage> storage = std::make_shared<MemoryProfileStorage>();
  std::shared_ptr<ProfileManager> profile = std::make_shared<ProfileManager>(storage);
  std::shared_ptr<unlockManager> unlocks = std::make_shared<unlockManager>(*profile, nullptr);
  std::shared_ptr<RecordingSender> sender = std::make_shared<RecordingSender>();
  std::shared_ptr<engine::display::Group> host;
  std::shared_ptr<client::drawClass> canvas;
  client::drawDispatch dispatch;
};

}  // namespace draw_test
