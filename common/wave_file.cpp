/*
 * Builds a complete WAVE file in memory, header and data together, by appending each field in file
 * order. The two helpers fix the byte order: append32 is two append16 calls, low half first, so
 * the result is little-endian on every host.
 */
#include "common/wave_file.h"

#include <string_view>

namespace common {

namespace {
void append16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void append32(std::vector<uint8_t>& out, uint32_t value) {
    append16(out, static_cast<uint16_t>(value));
    append16(out, static_cast<uint16_t>(value >> 16));
}
}  // namespace

std::vector<uint8_t> wave_file(uint32_t rate_hz, uint16_t channels, uint16_t bits_per_sample,
                               const std::vector<uint8_t>& data) {
    // Bytes in one frame across all channels: 2 channels of 16 bits give 4.
    const auto block_align = static_cast<uint16_t>(channels * bits_per_sample / 8);
    std::vector<uint8_t> out{'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own 8-byte chunk header: 44 - 8 = 36, plus the data.
    append32(out, static_cast<uint32_t>(36 + data.size()));
    for (char c : std::string_view("WAVEfmt ")) out.push_back(static_cast<uint8_t>(c));
    append32(out, 16);
    append16(out, 1);  // PCM
    append16(out, channels);
    append32(out, rate_hz);
    // Bytes per second: 44100 Hz with 4-byte frames gives 176400.
    append32(out, rate_hz * block_align);
    append16(out, block_align);
    append16(out, bits_per_sample);
    for (char c : std::string_view("data")) out.push_back(static_cast<uint8_t>(c));
    append32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

}  // namespace common
