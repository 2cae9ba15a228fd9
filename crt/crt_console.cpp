/*
 * Formats text for the console and parses integers from it, going through the console calls of the
 * machine's firmware object and holding no input here. A scan reads one character past the number
 * and hands it back with console_unread, so the next scan or line skip starts on it. When a scan
 * returns 0 the character that stopped it is still waiting, so a caller has to skip the line
 * before scanning again or it meets the same character.
 */
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "crt/crt.h"
#include "pc/pc.h"

namespace pc {

namespace {
bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

void crt_printf(Cpu& m, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring pass uses up args, so the writing pass needs a copy taken beforehand.
    va_copy(again, args);
    const int needed = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(needed > 0 ? static_cast<size_t>(needed) : 0, '\0');
    // The extra byte in the size is the terminator, which lands on the string's own.
    if (needed > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    m.firmware().console_write(text);
}

void crt_puts(Cpu& m, const char* text) { m.firmware().console_write(text); }

void crt_clrscr(Cpu& m) { m.firmware().console_clear_screen(); }

int crt_scan_int(Cpu& m, int16_t* value) {
    Firmware& dos = m.firmware();
    // crt_eof does not count as white space, so skipping blanks stops at the end of the input.
    int c = dos.console_read();
    while (is_space(c)) c = dos.console_read();
    if (c == crt_eof) return crt_eof;
    bool negative = false;
    if (c == '-' || c == '+') {
        negative = c == '-';
        c = dos.console_read();
        if (c == crt_eof) return crt_eof;
    }
    if (!std::isdigit(c)) {
        dos.console_unread(c);
        return 0;
    }
    uint16_t magnitude = 0;  // a 16-bit int, wrapping as the runtime's did
    while (c != crt_eof && std::isdigit(c)) {
        // The cast drops the high bits at each digit: "70000" reaches 7000, then 70000 becomes
        // 4464.
        magnitude = static_cast<uint16_t>(magnitude * 10 + (c - '0'));
        c = dos.console_read();
    }
    if (c != crt_eof) dos.console_unread(c);
    *value = static_cast<int16_t>(negative ? -magnitude : magnitude);
    return 1;
}

bool crt_skip_line(Cpu& m) {
    for (;;) {
        const int c = m.firmware().console_read();
        if (c == crt_eof) return false;
        if (c == '\n' || c == '\r') return true;  // the LF of a CRLF is white space to the next scan
    }
}

}  // namespace pc
