#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pc {

// BIOS key words: scan code (set 1) in the high byte, ASCII or 0 in the low byte.
namespace key_words {
constexpr uint16_t escape = 0x011B;
constexpr uint16_t enter = 0x1C0D;
constexpr uint16_t space = 0x3920;
constexpr uint16_t backspace = 0x0E08;
constexpr uint16_t tab = 0x0F09;
constexpr uint16_t up = 0x4800;
constexpr uint16_t down = 0x5000;
constexpr uint16_t left = 0x4B00;
constexpr uint16_t right = 0x4D00;
}  // namespace key_words

// The key word for a key name: "space", "esc", "enter", "a"-"z", "0"-"9",
// "up", "f1"-"f10" and a few more (case does not matter).
std::optional<uint16_t> key_word_for_name(std::string_view name);

}  // namespace pc
