#include "support/dsmf_builder.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

#include "soundkit/records.h"

namespace test {

namespace {
void put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get32(std::span<const uint8_t> in, size_t at) {
    return in[at] | in[at + 1] << 8 | in[at + 2] << 16 | static_cast<uint32_t>(in[at + 3]) << 24;
}
void chunk(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& data) {
    const size_t at = out.size();
    out.resize(at + 8);
    std::memcpy(out.data() + at, id, 4);
    put32(out, at + 4, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}
}  // namespace

std::vector<uint8_t> Module::song_chunk() const {
    namespace sh = soundkit::song_header;
    std::vector<uint8_t> song(sh::size_bytes, 0);
    put16(song, sh::order_count, static_cast<uint16_t>(orders.size()));
    put16(song, sh::channel_count, static_cast<uint16_t>(channels));
    song[sh::amplification] = amplification;
    song[sh::initial_speed] = speed;
    song[sh::initial_tempo] = tempo;
    for (size_t i = 0; i < 16 && i < pans.size(); ++i) song[sh::channel_pan + i] = pans[i];
    for (size_t i = 0; i < orders.size() && i < 128; ++i) song[sh::order_list + i] = orders[i];
    return song;
}

std::vector<uint8_t> Module::pattern_block(const std::vector<Cell>& cells) const {
    namespace pb = soundkit::pattern_block;
    std::vector<uint8_t> block(2, 0);
    for (int r = 0; r < pb::rows; ++r) {
        for (const Cell& c : cells) {
            if (c.row != r) continue;
            uint8_t flags = static_cast<uint8_t>(c.channel & 15);
            if (c.note) flags |= pb::event_note;
            if (c.instrument) flags |= pb::event_instrument;
            if (c.volume >= 0) flags |= pb::event_volume;
            if (c.command >= 0) flags |= pb::event_command;
            block.push_back(flags);
            if (c.note) block.push_back(c.note);
            if (c.instrument) block.push_back(c.instrument);
            if (c.volume >= 0) block.push_back(static_cast<uint8_t>(c.volume));
            if (c.command >= 0) {
                block.push_back(static_cast<uint8_t>(c.command));
                block.push_back(c.parameter);
            }
        }
        block.push_back(0);
    }
    put16(block, 0, static_cast<uint16_t>(block.size()));
    return block;
}

std::vector<uint8_t> Module::dsmf() const {
    namespace sr = soundkit::sample_record;
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'D', 'S', 'M', 'F'};
    chunk(out, "SONG", song_chunk());
    for (const Instrument& in : instruments) {
        std::vector<uint8_t> record(sr::size_bytes, 0);
        put16(record, sr::flags, static_cast<uint16_t>(sr::flag_signed | (in.looped ? sr::flag_looped : 0)));
        record[sr::volume] = in.volume;
        put32(record, sr::length, static_cast<uint32_t>(in.data.size()));
        put32(record, sr::loop_start, in.loop_start);
        put32(record, sr::loop_end, in.loop_end);
        put16(record, sr::rate, in.rate_hz);
        put16(record, sr::period, in.period);
        for (int8_t v : in.data) record.push_back(static_cast<uint8_t>(v));
        chunk(out, "INST", record);
    }
    for (const auto& cells : patterns) chunk(out, "PATT", pattern_block(cells));
    put32(out, 4, static_cast<uint32_t>(out.size() - 8));
    return out;
}

std::vector<int8_t> square_wave(size_t length, size_t cycle, int8_t level) {
    std::vector<int8_t> data(length);
    for (size_t i = 0; i < length; ++i) data[i] = (i % cycle) < cycle / 2 ? level : static_cast<int8_t>(-level);
    return data;
}

pc::FarPtr place_module(pc::Machine& m, std::span<const uint8_t> dsmf) {
    namespace mr = soundkit::module_record;
    namespace sr = soundkit::sample_record;
    pc::Memory& memory = m.memory();
    const pc::FarPtr module = m.far_heap().allocate(mr::size_bytes);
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
            memory.write_far(record + sr::sample_data, block);
            memory.write_far(module + mr::instrument_slots + 4 * instruments++, record);
        } else if (id == "PATT") {
            const uint16_t size = static_cast<uint16_t>(data[0] | data[1] << 8);
            const pc::FarPtr block = m.far_heap().allocate(size);
            memory.write_block(block, data.first(size));
            memory.write_far(module + mr::pattern_slots + 4 * patterns++, block);
        }
        at += 8 + length;
    }
    return module;
}

}  // namespace test
