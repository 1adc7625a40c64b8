#include "scripts/network/PhotonCallbackHelper.hpp"

namespace {
const client::RegisterModule kModule(PhotonCallbackHelperClass::kPath,
                                     [] { return std::make_shared<PhotonCallbackHelperClass>(); });
}  // namespace

void PhotonCallbackHelper::call(const std::string& key, const nlohmann::json& data) const {
  if (key.empty()) return;
  // Hold the set: a listener may install another set while it runs, and a set never changes, so
  // its function stays as long as the set is held.
  const NetListenerSet set = current_;
  auto it = set->find(key);
  if (it == set->end() || !it->second) return;
  it->second(data);
}
