#pragma once

#include <memory>
#include <string>

#include "scripts/Module.hpp"
#include "scripts/network/NetworkPorts.hpp"

// The link's screen interfaces over a screen module that offers its operations by name only
// (client::Module::expose): each call goes to the instance's operation of the same name, with
// its one argument as `args` (several arguments: a list of them, in order). Null for a key the
// link does not call. Building a screen (`new`) needs a display group, which a named operation
// cannot carry: such modules build nothing here.
std::shared_ptr<NetScreenModule> namedScreenModule(const std::string& key,
                                                   std::shared_ptr<client::ScreenModule> module);
