#pragma once

#include <array>
#include <cstdint>

namespace korvax {

// 256 entries of red, green, blue, each 0-63 as the DAC takes them.
using Palette = std::array<uint8_t, 768>;

}  // namespace korvax
