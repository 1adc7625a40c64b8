#include "libs/pomelo_client/pomelo_dependencies/SafeJson.hpp"

#include <algorithm>
#include <engine/core/JsonText.hpp>
#include <memory>

namespace pomelo {
std::optional<nlohmann::json> parseJson(std::string_view text) {
  return engine::parseJson(text, "a message from the game server");
}

std::string dumpJson(const nlohmann::json& value) {
  // Bytes that are not UTF-8 are dropped rather than letting dump() throw.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::ignore);
}

namespace {

// The serializer's output straight into the byte list.
class BytesOutput final : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  explicit BytesOutput(Bytes& out) : _out(out) {}
  void write_character(char c) override { _out.push_back(static_cast<std::uint8_t>(c)); }
  void write_characters(const char* s, std::size_t length) override {
    _out.insert(_out.end(), s, s + length);
  }

 private:
  Bytes& _out;
};

}  // namespace

void appendJsonBytes(const nlohmann::json& value, Bytes& out) {
  const std::size_t start = out.size();
  {
    BytesOutput output(out);
    // A non-owning pointer to the adapter on the stack: no allocation for it.
    const nlohmann::detail::output_adapter_t<char> adapter(
        std::shared_ptr<nlohmann::detail::output_adapter_protocol<char>>(), &output);
    nlohmann::detail::serializer<nlohmann::json> serializer(
        adapter, ' ', nlohmann::json::error_handler_t::ignore);
    serializer.dump(value, false, false, 0);
  }
  const auto first = out.begin() + static_cast<std::ptrdiff_t>(start);
  if (std::none_of(first, out.end(), [](std::uint8_t b) { return b > 127; })) return;
  // Bytes to widen (rare: text outside ASCII): redo that part through strencode.
  const std::string text(first, out.end());
  out.resize(start);
  Protocol::strencode(text, out);
}

std::optional<double> numberField(const nlohmann::json& record, const char* key) {
  if (!record.is_object()) return std::nullopt;
  auto it = record.find(key);
  if (it == record.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

}  // namespace pomelo
