/*
 * Serialises a music module into bytes in memory. Each record is built in a zero-filled buffer and
 * its fields are stored at the offsets that soundkit/records.h names, so whatever is not written
 * stays zero. Patterns are the exception, growing event by event behind a header that is filled in
 * last. The finished records become chunks, and these are joined behind one RIFF header.
 */
#include "tools/sound/dsmf_writer.h"

#include <algorithm>
#include <stdexcept>

#include "soundkit/records.h"

namespace tools::dsmf {

namespace {
using namespace soundkit;

// Low byte first, so 0x1234 is stored as 34 12. The two bytes must already exist in `out`, since
// nothing here grows the vector.
void put16(std::vector<uint8_t>& out, size_t at, uint16_t value) {
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

void put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    put16(out, at, static_cast<uint16_t>(value));
    put16(out, at + 2, static_cast<uint16_t>(value >> 16));
}

void append32(std::vector<uint8_t>& out, uint32_t value) {
    out.resize(out.size() + 4);
    put32(out, out.size() - 4, value);
}

void append_text(std::vector<uint8_t>& out, std::string_view text) {
    for (char c : text) out.push_back(static_cast<uint8_t>(c));
}

// Writes at the start of the record and cuts the text at `room` bytes, so a long name cannot run
// into the fields behind it. A shorter one is followed by the zeros already there.
void put_text(std::vector<uint8_t>& out, std::string_view text, size_t room) {
    std::copy_n(text.begin(), std::min(text.size(), room), out.begin());
}
}  // namespace

std::vector<uint8_t> song_data(const Song& song) {
    // Checked before anything is copied: the order list has a fixed room in the header, and a
    // longer one would be written past it.
    if (song.order_list.size() > song_header::order_list_size) throw std::invalid_argument("more than 128 orders");
    std::vector<uint8_t> out(song_header::size_bytes, 0);
    put_text(out, song.name, 35);
    put16(out, song_header::order_count, static_cast<uint16_t>(song.order_list.size()));
    put16(out, song_header::channel_count, song.channel_count);
    out[song_header::amplification] = song.amplification;
    out[song_header::initial_speed] = song.initial_speed;
    out[song_header::initial_tempo] = song.initial_tempo;
    std::copy(song.channel_pan.begin(), song.channel_pan.end(), out.begin() + song_header::channel_pan);
    std::copy(song.order_list.begin(), song.order_list.end(), out.begin() + song_header::order_list);
    return out;
}

std::vector<uint8_t> instrument_data(const Instrument& instrument) {
    // Sized for record and samples at once: growing it by insert() draws a false bounds warning from GCC 12 at -O3.
    std::vector<uint8_t> out(sample_record::size_bytes + instrument.data.size(), 0);
    put_text(out, instrument.name, 12);
    put16(out, sample_record::flags, instrument.flags);
    out[sample_record::volume] = instrument.volume;
    put32(out, sample_record::length, static_cast<uint32_t>(instrument.data.size()));
    put32(out, sample_record::loop_start, instrument.loop_start);
    put32(out, sample_record::loop_end, instrument.loop_end);
    put16(out, sample_record::rate, instrument.rate);
    put16(out, sample_record::period, instrument.period);
    std::copy(instrument.data.begin(), instrument.data.end(), out.begin() + sample_record::size_bytes);
    return out;
}

// Packs the rows one after another, each closed by a zero byte. An event with channel 3, note 49,
// instrument 1 and command 0 with parameter 0x37 takes five bytes: the flag byte, 49, 1, 0 and
// 0x37.
std::vector<uint8_t> pattern_data(const Pattern& pattern) {
    std::vector<uint8_t> out(pattern_block::first_row, 0);
    for (const std::vector<Event>& row : pattern.rows) {
        for (const Event& e : row) {
            // The mask keeps a channel number that is too large from setting the bits that
            // announce the fields.
            uint8_t flag = e.channel & pattern_block::event_channel_mask;
            if (e.note != 0) flag |= pattern_block::event_note;
            if (e.instrument != 0) flag |= pattern_block::event_instrument;
            if (e.volume) flag |= pattern_block::event_volume;
            // Presence is tested and not the value, because command 0 and volume 0 both have a
            // meaning of their own.
            if (e.command) flag |= pattern_block::event_command;
            if ((flag & ~pattern_block::event_channel_mask) == 0) continue;  // says nothing, and would end the row
            out.push_back(flag);
            if (e.note != 0) out.push_back(e.note);
            if (e.instrument != 0) out.push_back(e.instrument);
            if (e.volume) out.push_back(*e.volume);
            if (e.command) {
                out.push_back(*e.command);
                out.push_back(e.parameter);
            }
        }
        out.push_back(0);
    }
    // The length is stored in 16 bits and counts the whole block, header included, so a larger
    // block could not be described.
    if (out.size() > 0xFFFF) throw std::invalid_argument("pattern block longer than 65535 bytes");
    put16(out, pattern_block::length, static_cast<uint16_t>(out.size()));
    return out;
}

std::vector<uint8_t> riff_file(std::string_view form, const std::vector<Chunk>& chunks) {
    std::vector<uint8_t> out;
    // 12 bytes for "RIFF", the size and the form type, then 8 for the id and size of each chunk.
    size_t size_bytes = 12;
    for (const Chunk& chunk : chunks) size_bytes += 8 + chunk.data.size();
    out.reserve(size_bytes);
    append_text(out, "RIFF");
    append32(out, 0);  // the size, once it is known
    append_text(out, form);
    for (const Chunk& chunk : chunks) {
        append_text(out, chunk.id);
        append32(out, static_cast<uint32_t>(chunk.data.size()));
        out.insert(out.end(), chunk.data.begin(), chunk.data.end());
    }
    // The size leaves out the "RIFF" id and the size field itself: a single chunk of 192 bytes
    // makes a file of 212 and a stored size of 204.
    put32(out, 4, static_cast<uint32_t>(out.size() - 8));
    return out;
}

std::vector<uint8_t> module_file(const Module& module) {
    std::vector<Chunk> chunks{{"SONG", song_data(module.song)}};
    // No chunk carries a number of its own, so the order of these vectors has to be kept.
    for (const Instrument& instrument : module.instruments) chunks.push_back({"INST", instrument_data(instrument)});
    for (const Pattern& pattern : module.patterns) chunks.push_back({"PATT", pattern_data(pattern)});
    return riff_file("DSMF", chunks);
}

// Differences wrap modulo 256, so a running 8-bit sum restores the input exactly: 10, 12, 9
// becomes 10, 2, 0xFD.
std::vector<uint8_t> delta_encode(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out(bytes.size());
    uint8_t previous = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        out[i] = static_cast<uint8_t>(bytes[i] - previous);
        previous = bytes[i];
    }
    return out;
}

}  // namespace tools::dsmf
