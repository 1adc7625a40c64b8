#pragma once

// The profile store, the data-handler client and the coin unlocks against the stand-in server,
// sending through a binding of the test's own (the facade does it in the app).

#include <memory>
#include <string>
#include <vector>

#include "client/fakes.hpp"
#include "link_fixture.hpp"
#include "scripts/class/dbDealer.hpp"
#include "scripts/class/unlockManager.hpp"
#include "scripts/network/pomelo_client_class.hpp"

namespace linkflow {

class BindingRequester : public client::NullServerPort {
 public:
  std::shared_ptr<pomelo_client_class> binding;
  int disconnects = 0;
  void request(const std::string& route, const json& msg, Callback callback) override {
    if (binding && binding->isConnected()) binding->request(route, msg, std::move(callback));
  }
  void setEmptyCallbacks() override {}
  void justDisconnect() override {
    ++disconnects;
    if (binding) binding->clean();
    binding.reset();
  }
};

class DataFlow : public LinkFlow {
 protected:
  using B = pomelo_client_class;

  void SetUp() override {
    LinkFlow::SetUp();
    storage = std::make_shared<MemoryProfileStorage>();
    profile = std::make_unique<ProfileManager>(storage);
    profile->setLogSink([this](const std::string& l) { logs.push_back(l); });
    profile->initialize();
    // The link enters as the profile's user.
    B::setSources({[this] {
                     auto uid = profile->getUserID();
                     return uid ? json(*uid) : json();
                   },
                   [] { return 1023; }});
    db = std::make_unique<dbDealer>(*profile, &net, rt->timers());
    unlock = std::make_unique<unlockManager>(*profile, &net);
  }
  void cleanUp() override {
    if (net.binding) net.binding->clean();
    net.binding.reset();
    B::setSources({});
  }

  void connect() {
    if (net.binding) net.binding->clean();
    // The listener outlives this call: it must not hold a local by reference.
    auto joined = std::make_shared<bool>(false);
    net.binding = B::new_({{B::ON_JOIN_LOBBY, [joined](const json&) { *joined = true; }}});
    net.binding->connect();
    ASSERT_TRUE(pump([&] { return *joined; }));
  }

  // A temporary player `firstTemp + n` gets a guest account and reconnects as it; answers the
  // creation reply.
  json createGuest(int firstTemp) {
    profile->setUserID("t" + std::to_string(firstTemp + ++temps));
    connect();
    // Replies may outlive this call: they write into shared state, never into locals.
    auto created = std::make_shared<json>();
    db->createNewGuestUser(json::object(), [created](const json& r) { *created = r; });
    EXPECT_TRUE(pump([&] { return !created->is_null(); }));
    profile->setUserID(created->value("uid", ""));
    profile->setsecretKey(created->value("sK", ""));
    connect();
    return *created;
  }

  std::shared_ptr<MemoryProfileStorage> storage;
  std::unique_ptr<ProfileManager> profile;
  BindingRequester net;
  std::unique_ptr<dbDealer> db;
  std::unique_ptr<unlockManager> unlock;
  std::vector<std::string> logs;
  int temps = 0;
};

}  // namespace linkflow
