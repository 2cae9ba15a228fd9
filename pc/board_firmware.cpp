/*
 * Waits for a key by polling the BIOS buffer and idling the CPU between tries, with Escape pressed
 * after a long enough wait if enabled.
 */
#include "pc/board_firmware.h"

#include "pc/core/key_words.h"

namespace pc {

uint16_t BoardFirmware::read_key() {
    const int64_t started_ps = parts_.cpu.now_ps();
    for (;;) {
        if (const auto key = parts_.bios.pop_key()) return *key;
        if (idle_escape_ps_ > 0 && !parts_.keyboard.keys_to_come() &&
            parts_.cpu.now_ps() - started_ps >= idle_escape_ps_) {
            parts_.keyboard.press(key_words::escape);
            continue;
        }
        parts_.cpu.idle();
    }
}

}  // namespace pc
