#pragma once

#include <cstdint>
#include <vector>

// The interim music and sound effect: a short 16-channel DSMF module with
// synthesised instruments and four patterns that use notes and most of the
// effect commands, and a short 8-bit WAVE. Integer synthesis only, so the
// bytes are the same on every build.
namespace tools::interim {

std::vector<uint8_t> module_bytes();  // KORVAX.003
std::vector<uint8_t> effect_bytes();  // KORVAX.005

}  // namespace tools::interim
