/*
 * Reports a failed picture operation by switching to text mode first, so that the message lands on
 * an empty screen, then printing the code's text from a table ahead of the context.
 */
#include "picture/error_reporter.h"

#include <array>

#include "crt/crt.h"
#include "picture/palette.h"
#include "picture/speaker_beep.h"

namespace korvax {

namespace {
// Indexed by the ErrorCode value, so the order must follow the enum.
constexpr std::array<const char*, 9> error_texts{
    nullptr,
    "An error occured allocating memory...",
    "An error occured reading a file...",
    "An error occured writing a file...",
    "An error occured creating a file...",
    "An error occured opening a file...",
    "A file format error has occured...",
    "An error has occured in a subroutine...",
    "An unknown error has occured...",
};
}  // namespace

void report_error(pc::Cpu& m, uint8_t code, const char* context) {
    text_set_mode(m);  // also clears the screen
    error_beep(m);
    // The size check must come first to keep larger codes from reading past the table.
    if (code < error_texts.size() && error_texts[code] != nullptr) pc::crt_puts(m, error_texts[code]);
    pc::crt_puts(m, " error occured in ");
    pc::crt_puts(m, context);  // plain text: a percent sign stays one
}

}  // namespace korvax
