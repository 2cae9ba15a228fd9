/*
 * Scans object text once for bytes of 128 or more that touch a number, using the reader's view
 * that white space and '*' comments do not count. For each such byte it looks back through
 * in_number and ahead through next_significant.
 */
#include "tools/object/object_text_check.h"

#include <cstdio>

namespace tools {

namespace {
bool is_white_space(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool starts_number(unsigned char c) { return (c >= '0' && c <= '9') || c == '-'; }

// The next byte the reader looks at after `from`: white space and comments pass unseen.
size_t next_significant(std::string_view text, size_t from) {
    // A comment is skipped up to its newline, which the next turn passes as white space.
    while (from < text.size()) {
        const auto c = static_cast<unsigned char>(text[from]);
        if (c == '*') {
            while (from < text.size() && text[from] != '\n') ++from;
        } else if (!is_white_space(c)) {
            return from;
        } else {
            ++from;
        }
    }
    return from;
}
}  // namespace

std::vector<std::string> high_byte_warnings(std::string_view text) {
    std::vector<std::string> warnings;
    int line = 1;
    bool in_number = false;  // a sign or digit read since the last end of a number
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') ++line;
        if (c == '*') {
            while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
            // Comments and white space leave in_number as it was, so a number before them still
            // counts as next to a later high byte.
            continue;
        }
        if (is_white_space(c)) continue;
        if (c < 0x80) {
            in_number = starts_number(c) || (in_number && c >= '0' && c <= '9');
            continue;
        }
        // A number on either side is enough: after "7", or before "-3", the byte is reported, but
        // between two commas it is not.
        const size_t next = next_significant(text, i + 1);
        if (in_number || (next < text.size() && starts_number(static_cast<unsigned char>(text[next])))) {
            char what[160];
            std::snprintf(what, sizeof what,
                          "line %d: the byte 0x%02X at a number ends it as a comma would, so the numbers around it "
                          "are read apart",
                          line, c);
            warnings.emplace_back(what);
        }
        // The byte has ended the number, so a second one straight after it is reported only if a
        // number follows.
        in_number = false;
    }
    return warnings;
}

}  // namespace tools
