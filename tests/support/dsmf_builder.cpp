/*
 * Writes small modules as DSMF bytes and lays such bytes out as linked records in a machine's far
 * memory. Module::dsmf() turns instruments and cells into the writer's types and leaves the
 * encoding to it; place_module() takes bytes of that form, walks their chunks and joins the blocks
 * by far pointers in the module record. two_looping_rows() supplies a ready module whose sample
 * comes from square_wave().
 */
#include "support/dsmf_builder.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

#include "soundkit/records.h"
#include "tools/sound/dsmf_writer.h"

namespace test {

namespace {
// Little-endian. The top byte is widened to unsigned first, since 0x80 or more shifted by 24 would
// not fit an int. The caller makes sure that four bytes remain.
uint32_t get32(std::span<const uint8_t> in, size_t at) {
    return in[at] | in[at + 1] << 8 | in[at + 2] << 16 | static_cast<uint32_t>(in[at + 3]) << 24;
}
}  // namespace

std::vector<uint8_t> Module::dsmf() const {
    namespace sr = soundkit::sample_record;
    tools::dsmf::Module module;
    module.song.channel_count = static_cast<uint16_t>(channels);
    module.song.amplification = amplification;
    module.song.initial_speed = speed;
    module.song.initial_tempo = tempo;
    // At most 16 pans are copied; a shorter list leaves the other channels at the writer's
    // defaults.
    std::copy_n(pans.begin(), std::min<size_t>(pans.size(), 16), module.song.channel_pan.begin());
    module.song.order_list = orders;
    for (const Instrument& in : instruments) {
        tools::dsmf::Instrument out;
        out.flags = static_cast<uint16_t>(sr::flag_signed | (in.looped ? sr::flag_looped : 0));
        out.volume = in.volume;
        out.loop_start = in.loop_start;
        out.loop_end = in.loop_end;
        out.rate = in.rate_hz;
        out.period = in.period;
        // The bytes keep their bit pattern, so -100 is stored as 156; flag_signed tells the reader
        // to take it back as -100.
        out.data.assign(in.data.begin(), in.data.end());
        module.instruments.push_back(out);
    }
    for (const auto& cells : patterns) {
        tools::dsmf::Pattern pattern;
        for (const Cell& c : cells) {
            tools::dsmf::Event e;
            e.channel = static_cast<uint8_t>(c.channel);
            e.note = c.note;
            e.instrument = c.instrument;
            // Only a negative volume means none, so 0 is still written as a real volume.
            if (c.volume >= 0) e.volume = static_cast<uint8_t>(c.volume);
            if (c.command) e.command = soundkit::effect_number(*c.command);
            e.parameter = c.parameter;
            pattern.rows[static_cast<size_t>(c.row)].push_back(e);
        }
        module.patterns.push_back(pattern);
    }
    return tools::dsmf::module_file(module);
}

std::vector<int8_t> square_wave(size_t length, size_t cycle, int8_t level) {
    std::vector<int8_t> data(length);
    // With cycle 16, bytes 0 to 7 are high and 8 to 15 low; an odd cycle gives the extra byte to
    // the low half. The cycle must not be 0.
    for (size_t i = 0; i < length; ++i) data[i] = (i % cycle) < cycle / 2 ? level : static_cast<int8_t>(-level);
    return data;
}

Module two_looping_rows() {
    Module module;
    module.channels = 2;
    // 64 bytes hold four whole cycles of 16, so the loop joins without a break in the wave.
    module.instruments = {{.data = square_wave(64, 16), .volume = 40, .looped = true, .loop_start = 0, .loop_end = 64}};
    module.patterns = {{{.note = 49, .instrument = 1},
                        {.row = 1, .channel = 1, .note = 61, .instrument = 1},
                        {.row = 1, .command = soundkit::Effect::position_jump, .parameter = 0}}};
    return module;
}

pc::FarPtr place_module(pc::Machine& m, std::span<const uint8_t> dsmf) {
    namespace mr = soundkit::module_record;
    namespace sr = soundkit::sample_record;
    pc::Memory& memory = m.memory();
    const pc::FarPtr module = m.far_heap().allocate(mr::size_bytes);
    // Cleared before any chunk is read, so slots that no chunk fills stay zero.
    memory.fill(module, 0, mr::size_bytes);
    int instruments = 0;
    int patterns = 0;
    size_t at = 12;
    while (at + 8 <= dsmf.size()) {
        const std::string id(reinterpret_cast<const char*>(dsmf.data() + at), 4);
        const uint32_t length = get32(dsmf, at + 4);
        const auto data = dsmf.subspan(at + 8, std::min<size_t>(length, dsmf.size() - at - 8));
        if (id == "SONG") {
            memory.write_block(module, data.first(std::min<size_t>(data.size(), 192)));
        } else if (id == "INST") {
            const pc::FarPtr record = m.far_heap().allocate(sr::size_bytes);
            memory.write_block(record, data.first(sr::size_bytes));
            const uint32_t samples = get32(data, sr::length);
            pc::FarPtr block;
            if (samples != 0) {
                block = m.far_heap().allocate(samples);
                if (block.is_null()) throw std::runtime_error("no far memory for a test sample");
                memory.write_block(block, data.subspan(sr::size_bytes, samples));
            }
            // Written after the record's bytes, which would otherwise overwrite the pointer.
            memory.write_far(record + sr::sample_data, block);
            // Slots are four bytes each and fill in chunk order: the third instrument goes to
            // offset 8.
            memory.write_far(module + mr::instrument_slots + 4 * instruments++, record);
        } else if (id == "PATT") {
            // The size counts its own two bytes, as the copy starts at them.
            const uint16_t size = static_cast<uint16_t>(data[0] | data[1] << 8);
            const pc::FarPtr block = m.far_heap().allocate(size);
            memory.write_block(block, data.first(size));
            memory.write_far(module + mr::pattern_slots + 4 * patterns++, block);
        }
        // Steps by the stated length, not the clamped one, so a chunk cut short ends the walk.
        at += 8 + length;
    }
    return module;
}

}  // namespace test
