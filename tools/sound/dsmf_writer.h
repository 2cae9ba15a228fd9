#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Writes the intro's music module format: a RIFF file of form type "DSMF"
// whose SONG, INST and PATT chunks hold the song header, the instruments'
// SampleRecords with their data, and the packed pattern blocks, laid out as
// soundkit/records.h gives them.
namespace tools::dsmf {

struct Song {
    std::string name;  // up to 35 characters, in the bytes the kit does not read
    uint16_t channel_count = 4;
    uint8_t amplification = 32;
    uint8_t initial_speed = 6;
    uint8_t initial_tempo = 125;
    std::array<uint8_t, 16> channel_pan{};
    std::vector<uint8_t> order_list;  // at most 128 pattern numbers; its size is the order count
};

struct Instrument {
    std::string name;  // up to 12 characters, in the bytes the kit does not read
    uint16_t flags = 0;
    uint8_t volume = 64;
    uint32_t loop_start = 0;
    uint32_t loop_end = 0;
    uint16_t rate = 8363;
    uint16_t period = 0;
    std::vector<uint8_t> data;  // as the file holds it: coded as the flags say
};

struct Event {
    uint8_t channel = 0;
    uint8_t note = 0;        // 1-96, 0 for none
    uint8_t instrument = 0;  // 1-based, 0 for none
    std::optional<uint8_t> volume;
    std::optional<uint8_t> command;
    uint8_t parameter = 0;
};

struct Pattern {
    std::array<std::vector<Event>, 64> rows;
};

struct Module {
    Song song;
    std::vector<Instrument> instruments;
    std::vector<Pattern> patterns;
};

struct Chunk {
    std::string id;  // four characters
    std::vector<uint8_t> data;
};

std::vector<uint8_t> song_data(const Song& song);                    // 192 bytes
std::vector<uint8_t> instrument_data(const Instrument& instrument);  // the 64-byte record, then the data
std::vector<uint8_t> pattern_data(const Pattern& pattern);           // the block, its length word first
// A RIFF file of the given form type holding the chunks in order.
std::vector<uint8_t> riff_file(std::string_view form, const std::vector<Chunk>& chunks);
// SONG, then every INST, then every PATT.
std::vector<uint8_t> module_file(const Module& module);

// Each byte replaced by its difference from the one before (the first from 0).
std::vector<uint8_t> delta_encode(const std::vector<uint8_t>& bytes);

}  // namespace tools::dsmf
