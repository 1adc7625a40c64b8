#pragma once

// Small fakes of the dialog factory's neighbours that several tests share; each starts from the
// do-nothing version and overrides only what it stands for.

#include <engine/display/Display.hpp>
#include <functional>
#include <string>
#include <utility>

#include "scripts/ServerPort.hpp"
#include "scripts/SpinnerPort.hpp"
#include "scripts/class/PopupPorts.hpp"

// The system face for every label, so text measures the same on every machine.
struct SystemFontArt : client::NullArtPort {
  std::string fontFile() override { return engine::display::kSystemFont; }
};

// Counts the spinners up: each shown one adds one, each removal takes one off.
struct CountingSpinner : client::NullSpinnerPort {
  explicit CountingSpinner(int& count) : count_(count) {}
  std::function<void()> newSpinner(const client::SpinnerOptions&,
                                   const std::shared_ptr<engine::display::Group>&) override {
    ++count_;
    return [this] { --count_; };
  }

 private:
  int& count_;
};

// Hands every request and its reply to `send`.
struct ForwardingServer : client::NullServerPort {
  using Send =
      std::function<void(const std::string&, const nlohmann::json&, client::ServerPort::Callback)>;
  explicit ForwardingServer(Send send) : send_(std::move(send)) {}
  void request(const std::string& route, const nlohmann::json& msg, Callback reply) override {
    send_(route, msg, std::move(reply));
  }

 private:
  Send send_;
};
