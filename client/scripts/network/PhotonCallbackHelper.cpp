#include "scripts/network/PhotonCallbackHelper.hpp"

namespace {
const client::RegisterModule kModule(PhotonCallbackHelperClass::kPath,
                                     [] { return std::make_shared<PhotonCallbackHelperClass>(); });
}  // namespace

void PhotonCallbackHelper::call(const std::string& key, const nlohmann::json& data) const {
  if (key.empty()) return;
  // Hold the set and the function: a listener may install another set while it runs.
  NetListenerSet set = current_;
  auto it = set->find(key);
  if (it == set->end() || !it->second) return;
  NetListener fn = it->second;
  fn(data);
}
