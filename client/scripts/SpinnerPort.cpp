/*
 * Bridges the spinner interface to the spinner module, turning typed options into the JSON record
 * that module takes. Showing goes through the module's own accessor, while listing and removing
 * use a quiet lookup and settle for false or no action when it finds none.
 */
#include "scripts/SpinnerPort.hpp"

#include "scripts/Lookup.hpp"
#include "scripts/class/spinnerClass.hpp"

namespace client {

using nlohmann::json;

json spinnerRecord(const SpinnerOptions& options) {
  json record = json::object();
  // Tests presence, not value: an x of 0 or a nomask of false is still written.
  if (options.x) record["x"] = *options.x;
  if (options.y) record["y"] = *options.y;
  if (options.scale) record["scale"] = *options.scale;
  if (options.nomask) record["nomask"] = *options.nomask;
  return record;
}

namespace {

// Looked up quietly: a run without the module has no spinner to find or remove.
std::shared_ptr<spinnerModule> listedSpinners() {
  return std::dynamic_pointer_cast<spinnerModule>(quietScreenModule(spinnerModule::kKey));
}

}  // namespace

std::function<void()> AppSpinnerPort::newSpinner(
    const SpinnerOptions& options, const std::shared_ptr<engine::display::Group>& group) {
  auto spinner = spinnerModule::get().new_(spinnerRecord(options), group);
  // The remover holds no ownership, so it does not keep a spinner alive and does nothing once the
  // spinner is gone.
  std::weak_ptr<spinnerClass> weak = spinner;
  return [weak] {
    if (auto s = weak.lock()) s->removeSelf();
  };
}

bool AppSpinnerPort::getInstace() {
  auto spinners = listedSpinners();
  return spinners && spinners->getInstace() != nullptr;
}

void AppSpinnerPort::removeAllInstance() {
  if (auto spinners = listedSpinners()) spinners->removeAllInstance();
}

}  // namespace client
