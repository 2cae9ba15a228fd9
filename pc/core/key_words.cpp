/*
 * Turns a key name into the word the keyboard BIOS would deliver for it. The name is lowered, then
 * tried against the table of named keys, the single letters, the digits and the function keys in
 * turn; the first match answers. A name that fits none of them gives nullopt.
 */
#include "pc/core/key_words.h"

#include <array>
#include <cctype>
#include <string>

namespace pc {

namespace {
struct NamedKey {
    std::string_view name;
    uint16_t word;
};

constexpr std::array named_keys{
    NamedKey{"space", key_words::space},
    NamedKey{"esc", key_words::escape},
    NamedKey{"escape", key_words::escape},
    NamedKey{"enter", key_words::enter},
    NamedKey{"return", key_words::enter},
    NamedKey{"backspace", key_words::backspace},
    NamedKey{"tab", key_words::tab},
    NamedKey{"up", key_words::up},
    NamedKey{"down", key_words::down},
    NamedKey{"left", key_words::left},
    NamedKey{"right", key_words::right},
    NamedKey{"home", 0x4700},
    NamedKey{"end", 0x4F00},
    NamedKey{"pgup", 0x4900},
    NamedKey{"pgdn", 0x5100},
    NamedKey{"insert", 0x5200},
    NamedKey{"delete", 0x5300},
};

// Set 1 scan codes of the letters a to z.
constexpr std::array<uint8_t, 26> letter_scan_codes{0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                                    0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                                    0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
}  // namespace

std::optional<uint16_t> key_word_for_name(std::string_view name) {
    std::string lower(name);
    // The cast matters: tolower is undefined for a negative char, which bytes above 127 can be.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const NamedKey& key : named_keys) {
        if (key.name == lower) return key.word;
    }
    if (lower.size() == 1 && lower[0] >= 'a' && lower[0] <= 'z') {
        // "a" and "A" both give 0x1E61, the unshifted key.
        return static_cast<uint16_t>(letter_scan_codes[lower[0] - 'a'] << 8 | lower[0]);
    }
    if (lower.size() == 1 && lower[0] >= '0' && lower[0] <= '9') {
        const int digit = lower[0] - '0';
        const int scan = digit == 0 ? 0x0B : digit + 1;  // 1..9 are scan codes 2..10, 0 is 11
        // "7" has scan code 8 and ASCII 0x37, so its word is 0x0837.
        return static_cast<uint16_t>(scan << 8 | lower[0]);
    }
    if (lower.size() >= 2 && lower[0] == 'f') {
        const std::string number = lower.substr(1);
        // At least one digit and at most two reach stoi, so it cannot throw; a lone "f" was
        // already answered as a letter.
        if (number.find_first_not_of("0123456789") == std::string::npos && number.size() <= 2) {
            const int n = std::stoi(number);
            // The low byte stays 0, as these keys have no ASCII: f1 is 0x3B00, f10 is 0x4400.
            if (n >= 1 && n <= 10) return static_cast<uint16_t>((0x3A + n) << 8);
        }
    }
    return std::nullopt;
}

}  // namespace pc
