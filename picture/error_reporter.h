#pragma once

#include <cstdint>

#include "pc/pc.h"

namespace korvax {

// Sets text mode (which clears the screen), beeps two tones and tells the
// user that a picture operation failed: the text of `code`, then
// " error occured in " and the context, on one line with no line end. A code
// outside 1-8 has no text.
void report_error(pc::Cpu& m, uint8_t code, const char* context);

}  // namespace korvax
