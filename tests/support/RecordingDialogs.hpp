#pragma once

// A dialog factory that shows nothing and records what it was asked.

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "scripts/DialogPort.hpp"

struct RecordingDialogs : client::NullDialogPort {
  using client::DialogPort::createPopUp;
  std::vector<nlohmann::json> shown;  // {"kind", "options"} of each dialog, in order
  std::vector<std::function<void()>> okFuns;
  std::vector<std::string> texts;
  int closes = 0;

  void createPopUp(const std::string& kind, const nlohmann::json& options,
                   std::function<void()> okFun) override {
    shown.push_back({{"kind", kind}, {"options", options}});
    okFuns.push_back(std::move(okFun));
  }
  bool getInstace() override { return !shown.empty(); }
  void destroy() override { ++closes; }
  void changeText(const std::string& text) override { texts.push_back(text); }
};
