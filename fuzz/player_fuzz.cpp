// The module player fed raw pattern bytes: the input gives the channel
// count, speed, tempo and order list of a module whose patterns are the rest
// of the input, as they stand in far memory; the player must keep to its
// records, its tables and its sixteen voices however the bytes run.
#include <algorithm>
#include <array>

#include "fuzz/fuzz_board.h"
#include "soundkit/player.h"
#include "soundkit/records.h"
#include "soundkit/voices.h"

namespace {
namespace mr = soundkit::module_record;
namespace sh = soundkit::song_header;
namespace sr = soundkit::sample_record;

constexpr int ticks_per_input = 256;  // 42 rows at speed 6, more at a faster one
constexpr uint32_t largest_block_bytes = 0xFFF0;

// A sink that holds the player to what a voice can take.
class CheckedVoices final : public soundkit::VoiceSink {
public:
    void start(int voice, soundkit::VoiceGroup, const soundkit::SampleSpan&, const soundkit::SampleSpan&) override {
        check_voice(voice);
    }
    void set_loop(int voice, const soundkit::SampleSpan&) override { check_voice(voice); }
    void set_period(int voice, int32_t period, uint32_t) override {
        check_voice(voice);
        fuzz::check(period >= 0, "a negative period");
    }
    void set_volume(int voice, int volume) override {
        check_voice(voice);
        fuzz::check(volume >= 0 && volume <= 64, "a volume outside 0-64");
    }
    void set_balance(int voice, uint8_t) override { check_voice(voice); }
    void stop(int voice) override { check_voice(voice); }

private:
    static void check_voice(int voice) {
        fuzz::check(voice >= 0 && voice < soundkit::voice_count, "a voice outside the sixteen");
    }
};

struct Song {
    pc::FarPtr record;
    pc::FarPtr block;
};

// The records that stay from input to input: three instruments and one pattern block.
Song place_song(pc::Machine& m) {
    pc::Memory& memory = m.memory();
    Song song{m.far_heap().allocate(mr::size_bytes), m.far_heap().allocate(largest_block_bytes)};
    memory.fill(song.record, 0, mr::size_bytes);
    const std::array<uint32_t, 3> lengths = {64, 4000, 1};
    for (size_t i = 0; i < lengths.size(); ++i) {
        const pc::FarPtr sample = m.far_heap().allocate(sr::size_bytes);
        const pc::FarPtr data = m.far_heap().allocate(lengths[i]);
        memory.fill(sample, 0, sr::size_bytes);
        memory.fill(data, static_cast<uint8_t>(0x40 * i), lengths[i]);
        memory.write16(sample + sr::flags, i == 0 ? sr::flag_looped : 0);
        memory.write8(sample + sr::volume, static_cast<uint8_t>(64 - 20 * i));
        memory.write32(sample + sr::length, lengths[i]);
        memory.write32(sample + sr::loop_end, i == 0 ? lengths[i] : 0);
        memory.write_far(sample + sr::sample_data, data);
        memory.write16(sample + sr::rate, static_cast<uint16_t>(8363 + 5000 * i));
        memory.write_far(song.record + mr::instrument_slots + 4 * static_cast<uint16_t>(i), sample);
    }
    return song;
}

// The input laid into the song: a header of four bytes and the order list, then the pattern bytes.
void lay_input(pc::Memory& memory, const Song& song, const uint8_t* data, size_t size) {
    auto take = [&](uint8_t fallback) -> uint8_t {
        if (size == 0) return fallback;
        --size;
        return *data++;
    };
    const pc::FarPtr header = song.record + mr::song_header;
    memory.write16(header + sh::channel_count, static_cast<uint16_t>(take(4) % 24));  // past 16 too
    memory.write8(header + sh::initial_speed, take(6));
    memory.write8(header + sh::initial_tempo, take(125));
    const uint8_t orders = take(1);
    memory.write16(header + sh::order_count, orders);
    for (int i = 0; i < sh::order_list_size; ++i) {
        memory.write8(header + sh::order_list + static_cast<uint16_t>(i), i < (orders & 0xFF) ? take(0) : 0);
    }
    const uint32_t length = static_cast<uint32_t>(std::min<size_t>(size + 2, largest_block_bytes));
    memory.write16(song.block, static_cast<uint16_t>(length));
    memory.write_block(song.block + 2, std::span<const uint8_t>(data, length - 2));
    // Every other slot holds the block; the rest are patterns that are not there.
    for (int p = 0; p < mr::pattern_slot_count; ++p) {
        memory.write_far(song.record + mr::pattern_slots + 4 * static_cast<uint16_t>(p),
                         p % 2 == 0 ? song.block : pc::FarPtr{});
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::Board board;
    static const Song song = place_song(board.machine());
    CheckedVoices voices;
    soundkit::Player player(board.machine().memory(), voices);
    lay_input(board.machine().memory(), song, data, size);
    if (!player.start(song.record)) return 0;
    for (int k = 0; k < ticks_per_input && player.playing(); ++k) player.tick();
    for (int i = 0; i < player.channel_count(); ++i) {
        fuzz::check(player.channel(i).voice_period >= 0, "a channel left at a negative period");
    }
    player.stop();
    return 0;
}
