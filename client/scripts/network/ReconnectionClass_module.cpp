// The reconnection loop as the service registry loads it: the facade from the registry, the
// engine's TCP probe, the storage host of the run's "storageUrl" setting.

#include <engine/core/Runtime.hpp>
#include <engine/net/TcpProbe.hpp>

#include "CustomConfig.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/network/PomeloNetworker.hpp"
#include "scripts/network/ReconnectionClass.hpp"

namespace {

const client::RegisterModule kModule(ReconnectionClass::kPath,
                                     [] { return client::newClass<ReconnectionClass>(); });

}  // namespace

ReconnectionClass::ReconnectionClass(const Params& params)
    : ReconnectionClass(
          [] {
            // Looked up at use: the facade is a service of its own.
            return client::find<PomeloNetworker>();
          },
          [](const std::string& host, int port, double timeoutMs, std::function<void(bool)> done) {
            engine::Runtime::current().service<engine::net::TcpProbe>().probe(
                host, port, timeoutMs,
                [done](bool reachable, const std::string&) { done(reachable); });
          },
          storageProbeTarget(client::settings::storageUrl())) {}
