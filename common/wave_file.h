#pragma once

#include <cstdint>
#include <vector>

namespace common {

// A RIFF WAVE of PCM data with the canonical 44-byte header: the "fmt "
// chunk of 16 bytes, then the "data" chunk.
std::vector<uint8_t> wave_file(uint32_t rate_hz, uint16_t channels, uint16_t bits_per_sample,
                               const std::vector<uint8_t>& data);

}  // namespace common
