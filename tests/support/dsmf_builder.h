#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "soundkit/effects.h"

// Tiny modules for the player's tests: written as DSMF bytes, and placed
// into a machine's far memory as the records the kit plays from.
namespace test {

struct Instrument {
    std::vector<int8_t> data;  // signed
    uint8_t volume = 64;
    uint16_t rate_hz = 8363;
    bool looped = false;
    uint32_t loop_start = 0;
    uint32_t loop_end = 0;
    uint16_t period = 0;
};

struct Cell {
    int row = 0;
    int channel = 0;
    uint8_t note = 0;        // 0: none
    uint8_t instrument = 0;  // 0: none
    int volume = -1;         // -1: none
    std::optional<soundkit::Effect> command = std::nullopt;
    uint8_t parameter = 0;
};

struct Module {
    int channels = 4;
    uint8_t speed = 6;
    uint8_t tempo = 125;
    uint8_t amplification = 32;
    std::vector<uint8_t> pans = std::vector<uint8_t>(16, 128);
    std::vector<uint8_t> orders = {0};
    std::vector<Instrument> instruments;
    std::vector<std::vector<Cell>> patterns = {{}};

    std::vector<uint8_t> dsmf() const;
};

// A square wave of `length` bytes, period `cycle` bytes, at amplitude +-`level`.
std::vector<int8_t> square_wave(size_t length, size_t cycle, int8_t level = 100);

// Two rows at speed 6 and tempo 125 on two channels, a note on each: 12 ticks
// of 882 frames at 44100 Hz, then round again.
Module two_looping_rows();

// The module's records in far memory, the way the loader leaves them: the
// chunks walked by their lengths, blocks from the far heap, sample data signed.
pc::FarPtr place_module(pc::Machine& m, std::span<const uint8_t> dsmf);

}  // namespace test
