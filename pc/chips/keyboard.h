#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "pc/core/timed_device.h"

namespace pc {

class Machine;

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

// Keys arriving from the host. Keys typed at a given emulated time (a
// headless key script) enter the BIOS buffer exactly then, as the keyboard
// interrupt would put them there.
class Keyboard final : public TimedDevice {
public:
    explicit Keyboard(Machine& machine);
    ~Keyboard() override;
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    void press(uint16_t key_word);  // now
    void type_at(int64_t at_ps, uint16_t key_word);
    bool keys_to_come() const { return !scheduled_.empty(); }
    int dropped_keys() const { return dropped_; }

    int64_t next_event_ps() const override;
    void run_event(int64_t now_ps) override;

private:
    Machine& machine_;
    std::multimap<int64_t, uint16_t> scheduled_;
    int dropped_ = 0;
};

}  // namespace pc
