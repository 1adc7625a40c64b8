#pragma once

#include "scripts/network/NetworkPorts.hpp"

// The network facade's ports in the running app: every neighbour is looked up in the registries
// of `config` when it is used, so a module that loads later (or never) is found (or skipped).
NetworkPorts appNetworkPorts();

// Bindings of the protocol client to the game server, for the facade.
NetBindingFactory pomeloBindingFactory();
