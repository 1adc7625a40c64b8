/*
 * Joins who_ and the line; who_ must outlive the Note, which keeps only its pointer.
 */
#include "libs/others/Note.hpp"

#include <engine/core/Console.hpp>

namespace client {

void Note::operator()(const std::string& line) const {
  engine::print(std::string(who_) + ": " + line);
}

}  // namespace client
