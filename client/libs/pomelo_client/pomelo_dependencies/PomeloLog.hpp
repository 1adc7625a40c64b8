#pragma once

#include <string>

namespace pomelo {

// Diagnostic console line (through the console's print hook, like any printed line).
void consoleLine(const std::string& line);
// Error line of the codecs and handlers: written to the console directly, as the logger does.
void errorLine(const std::string& text);

}  // namespace pomelo
