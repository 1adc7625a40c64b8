/*
 * Holds what the handshake reply taught the client and answers lookups between route names and
 * their numbers. updateData() builds a new record from the reply, carries over parts the server
 * left out because they are unchanged, and replaces the old record last. The lookup maps and the
 * protobuf definitions are updated alongside the JSON record.
 */
#include "libs/pomelo_client/pomelo_dependencies/classes/Dictionary.hpp"

#include "libs/pomelo_client/pomelo_dependencies/PomeloLog.hpp"

namespace pomelo {

using nlohmann::json;

Dictionary& Dictionary::instance() {
  static Dictionary dictionary;
  return dictionary;
}

void Dictionary::updateData(json reply) {
  // A reply without a "sys" record changes nothing, so the earlier dictionary stays in use.
  if (!reply.is_object() || !reply.contains("sys") || !reply["sys"].is_object()) return;
  // The reply becomes the stored record; its "sys" stays where it is as keys are added.
  json stored = std::move(reply);
  const json& sys = stored["sys"];
  const bool useDict =
      sys.contains("useDict") && sys["useDict"].is_boolean() && sys["useDict"].get<bool>();
  if (useDict && sys.contains("dict") && sys["dict"].is_object()) {
    std::map<std::string, std::int64_t> dict;
    std::map<std::int64_t, std::string> abbrs;
    json kept = json::object();
    for (const auto& [route, code] : sys["dict"].items()) {
      // Only whole numbers from 0 to 65535 are accepted: an entry with 70000 is logged and
      // skipped, and the others still load.
      if (!code.is_number_integer() || code.get<std::int64_t>() < 0 ||
          code.get<std::int64_t>() > 0xFFFF) {
        errorLine("handshake dictionary entry " + route + " is not a route code, skipped");
        continue;
      }
      dict[route] = code.get<std::int64_t>();
      // If two routes share a code, both map to it but the last one read wins the way back: with
      // {"a": 1, "b": 1}, code 1 gives "b".
      abbrs[code.get<std::int64_t>()] = route;
      kept[route] = code;
    }
    dict_ = std::move(dict);
    abbrs_ = std::move(abbrs);
    stored["dict"] = kept;
    json reverse = json::object();
    // JSON keys are strings, so code 5 is stored under "5".
    for (const auto& [code, route] : abbrs_)
      reverse[std::to_string(code)] = route;
    stored["abbrs"] = reverse;
  } else if (useDict && data_.contains("dict")) {
    // Compression stays on without a new map: keep the one we have.
    stored["dict"] = data_["dict"];
    stored["abbrs"] = data_["abbrs"];
    if (data_.contains("dictVersion") && !sys.contains("dictVersion"))
      stored["dictVersion"] = data_["dictVersion"];
  } else {
    dict_.clear();
    abbrs_.clear();
  }
  // Runs after the branches so that a version in the reply wins over one carried over.
  if (sys.contains("dictVersion")) stored["dictVersion"] = sys["dictVersion"];

  const bool useProto =
      sys.contains("useProto") && sys["useProto"].is_boolean() && sys["useProto"].get<bool>();
  if (useProto && sys.contains("protos") && sys["protos"].is_object()) {
    stored["protos"] = sys["protos"];
    const json& protos = sys["protos"];
    // The client's definitions encode what this side sends, and the server's decode what it
    // receives.
    protobuf_.init({{"encoderProtos", protos.value("client", json::object())},
                    {"decoderProtos", protos.value("server", json::object())}});
  } else if (useProto && data_.contains("protos")) {
    // Only the record needs the copy; protobuf_ still holds the same definitions.
    stored["protos"] = data_["protos"];
  } else {
    protobuf_.clear();
  }
  // Done last because the branches above still read the old record.
  data_ = std::move(stored);
}

void Dictionary::clean() {
  data_ = json::object();
  dict_.clear();
  abbrs_.clear();
  protobuf_.clear();
}

std::optional<std::int64_t> Dictionary::routeCode(const std::string& route) const {
  auto it = dict_.find(route);
  if (it == dict_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> Dictionary::routeName(std::int64_t code) const {
  auto it = abbrs_.find(code);
  if (it == abbrs_.end()) return std::nullopt;
  return it->second;
}

}  // namespace pomelo
