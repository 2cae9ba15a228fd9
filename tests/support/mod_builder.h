#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "soundkit/effects.h"

// Tiny ProTracker (M.K.) modules for the tests: what mod2dsmf reads and a
// reference player plays.
namespace test {

struct ModSample {
    std::vector<int8_t> data;
    int finetune = 0;  // -8 to 7
    uint8_t volume = 64;
    uint32_t loop_start = 0;   // bytes, even
    uint32_t loop_length = 0;  // bytes, even; 0 or 2: no loop
};

struct ModCell {
    int row = 0;
    int channel = 0;
    std::string note;  // "C-2" (ProTracker's octaves 1-3), empty for none
    uint8_t sample = 0;
    soundkit::Effect command = soundkit::Effect::arpeggio;
    uint8_t parameter = 0;
};

struct Mod {
    int channels = 4;  // M.K. for 4, else xCHN or xxCH
    std::vector<ModSample> samples;
    std::vector<std::vector<ModCell>> patterns = {{}};
    std::vector<uint8_t> orders = {0};

    std::vector<uint8_t> bytes() const;
};

// ProTracker's periods at finetune 0, C-1 to B-3.
extern const std::array<uint16_t, 36> protracker_periods;

// ProTracker's tables of every finetune, -8 (index 0) to 7 (index 15), C-1 to B-3.
extern const std::array<std::array<uint16_t, 36>, 16> protracker_finetune_periods;

// ProTracker's period of a note name at finetune 0, 0 for an empty name.
uint16_t protracker_period(const std::string& note);

}  // namespace test
