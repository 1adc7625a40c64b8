#pragma once

// A console line that names the module it comes from: `const Note note{"bottomPanel"};` then
// `note("...")` prints "bottomPanel: ...".

#include <string>

namespace client {

class Note {
 public:
  constexpr explicit Note(const char* who) : who_(who) {}
  void operator()(const std::string& line) const;

 private:
  const char* who_;
};

}  // namespace client
