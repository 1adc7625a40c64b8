/*
 * Turns the tagged text of a particle-emitter file into one flat JSON object. load resolves the
 * name through fileInside, reads the whole file and hands its text to parse, which walks it tag by
 * tag and builds each key from the tag name and the attribute name. Nesting is ignored, and apart
 * from the texture name a value is kept only when fields::numberText accepts it.
 */
#include "libs/custom_libs/Pex.hpp"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <engine/core/Runtime.hpp>

#include "libs/custom_libs/SafeName.hpp"
#include "libs/others/JsonFields.hpp"

namespace client {
namespace {

const RegisterModule kModule(Pex::kPath, [] { return std::make_shared<Pex>(); });

bool isWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-';
}

// Whatever is not a letter, digit, dot or hyphen separates words, so x="1.5" y="-2" gives x, 1.5,
// y, -2: names and values in turn.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::string current;
  for (char c : text) {
    if (isWordChar(c)) {
      current += c;
    } else if (!current.empty()) {
      out.push_back(std::move(current));
      current.clear();
    }
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

// The value of attribute `name` inside a tag's attribute text.
std::optional<std::string> attribute(const std::string& attrs, const std::string& name) {
  std::size_t at = 0;
  while ((at = attrs.find(name, at)) != std::string::npos) {
    std::size_t pos = at + name.size();
    // A hit counts only at the start or after white space. For "name", the text filename="a" is
    // passed over and the search goes on behind it.
    bool starts = at == 0 || std::isspace(static_cast<unsigned char>(attrs[at - 1]));
    at = pos;
    while (pos < attrs.size() && attrs[pos] == ' ')
      ++pos;
    if (!starts || pos >= attrs.size() || attrs[pos] != '=') continue;
    ++pos;
    while (pos < attrs.size() && attrs[pos] == ' ')
      ++pos;
    if (pos >= attrs.size() || (attrs[pos] != '"' && attrs[pos] != '\'')) continue;
    char quote = attrs[pos++];
    std::size_t end = attrs.find(quote, pos);
    if (end == std::string::npos) return std::nullopt;
    return attrs.substr(pos, end - pos);
  }
  return std::nullopt;
}

}  // namespace

nlohmann::json Pex::parse(const std::string& text, const std::optional<std::string>& texture) {
  nlohmann::json out = nlohmann::json::object();
  std::size_t pos = 0;
  while ((pos = text.find('<', pos)) != std::string::npos) {
    std::size_t end = text.find('>', pos);
    // A tag without its closing bracket ends the walk; the values gathered so far are still
    // returned.
    if (end == std::string::npos) break;
    std::string tag = text.substr(pos + 1, end - pos - 1);
    pos = end + 1;
    // Closing tags, declarations and comments add nothing.
    if (tag.empty() || !std::isalpha(static_cast<unsigned char>(tag[0]))) continue;
    std::size_t nameEnd = 0;
    while (nameEnd < tag.size() && std::isalnum(static_cast<unsigned char>(tag[nameEnd])))
      ++nameEnd;
    const std::string name = tag.substr(0, nameEnd);
    const std::string attrs = tag.substr(nameEnd);
    if (name == "particleEmitterConfig") continue;
    if (name == "texture") {
      if (auto n = attribute(attrs, "name")) out["textureName"] = *n;
      continue;
    }
    auto list = words(attrs);
    // Steps through name and value pairs; an odd word left at the end has no value and is ignored.
    for (std::size_t i = 0; i + 1 < list.size(); i += 2) {
      const std::string& attr = list[i];
      if (attr == "data") continue;
      auto value = fields::numberText(list[i + 1]);
      if (!value) continue;
      if (attr == "value") {
        out[name] = *value;
      } else if (attr == "x" || attr == "y") {
        out[name + attr] = *value;
      } else {
        // The attribute is joined with a capital first letter: red in startColor becomes
        // startColorRed, whereas x in sourcePosition, handled above, becomes sourcePositionx.
        std::string key = attr;
        key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
        out[name + key] = *value;
      }
    }
  }
  if (out.contains("particleLifeSpan")) {
    // A life span of zero is raised to 1 first, so that both spellings of the key carry the same
    // corrected number.
    if (out["particleLifeSpan"] == 0) out["particleLifeSpan"] = 1;
    out["particleLifespan"] = out["particleLifeSpan"];
  }
  // A texture given by the caller wins over the name found in the text; with neither,
  // textureFileName is not set here.
  if (texture) {
    out["textureFileName"] = *texture;
  } else if (out.contains("textureName")) {
    out["textureFileName"] = out["textureName"];
  }
  return out;
}

nlohmann::json Pex::load(const std::string& fileName, const std::optional<std::string>& texture) {
  const auto path = fileInside(engine::Runtime::current().resourceDir(), fileName);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(fileName + " not found");
  std::ostringstream text;
  text << in.rdbuf();
  return parse(text.str(), texture);
}

}  // namespace client
