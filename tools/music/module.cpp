#include <stdexcept>

#include "soundkit/records.h"
#include "tools/music/instruments.h"
#include "tools/music/music.h"
#include "tools/music/parts.h"
#include "tools/music/song.h"

namespace tools::music {

namespace {
constexpr uint32_t far_memory_budget_bytes = 256 * 1024;  // leaves both pictures room to load decoded

uint32_t far_block_bytes(uint32_t size_bytes) { return 16 + (size_bytes + 15) / 16 * 16; }

dsmf::Song song_header() {
    dsmf::Song song;
    song.name = "Korvax - Veltrane 1995";
    song.channel_count = channels;
    // The mixer's gain: full at the program's music volume of 64, with room
    // for the space-bar effect, which plays at the effects' full volume.
    song.amplification = 200;
    song.initial_speed = 6;
    song.initial_tempo = 120;
    // Balance 0 is left, 128 the middle, 255 right. The shared channel stays
    // in the middle: the effect that borrows its voice keeps its balance.
    song.channel_pan[ch::kick] = 128;
    song.channel_pan[ch::snare] = 128;
    song.channel_pan[ch::clap] = 112;
    song.channel_pan[ch::hats] = 160;
    song.channel_pan[ch::toms] = 128;
    song.channel_pan[ch::bass] = 128;
    song.channel_pan[ch::sub] = 128;
    song.channel_pan[ch::pad1] = 64;
    song.channel_pan[ch::pad2] = 128;
    song.channel_pan[ch::pad3] = 192;
    song.channel_pan[ch::lead] = 128;
    song.channel_pan[ch::echo] = 72;
    song.channel_pan[ch::arp] = 80;
    song.channel_pan[ch::bell] = 176;
    song.channel_pan[ch::fx] = 128;
    song.channel_pan[ch::shared] = 128;
    for (int i = 0; i < pattern_count; ++i) song.order_list.push_back(static_cast<uint8_t>(i));
    return song;
}
}  // namespace

uint32_t module_far_bytes(const dsmf::Module& module) {
    uint32_t total = far_block_bytes(soundkit::module_record::size_bytes);
    for (const dsmf::Instrument& i : module.instruments) {
        total += far_block_bytes(soundkit::sample_record::size_bytes);
        total += far_block_bytes(static_cast<uint32_t>(i.data.size()));
    }
    for (const dsmf::Pattern& p : module.patterns) {
        total += far_block_bytes(static_cast<uint32_t>(dsmf::pattern_data(p).size()));
    }
    return total;
}

dsmf::Module module() {
    dsmf::Module m;
    m.song = song_header();
    m.instruments = all_instruments();
    m.patterns = arrange().patterns();
    if (m.instruments.size() > soundkit::module_record::instrument_slot_count ||
        m.patterns.size() > soundkit::module_record::pattern_slot_count) {
        throw std::length_error("more instruments or patterns than a module holds");
    }
    if (module_far_bytes(m) > far_memory_budget_bytes) throw std::length_error("the module takes too much far memory");
    return m;
}

std::vector<uint8_t> module_bytes() { return dsmf::module_file(module()); }

}  // namespace tools::music
