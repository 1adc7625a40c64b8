/*
 * Fills one route table by passing it to each route group's register function in turn. The
 * functions are declared here, so a new group needs both a declaration and a call.
 */
#include "pictorio_server/RouteTable.hpp"

namespace pictorio::server {

// One line per route file.
void registerEntryRoutes(RouteTable& table);
void registerDataHandlerRoutes(RouteTable& table);
void registerDialogRoutes(RouteTable& table);
void registerReconnectRoutes(RouteTable& table);
void registerSignInRoutes(RouteTable& table);
void registerGameRoutes(RouteTable& table);
void registerGameResultRoutes(RouteTable& table);
void registerLevelProgressRoutes(RouteTable& table);
void registerTreasureRoutes(RouteTable& table);
void registerLivesRoutes(RouteTable& table);
void registerPartyRoutes(RouteTable& table);
void registerShareRoutes(RouteTable& table);

void registerBuiltinRoutes(RouteTable& table) {
  registerEntryRoutes(table);
  // Has to follow the entry routes: it adds connector.entryHandler.updateUID only when the table
  // has no such route yet.
  registerDataHandlerRoutes(table);
  registerDialogRoutes(table);
  registerReconnectRoutes(table);
  registerSignInRoutes(table);
  registerGameRoutes(table);
  registerGameResultRoutes(table);
  registerLevelProgressRoutes(table);
  registerTreasureRoutes(table);
  registerLivesRoutes(table);
  registerPartyRoutes(table);
  registerShareRoutes(table);
}

}  // namespace pictorio::server
