#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// How loud dsmf-play plays a song. By default it matches the loudness at
// which openmpt123 and xmp play a module (measured as EBU R 128 integrated
// loudness): the kit plays at half its music master, for headroom, and the
// frames are raised by `default_gain`, never past full scale: a render
// lowers the gain to its measured peak, live play rounds peaks off.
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

// The size of the loudest sample.
int peak_of(std::span<const int16_t> samples);

// Samples times `gain` in the steps of 1/4096 that every raise takes, rounded and clamped, in place.
void scale_samples(std::span<int16_t> samples, double gain);

// A render raised to the default level as it is written, in one pass where
// the song allows it. While no sample so far would clip at the default gain
// the blocks are written raised; from the first that would, as they come.
// Once the song's peak is known, settle() brings what was written to the gain
// that peak allows: a song that never comes near clipping is never gone over
// again, and every song ends as if raised by that gain from the start.
class Raise {
public:
    Raise();
    // With the song's peak known beforehand: every block raised to its final level as it comes.
    explicit Raise(int known_peak);

    // The next block as it is to be written: valid until the next call.
    std::span<const int16_t> next(std::span<const int16_t> samples);

    int peak() const { return peak_; }
    // The gain the song is raised by, once every block has been through next().
    double gain() const;
    // The written samples that settle() changes: [from, to) from the song's first sample.
    uint64_t unsettled_from() const;
    uint64_t unsettled_to() const;
    // Samples as written, the first of them sample `first` of the song, brought to the final level in place.
    void settle(std::span<int16_t> written, uint64_t first);

private:
    int32_t final_step() const;

    int peak_ = 0;
    bool known_ = false;
    bool raising_ = true;           // blocks are still written at the default gain
    uint64_t raised_samples_ = 0;   // the song's first samples, written at the default gain
    uint64_t samples_ = 0;          // every sample written
    std::vector<int16_t> raised_;   // the block last raised
    std::vector<int16_t> settled_;  // a raised sample's final value, by its written value
};

// Settles the 16-bit data of a canonical 44-byte-header WAVE file in place:
// only the part of it that settling changes is read and written. False with
// the reason when it could not.
bool settle_wave(const std::filesystem::path& path, Raise& raise, std::string& error);

}  // namespace korvax::playback_level
