#pragma once

#include <nlohmann/json.hpp>
#include "libs/others/ObjectBase.hpp"

#include "libs/pomelo_client/pomelo_dependencies/classes/HandShakeHandler.hpp"

namespace pomelo {

// DATA packages: decodes each message and hands responses to their callbacks and pushes to the
// push listeners.
class DataHandler : public client::ObjectBase {
 public:
  explicit DataHandler(Sender sender) : ObjectBase("DataHandler"), _sender(std::move(sender)) {}
  void handle(const Bytes& body) { handle(body.data(), body.size()); }
  void handle(const std::uint8_t* body, std::size_t size);
  void clean();
  // The body of a received message: protobuf, JSON, or the fallback splitter's pieces.
  static nlohmann::json decodeBody(const std::string& route, const Bytes& body) {
    return decodeBody(route, body.data(), body.size());
  }
  static nlohmann::json decodeBody(const std::string& route, const std::uint8_t* body,
                                   std::size_t size);

 private:
  Sender _sender;
};

}  // namespace pomelo
