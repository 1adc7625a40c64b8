/*
 * Keeps the server's route numbers and protobuf definitions where the message code can reach them
 * through instance(). updateData() and clean() change the JSON record together with the lookup
 * structures built from it, so the two must not be edited separately.
 */
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include "libs/others/ObjectBase.hpp"

#include "libs/pomelo_client/pomelo_dependencies/protocols/Protobuf.hpp"

namespace pomelo {

// The last accepted handshake reply, with the route dictionary and the protobuf definitions;
// one per process.
class Dictionary : public client::ObjectBase {
 public:
  Dictionary() : ObjectBase("Dictionary") {}
  static Dictionary& instance();

  const nlohmann::json& getData() const { return data_; }
  void updateData(nlohmann::json reply);
  void clean();
  Protobuf& getProtoBuf() { return protobuf_; }

  std::optional<std::int64_t> routeCode(const std::string& route) const;
  std::optional<std::string> routeName(std::int64_t code) const;
  bool hasDict() const { return data_.contains("dict"); }
  bool hasProtos() const { return data_.contains("protos"); }

 private:
  // An empty object before the first accepted reply and after clean(), which makes hasDict() and
  // hasProtos() false.
  nlohmann::json data_ = nlohmann::json::object();
  std::map<std::string, std::int64_t> dict_;
  // The reverse of dict_, with one route for each code.
  std::map<std::int64_t, std::string> abbrs_;
  Protobuf protobuf_;
};

}  // namespace pomelo
