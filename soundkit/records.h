#pragma once

#include <cstdint>

// The packed little-endian records the sound kit plays from, byte offsets
// into far memory. The loaders build them; the kit's player reads them in
// place. Read and write them with the machine's memory accessors.
namespace soundkit {

namespace module_record {
constexpr uint16_t size_bytes = 1104;
constexpr uint16_t song_header = 0;         // 192 bytes: the SONG chunk's data
constexpr uint16_t instrument_slots = 192;  // 100 far pointers to SampleRecords
constexpr uint16_t pattern_slots = 592;     // 128 far pointers to pattern blocks
constexpr int instrument_slot_count = 100;
constexpr int pattern_slot_count = 128;
}  // namespace module_record

namespace song_header {
constexpr uint16_t size_bytes = 192;
constexpr uint16_t order_count = 36;    // 16 bits; the kit uses the low byte, at most 128
constexpr uint16_t channel_count = 42;  // 16 bits
constexpr uint16_t amplification = 45;  // 8 bits; below 16 counts as 16
constexpr uint16_t initial_speed = 46;  // 8 bits: ticks per row
constexpr uint16_t initial_tempo = 47;  // 8 bits: 2 * tempo / 5 ticks a second
constexpr uint16_t channel_pan = 48;    // 16 bytes: start balance of channels 0-15
constexpr uint16_t order_list = 64;     // 128 bytes: pattern numbers; top bit set = skipped
constexpr int order_list_size = 128;
}  // namespace song_header

namespace sample_record {
constexpr uint16_t size_bytes = 64;
constexpr uint16_t flags = 13;        // 16 bits, the flag_ values below
constexpr uint16_t volume = 15;       // 8 bits, 0-64
constexpr uint16_t length = 16;       // 32 bits, bytes of 8-bit mono data
constexpr uint16_t loop_start = 20;   // 32 bits, bytes from the start of the data
constexpr uint16_t loop_end = 24;     // 32 bits
constexpr uint16_t sample_data = 28;  // far pointer
constexpr uint16_t rate = 32;         // 16 bits, Hz at which a note sounds at its reference pitch
constexpr uint16_t period = 34;       // 16 bits, played directly: 3579364 / period Hz

constexpr uint16_t flag_looped = 0x0001;
constexpr uint16_t flag_signed = 0x0002;
constexpr uint16_t flag_delta = 0x0004;
}  // namespace sample_record

// A pattern block: a 16-bit length N that counts itself, then 64 rows, each
// a list of events closed by a 0 byte. An event is a flag byte (channel in
// bits 0-3) followed by the bytes its flag bits announce, in this order.
namespace pattern_block {
constexpr uint16_t length = 0;
constexpr uint16_t first_row = 2;
constexpr int rows = 64;

constexpr uint8_t event_channel_mask = 0x0F;
constexpr uint8_t event_note = 0x80;        // note 1-96
constexpr uint8_t event_instrument = 0x40;  // 1-based instrument number
constexpr uint8_t event_volume = 0x20;      // 0-64; top bit set: no change
constexpr uint8_t event_command = 0x10;     // command 0x0-0xF, then its parameter
}  // namespace pattern_block

// The kit's periods give the frequency 3579364 / period Hz.
constexpr uint32_t period_clock_hz = 3579364;

}  // namespace soundkit
