/*
 * Reads the command line, starts the storage server unless it is turned off, then starts the game
 * server and hands control to its run loop. Both servers must be listening before their ports are
 * printed or written to the ports file, because port 0 is settled only then. Bad game settings or
 * a failed listen end the program with exit code 1.
 */
#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "pictorio_server/Server.hpp"
#include "pictorio_server/StorageServer.hpp"

int main(int argc, char** argv) {
  CLI::App app{"pictorio-server: the local stand-in game server"};
  pictorio::server::ServerOptions options;
  // Set before the option is declared so that capture_default_str shows it in the help text.
  options.port = 700;
  std::uint16_t storagePort = 0;
  bool noStorage = false;
  std::string files, portsFile, gameSettings;
  app.add_option("--host", options.host, "address to listen on")->capture_default_str();
  app.add_option("--port", options.port, "port to listen on (0: any free port)")
      ->capture_default_str();
  app.add_option("--heartbeat", options.heartbeat, "heartbeat interval in seconds (0: none)")
      ->capture_default_str();
  app.add_option("--timeout", options.timeout, "heartbeat time-out in seconds")
      ->capture_default_str();
  app.add_flag("--log", options.log, "one line per link event on stderr");
  app.add_option("--storage-port", storagePort,
                 "port of the start-up text files over HTTP (0: any free port)")
      ->capture_default_str();
  app.add_flag("--no-storage", noStorage, "do not serve the start-up text files");
  app.add_option("--files", files,
                 "folder with pct2-production/ and pct2-development/ files replacing the defaults");
  app.add_option("--ports-file", portsFile,
                 "write {\"game\": PORT, \"storage\": PORT} here once listening");
  app.add_option("--game-settings", gameSettings,
                 "JSON record of game timings, e.g. {\"turnSeconds\": 30, \"bots\": 2}");
  CLI11_PARSE(app, argc, argv);
  nlohmann::json gameOverrides = nlohmann::json::object();
  if (!gameSettings.empty()) {
    // With exceptions off, a parse error yields a discarded value, which fails the object test
    // just as an array or a number does.
    gameOverrides = nlohmann::json::parse(gameSettings, nullptr, false);
    if (!gameOverrides.is_object()) {
      std::fprintf(stderr, "pictorio-server: --game-settings is not a JSON record\n");
      return 1;
    }
  }

  pictorio::server::StorageServer storage(options.host, storagePort);
  if (!noStorage) {
    if (!files.empty()) storage.loadDirectory(files);
    if (!storage.listen()) return 1;
    storage.start();
  }
  pictorio::server::Server server(options);
  if (!server.listen()) return 1;
  // Stored even when no settings were given, as an empty object, and before run() starts.
  server.call([&](pictorio::server::State& state) { state.data["gameSettings"] = gameOverrides; });
  std::fprintf(stderr, "pictorio-server: game %s:%u", options.host.c_str(),
               static_cast<unsigned>(server.port()));
  if (!noStorage) std::fprintf(stderr, ", start-up files %s", storage.url().c_str());
  std::fprintf(stderr, "\n");
  if (!portsFile.empty()) {
    // The inner scope closes the stream, flushing the text before the rename. The final name
    // therefore appears only once the content has been written.
    const std::string tmp = portsFile + ".tmp";
    {
      std::ofstream out(tmp);
      out << nlohmann::json{{"game", server.port()}, {"storage", noStorage ? 0 : storage.port()}}
                 .dump()
          << "\n";
    }
    std::rename(tmp.c_str(), portsFile.c_str());
  }
  server.run();
  return 0;
}
