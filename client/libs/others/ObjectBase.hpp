#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>

#include "libs/others/EventListeners.hpp"
#include "libs/others/UtilBase.hpp"

namespace client {

// The object base of every service class. A service class derives from it and names itself:
//
//   class Firebase : public ObjectBase {
//    public:
//     explicit Firebase(const Params& params) : BASE_CLASS("Firebase", params) { ...fields... }
//   };
//
// The base-class initialiser is the ancestor call (`superCall` of `__init__` on `BASE_CLASS`),
// so the base is always built before the class's own fields, from the same one parameter record.
// Every such object also carries the factory's event-listener mix-in.
class ObjectBase : public UtilBase, public EventListeners {
 public:
  using Params = nlohmann::json;
  using BASE_CLASS = ObjectBase;

  explicit ObjectBase(std::string name = "<unnamed class>", const Params& params = Params::object())
      : UtilBase(std::move(name)) {}

  // Runs after the whole object is built; the system's own classes do nothing here.
  virtual void initComplete() {}
};

// The class factory's `new`: builds an instance of a service class from one parameter record
// (an absent record is an empty one), then runs its init-complete step.
template <class T>
std::shared_ptr<T> newClass(const nlohmann::json& params = nlohmann::json::object()) {
  static_assert(std::is_base_of_v<ObjectBase, T>, "service classes derive from ObjectBase");
  auto object = std::make_shared<T>(params.is_null() ? nlohmann::json::object() : params);
  object->initComplete();
  return object;
}

}  // namespace client
