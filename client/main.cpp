/*
 * Entry point of the client: turns the command line into runtime options, starts the engine, runs
 * the entry module and then the main loop. Bad arguments are refused before the runtime is built,
 * with exit code 2 for a server or screenshot path that cannot be used. Server, storage and log
 * choices travel as runtime settings, and only when given. The screenshot is taken after the loop
 * has ended, so the runtime must still be alive then.
 */
#include <CLI/CLI.hpp>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <engine/core/Runtime.hpp>
#include <engine/display/Display.hpp>
#include <engine/input/Input.hpp>
#include <filesystem>
#include <iostream>
#include <string>

#include "AppEntry.hpp"
#include "libs/others/JsonFields.hpp"

namespace {

// "host" or "host:port"; the port defaults to the game server's 700.
bool splitServer(const std::string& value, std::string& host, int& port) {
  port = 700;
  host = value;
  // The last colon separates the port, so "a:b:700" gives host "a:b" and port 700. Without a colon
  // the whole value is the host and the port stays 700.
  const auto colon = value.rfind(':');
  if (colon == std::string::npos) return !host.empty();
  host = value.substr(0, colon);
  auto p = client::fields::port(std::string_view(value).substr(colon + 1));
  if (host.empty() || !p) return false;
  port = *p;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Pictorio 2"};
  bool headless = false;
  std::string dataDir, server, storageUrl, platform = "android", environment = "device";
  std::string screenshot, analyticsLog;
  double exitAfter = -1;
  app.add_flag("--headless", headless, "No window and no sound device");
  app.add_option("--data-dir", dataDir, "Documents and preferences folder");
  app.add_option("--server", server, "Game server HOST:PORT (port 700 by default)");
  app.add_option("--storage-url", storageUrl, "Where the start-up text files are fetched");
  app.add_option("--platform", platform, "Platform identity")
      ->check(CLI::IsMember({"android", "ios"}));
  app.add_option("--environment", environment, "Environment")
      ->check(CLI::IsMember({"device", "simulator"}));
  app.add_option("--exit-after", exitAfter, "Quit after MS of run time")
      ->check(CLI::Validator(
          [](std::string& v) -> std::string {
            // "nan" and "inf" parse as numbers but would never quit.
            double ms = 0;
            // stod stops at the first character it cannot use, so "100ms" parses as 100 with used
            // at 3 of 5; comparing used with the full length rejects such trailing text.
            std::size_t used = 0;
            try {
              ms = std::stod(v, &used);
            } catch (const std::exception&) {
              return "not a number: " + v;
            }
            if (used != v.size() || !std::isfinite(ms) || ms < 0)
              return "expected a finite number of milliseconds, 0 or more: " + v;
            return {};
          },
          "MS"));
  app.add_option("--screenshot", screenshot, "Save the last frame as PNG when quitting");
  app.add_option("--analytics-log", analyticsLog,
                 "Append each analytics event as a JSON line to this file in the data dir");
  CLI11_PARSE(app, argc, argv);
  if (!screenshot.empty()) {
    // Better to refuse now than after the whole run.
    auto dir = std::filesystem::absolute(screenshot).parent_path();
    // The path was made absolute first, so a bare file name is checked against the current
    // directory instead of an empty parent.
    if (!std::filesystem::is_directory(dir) || ::access(dir.c_str(), W_OK) != 0) {
      std::cerr << "--screenshot: cannot write into " << dir.string() << "\n";
      return 2;
    }
  }

  engine::RuntimeOptions options;
  options.headless = headless;
  options.dataDir = dataDir;
  options.platform = platform;
  options.environment = environment;
  for (int i = 0; i < argc; ++i)
    options.launchArgs.emplace_back(argv[i]);
  if (!server.empty()) {
    std::string host;
    int port = 700;
    if (!splitServer(server, host, port)) {
      std::cerr << "--server: expected HOST or HOST:PORT, got " << server << "\n";
      return 2;
    }
    options.settings["serverHost"] = host;
    options.settings["serverPort"] = port;
    options.settings["server"] = host + ":" + std::to_string(port);
  }
  if (!storageUrl.empty()) options.settings["storageUrl"] = storageUrl;
  if (!analyticsLog.empty()) options.settings["analyticsLogFile"] = analyticsLog;
  // The final 0 keeps a driver already set in the environment. This comes before the runtime is
  // built, so SDL sees the values when it initialises.
  if (headless) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  }

  engine::Runtime runtime(std::move(options));
  runtime.service<engine::display::Display>();
  runtime.service<engine::input::Input>();
  // The default of -1 means no timer; 0 is a valid request to quit as soon as the timer runs.
  if (exitAfter >= 0) {
    runtime.timers().performWithDelay(exitAfter,
                                      [&runtime](const engine::TimerEvent&) { runtime.quit(0); });
  }
  // The entry module has to run before the loop starts, since run() returns only with the exit
  // code.
  runtime.guard("entry", [&] { client::runEntryModule(runtime); });
  const int code = runtime.run();
  if (!screenshot.empty() && !runtime.service<engine::display::Display>().screenshot(screenshot)) {
    std::cerr << "--screenshot: the last frame could not be saved to " << screenshot << "\n";
    // A failed screenshot turns a successful run into 1, but a failure code from the run itself is
    // kept.
    return code == 0 ? 1 : code;
  }
  return code;
}
