#include <CLI/CLI.hpp>
#include <string>

#include "pictorio_server/Server.hpp"

int main(int argc, char** argv) {
  CLI::App app{"pictorio-server: the local stand-in game server"};
  pictorio::server::ServerOptions options;
  options.port = 700;
  app.add_option("--host", options.host, "address to listen on")->capture_default_str();
  app.add_option("--port", options.port, "port to listen on (0: any free port)")
      ->capture_default_str();
  app.add_option("--heartbeat", options.heartbeat, "heartbeat interval in seconds (0: none)")
      ->capture_default_str();
  app.add_option("--timeout", options.timeout, "heartbeat time-out in seconds")
      ->capture_default_str();
  app.add_flag("--log", options.log, "one line per link event on stderr");
  CLI11_PARSE(app, argc, argv);

  pictorio::server::Server server(options);
  if (!server.listen()) return 1;
  server.run();
  return 0;
}
