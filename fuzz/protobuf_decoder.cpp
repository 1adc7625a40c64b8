// Protobuf bodies against definitions with every type, nesting, repetition and recursion.
#include <cstddef>
#include <cstdint>

#include "libs/pomelo_client/pomelo_dependencies/protocols/Protobuf.hpp"

namespace {

// Builds the codec on the first call and hands back the same object afterwards, so the definitions
// are set up once and shared by all inputs.
pomelo::Protobuf& codec() {
  static pomelo::Protobuf pb = [] {
    // Node contains itself through kids, so the input decides how deep the nesting goes. Missing
    // is a type with no definition here, and alias maps to a string where r maps to an array.
    const nlohmann::json defs = {
        {"r",
         {"required uInt32 a", "optional sInt32 b", "int32 c", "optional float d",
          "optional double e", "optional string f", "optional bool g", "repeated uInt32 h",
          "repeated Node i", "optional Node j", "repeated string k", "repeated double l",
          "optional uInt64 m", "optional Missing n"}},
        {"message Node", {"optional uInt32 v", "repeated Node kids", "optional string name"}},
        {"alias", "r"}};
    pomelo::Protobuf p;
    p.init({{"encoderProtos", defs}, {"decoderProtos", defs}});
    return p;
  }();
  return pb;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pomelo::Bytes bytes(data, data + size);
  auto& pb = codec();
  // Encoding can follow because both directions were given the same definitions.
  if (auto decoded = pb.decode("r", bytes)) {
    // What decodes must encode again.
    (void)pb.encode("r", *decoded);
  }
  (void)pb.decode("alias", bytes);
  return 0;
}
