#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string_view>
#include <vector>

#include "pc/core/audio.h"

namespace pc {

// The VGA's register groups as the snapshot lists them.
enum class VgaUnit : uint8_t { crtc, sequencer, graphics, attribute, misc_output };

// One register written since the last snapshot, with the value it holds now.
struct RegisterWrite {
    VgaUnit unit = VgaUnit::crtc;
    uint8_t index = 0;
    uint8_t value = 0;
};

// The register's name as the panel shows it ("start high", "map mask").
std::string_view register_name(VgaUnit unit, uint8_t index);
// "CR", "SR", "GR", "AR" or "MISC".
std::string_view unit_prefix(VgaUnit unit);

struct VideoSnapshot {
    // The four planes: byte offset * 4 + plane, as the card keeps them (256 KiB).
    std::vector<uint8_t> cells;
    // Per byte offset, since the last snapshot: bits 0-3 the planes written,
    // bits 4-7 the planes a write left at zero (an erase, even if drawn over after).
    std::vector<uint8_t> writes;

    // How the CRT controller turns its address counter into a plane offset.
    uint8_t address_shift = 0;   // 0 byte mode, 1 word mode, 2 doubleword mode
    uint8_t word_wrap_bit = 13;  // word mode: the address bit that goes into bit 0
    int offset_units = 80;       // addresses from one row to the next
    int display_rows = 0;        // rows of the counter the display shows
    uint16_t start_address = 0;
    uint8_t pel_panning = 0;

    // The mode as the registers make it.
    int width = 0;   // pixels, as the scan-out makes them
    int height = 0;  // rows after line doubling
    double refresh_hz = 0;
    bool graphics = false;
    bool color_256 = false;
    bool chain4 = false;

    // The colours as the scan-out shows each entry (the pel mask applied), and
    // the entries whose three components were written since the last snapshot.
    std::array<std::array<uint8_t, 3>, 256> dac_rgb{};
    std::bitset<256> dac_written;

    std::vector<RegisterWrite> registers_written;  // in the order of VgaUnit, then by index

    // The plane offset that the counter value reaches.
    uint16_t cell_offset(uint32_t address) const {
        if (address_shift == 2) return static_cast<uint16_t>(address << 2);
        if (address_shift == 0) return static_cast<uint16_t>(address);
        return static_cast<uint16_t>(address << 1 | ((address >> word_wrap_bit) & 1));
    }
    // Counter values before the offsets repeat: every byte of every plane is reached once below this.
    uint32_t distinct_addresses() const { return 0x10000u >> address_shift; }
};

struct TimeSnapshot {
    uint32_t pit0_period = 65536;  // input clocks
    uint8_t pit0_mode = 3;
    double pit0_hz = 0;
    std::array<uint64_t, 16> interrupts{};  // delivered on each IRQ line since power-on
    int64_t raster_wait_ps = 0;             // spent polling input status 1 since power-on
};

struct SoundBlasterSnapshot {
    bool fitted = false;
    bool playing = false;       // a DMA transfer is running
    AudioFormat format;         // what the card makes of the buffer's bytes
    bool sign_flipped = false;  // the buffer's samples are signed where format says unsigned or the reverse
    uint32_t block_bytes = 0;   // between two interrupts
    bool auto_initialise = false;
    std::vector<uint8_t> buffer;  // the DMA channel's whole buffer, as it is in memory
    uint32_t play_position = 0;   // the next byte the card plays, from the buffer's start
};

struct UltrasoundVoiceSnapshot {
    bool running = false;
    double level = 0;    // the volume as a share of full scale
    double rate_hz = 0;  // samples a second the voice steps through
    uint8_t pan = 7;     // 0 left to 15 right
};

struct UltrasoundSnapshot {
    bool fitted = false;
    bool sounding = false;
    int active_voices = 0;
    double output_hz = 0;
    std::array<UltrasoundVoiceSnapshot, 32> voices{};
};

// What the emulated PC looks like at one moment, for a view of its insides:
// taken by the host face (Pc::snapshot), read-only, a copy that holds no
// reference into the PC. The "since the last snapshot" parts are gathered only
// while the face watches (Pc::watch).
struct Snapshot {
    int64_t time_ps = 0;
    uint64_t refreshes = 0;  // retraces since power-on
    VideoSnapshot video;
    TimeSnapshot time;
    SoundBlasterSnapshot sound_blaster;
    UltrasoundSnapshot ultrasound;
};

}  // namespace pc
