#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

// How loud dsmf-play plays a song. By default it matches the loudness at
// which openmpt123 and xmp play a module (measured as EBU R 128 integrated
// loudness): the kit plays at half its music master, for headroom, and the
// frames are raised by `default_gain` afterwards, never past full scale: a
// render lowers the gain to its measured peak, live play rounds peaks off.
namespace korvax::playback_level {

constexpr uint8_t headroom_master = 128;  // the kit's music master under the default level
// The references play a 4-channel module 6 LU louder than the kit at master
// 255 and amplification 32; at master 128 that is 255 / 128 more again.
constexpr double default_gain = 2.0 * 255 / 128;

// The gain that takes the loudest sample to full scale at most.
double peak_limited_gain(double gain, int peak);

// A frame's sample times `gain`, rounded; above three quarters of full
// scale it bends smoothly towards full scale, which it never reaches.
int16_t soft_limited(int sample, double gain);

// Samples times `gain`, rounded and clamped, in place: as scale_wave does a file's.
void scale_samples(std::span<int16_t> samples, double gain);

// Multiplies the 16-bit data of a canonical 44-byte-header WAVE file in
// place (rounded, clamped). False with the reason when it could not.
bool scale_wave(const std::filesystem::path& path, double gain, std::string& error);

}  // namespace korvax::playback_level
