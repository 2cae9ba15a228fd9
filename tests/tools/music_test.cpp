// The intro's music and space-bar effect: the files make-music writes, as
// the loaders read them and as the kit plays them.
#include "tools/music/music.h"

#include <fftw3.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sound/module_loader.h"
#include "sound/sample_loader.h"
#include "soundkit/records.h"
#include "support/loader_bench.h"
#include "tools/module_render.h"
#include "tools/music/instruments.h"

namespace {

using pc::FarPtr;
using Bytes = std::vector<uint8_t>;
namespace pb = soundkit::pattern_block;
constexpr int rate_hz = 44100;

std::string quoted(const std::filesystem::path& path) {
    std::string text = "'";
    text += path.string();
    text += '\'';
    return text;
}

int run(const std::string& arguments) {
    const int status = std::system((std::string("'") + MAKE_MUSIC_BINARY + "' " + arguments).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

uint64_t fnv1a(const Bytes& bytes) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (uint8_t b : bytes) hash = (hash ^ b) * 0x100000001b3u;
    return hash;
}

TEST(MakeMusic, WritesTheSameBytesOnEveryRun) {
    test::TempDir first;
    test::TempDir second_run;
    ASSERT_EQ(run(quoted(first.path())), 0);
    ASSERT_EQ(run(quoted(second_run.path())), 0);
    EXPECT_EQ(first.read("KORVAX.003"), second_run.read("KORVAX.003"));
    EXPECT_EQ(first.read("KORVAX.005"), second_run.read("KORVAX.005"));
    EXPECT_EQ(first.read("KORVAX.003"), tools::music::module_bytes());
    EXPECT_EQ(first.read("KORVAX.005"), tools::music::effect_bytes());
    EXPECT_EQ(run("--help >/dev/null"), 0);
    EXPECT_EQ(run("2>/dev/null"), 2);
    EXPECT_EQ(run(quoted(first.path() / "no/such/folder") + " 2>/dev/null"), 74);
}

// The samples are synthesised with plain arithmetic only, so both compilers
// (this test runs in the GCC and in the Clang build) make the same files.
// When the music is changed on purpose, these are its new hashes.
TEST(MakeMusic, EveryCompilerMakesTheSameFiles) {
    EXPECT_EQ(fnv1a(tools::music::module_bytes()), 0x7860ab98f00c242fu)
        << std::hex << fnv1a(tools::music::module_bytes());
    EXPECT_EQ(fnv1a(tools::music::effect_bytes()), 0x1d85d226cde242au)
        << std::hex << fnv1a(tools::music::effect_bytes());
}

struct PatternUse {
    std::set<soundkit::Effect> commands;
    std::set<soundkit::ExtendedEffect> extended_commands;
    std::set<int> channels;
    std::set<int> instruments;
};

// Walks a pattern block as the player will, checking that every row closes inside it.
void walk(const Bytes& block, PatternUse& use) {
    size_t at = pb::first_row;
    for (int row = 0; row < pb::rows; ++row) {
        for (;;) {
            ASSERT_LT(at, block.size()) << "row " << row;
            const uint8_t flag = block[at++];
            if (flag == 0) break;
            use.channels.insert(flag & pb::event_channel_mask);
            if (flag & pb::event_note) {
                EXPECT_GE(block[at], 1);
                EXPECT_LE(block[at], 96);
                ++at;
            }
            if (flag & pb::event_instrument) use.instruments.insert(block[at++]);
            if (flag & pb::event_volume) {
                EXPECT_LE(block[at], 64);
                ++at;
            }
            if (flag & pb::event_command) {
                const auto command = static_cast<soundkit::Effect>(block[at]);
                use.commands.insert(command);
                if (command == soundkit::Effect::extended) {
                    use.extended_commands.insert(soundkit::extended_effect(block[at + 1]));
                }
                at += 2;
            }
        }
    }
    EXPECT_EQ(at, block.size());
}

// Loaded for a Sound Blaster, whose kit plays from the program's copy of the samples.
TEST(Music, TheModuleFitsTheFormatAndLeavesRoomForThePictures) {
    test::LoaderBench b(test::KitState::host_memory);
    b.t.dir.write("KORVAX.003", tools::music::module_bytes());
    const FarPtr module = korvax::load_module(b.m, "KORVAX.003", 0);
    ASSERT_FALSE(module.is_null());
    pc::Memory& memory = b.m.memory();
    EXPECT_EQ(memory.read16(module + soundkit::song_header::channel_count), 16);
    EXPECT_EQ(memory.read8(module + soundkit::song_header::channel_pan + 15), soundkit::balance_centre);
    const uint32_t used = b.free_bytes - b.m.far_heap().free_bytes();
    EXPECT_LE(used, 256u * 1024);
    EXPECT_EQ(used, tools::music::module_far_bytes(tools::music::module()));

    const int orders = memory.read16(module + soundkit::song_header::order_count);
    EXPECT_LE(orders, 128);
    PatternUse use;
    for (int i = 0; i < soundkit::module_record::pattern_slot_count; ++i) {
        const FarPtr block = memory.read_far(module + soundkit::module_record::pattern_slots + 4 * i);
        if (!block.is_null()) walk(b.bytes_at(block, memory.read16(block)), use);
    }
    int instruments = 0;
    for (int i = 0; i < soundkit::module_record::instrument_slot_count; ++i) {
        const FarPtr record = memory.read_far(module + soundkit::module_record::instrument_slots + 4 * i);
        if (record.is_null()) continue;
        ++instruments;
        EXPECT_LT(memory.read32(record + soundkit::sample_record::length), 65536u);
    }
    EXPECT_EQ(b.card->taken.size(), static_cast<size_t>(instruments));
    EXPECT_EQ(use.instruments.size(), static_cast<size_t>(instruments));  // every one is played
    EXPECT_EQ(use.channels.size(), 16u);
    // Arpeggio, portamento, tone portamento, vibrato (alone and with a volume slide),
    // balance, sample offset, volume slide, fine volume slides, pattern loop, speed and tempo.
    using soundkit::Effect;
    using soundkit::ExtendedEffect;
    for (Effect command : {Effect::arpeggio, Effect::portamento_up, Effect::tone_portamento, Effect::vibrato,
                           Effect::vibrato_volume_slide, Effect::balance, Effect::sample_offset, Effect::volume_slide,
                           Effect::set_speed}) {
        EXPECT_TRUE(use.commands.count(command)) << "command " << int{soundkit::effect_number(command)};
    }
    for (ExtendedEffect command :
         {ExtendedEffect::fine_volume_up, ExtendedEffect::fine_volume_down, ExtendedEffect::pattern_loop}) {
        EXPECT_TRUE(use.extended_commands.count(command)) << "command E" << static_cast<int>(command);
    }
    korvax::free_module(b.m, module);
    b.expect_all_released();
}

// One pass through the order list at the program's music volume, as dsmf-play renders it.
struct Loop {
    korvax::module_render::Result result;
    std::set<int> orders;
};

Loop render_one_loop() {
    korvax::module_render::Options options;
    options.music_volume = 64;
    options.trace = true;
    Loop loop{korvax::module_render::render(tools::music::module_bytes(), options), {}};
    std::istringstream trace(loop.result.trace);
    for (std::string line; std::getline(trace, line);) loop.orders.insert(std::stoi(line));
    return loop;
}

// The longest run of 100 ms blocks whose peak stays under `threshold`.
double longest_quiet_seconds(const std::vector<int16_t>& stereo, int threshold) {
    constexpr size_t block = rate_hz / 10 * 2;
    int run_blocks = 0;
    int longest = 0;
    for (size_t at = 0; at + block <= stereo.size(); at += block) {
        int peak = 0;
        for (size_t i = at; i < at + block; ++i) peak = std::max(peak, std::abs(static_cast<int>(stereo[i])));
        run_blocks = peak < threshold ? run_blocks + 1 : 0;
        longest = std::max(longest, run_blocks);
    }
    return longest / 10.0;
}

TEST(Music, OneLoopPlaysEveryPatternWithoutClippingOrSilence) {
    const Loop loop = render_one_loop();
    ASSERT_TRUE(loop.result.ok) << loop.result.error;
    EXPECT_TRUE(loop.result.came_round);
    const std::set<int> all = [] {
        std::set<int> s;
        for (int i = 0; i < static_cast<int>(tools::music::module().song.order_list.size()); ++i) s.insert(i);
        return s;
    }();
    EXPECT_EQ(loop.orders, all);
    const double seconds = static_cast<double>(loop.result.audio.size()) / 2 / rate_hz;
    EXPECT_GT(seconds, 120);
    EXPECT_LT(seconds, 180);
    int peak = 0;
    for (int16_t s : loop.result.audio) peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_LT(peak, 32000);                                         // below full scale, with nothing clipped
    EXPECT_GT(peak, 16384);                                         // and no quieter than half of it: the mix is full
    EXPECT_LT(longest_quiet_seconds(loop.result.audio, 100), 1.0);  // -50 dBFS: nowhere silent for a second
}

// The frequency of the strongest partial within a semitone of `expected_hz`, in cents from it.
double cents_off(const std::vector<int16_t>& stereo, double expected_hz) {
    constexpr int size = 16384;
    constexpr size_t skip = 2000;  // past the attack
    std::vector<double> in(size);
    for (int i = 0; i < size; ++i) {
        const size_t at = 2 * (skip + static_cast<size_t>(i));
        const double window = 0.5 - 0.5 * std::cos(2 * M_PI * i / size);
        in[static_cast<size_t>(i)] = at < stereo.size() ? stereo[at] * window : 0;
    }
    fftw_complex* out = fftw_alloc_complex(size / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(size, in.data(), out, FFTW_ESTIMATE);
    fftw_execute(plan);
    const auto magnitude = [&](int k) { return std::hypot(out[k][0], out[k][1]); };
    const double bin_hz = static_cast<double>(rate_hz) / size;
    int best = static_cast<int>(expected_hz * 0.944 / bin_hz);
    for (int k = best; k <= static_cast<int>(expected_hz * 1.06 / bin_hz); ++k) {
        if (magnitude(k) > magnitude(best)) best = k;
    }
    const double a = magnitude(best - 1), b = magnitude(best), c = magnitude(best + 1);
    const double hz = (best + 0.5 * (a - c) / (a - 2 * b + c)) * bin_hz;
    fftw_destroy_plan(plan);
    fftw_free(out);
    return 1200 * std::log2(hz / expected_hz);
}

// One note of one instrument, through the loader and the kit.
std::vector<int16_t> one_note(uint8_t instrument, int note) {
    tools::dsmf::Module m;
    m.song.channel_count = 1;
    m.song.channel_pan[0] = soundkit::balance_centre;
    m.song.order_list = {0};
    static const std::vector<tools::dsmf::Instrument> instruments = tools::music::all_instruments();
    m.instruments = instruments;
    tools::dsmf::Pattern p;
    tools::dsmf::Event start;
    start.note = tools::music::written(instrument, note);
    start.instrument = instrument;
    tools::dsmf::Event end;
    end.command = soundkit::effect_number(
        soundkit::Effect::pattern_break);  // a pattern break after half a pattern: then the song comes round
    p.rows[0].push_back(start);
    p.rows[32].push_back(end);
    m.patterns = {p};
    return korvax::module_render::render(tools::dsmf::module_file(m), {}).audio;
}

// Each instrument sounds the note the score means, whatever octave its
// notes are written in; the kit's period table (ProTracker's) and its whole
// periods leave up to about ten cents.
TEST(Music, EveryPitchedInstrumentPlaysInTune) {
    namespace inst = tools::music::inst;
    const struct {
        uint8_t instrument;
        std::vector<int> notes;
    } cases[] = {
        {inst::bass, {17, 22, 29, 34}}, {inst::sub_bass, {18, 22, 27}}, {inst::lead, {58, 65, 70, 77}},
        {inst::chip, {56, 61, 68}},     {inst::choir, {44, 49, 56}},    {inst::bell, {61, 70, 80}},
        {inst::pluck, {56, 61, 68}},    {inst::stab, {53, 58, 60}},
    };
    for (const auto& c : cases) {
        for (int n : c.notes) {
            EXPECT_LT(std::abs(cents_off(one_note(c.instrument, n), tools::music::tuning::note_hz(n))), 15.0)
                << "instrument " << int{c.instrument} << " note " << n;
        }
    }
}

TEST(Music, TheEffectIsAShortUnsignedWaveAtItsRate) {
    const Bytes file = tools::music::effect_bytes();
    ASSERT_GT(file.size(), 44u);
    const uint32_t length = file[40] | file[41] << 8 | file[42] << 16 | static_cast<uint32_t>(file[43]) << 24;
    EXPECT_EQ(file.size(), 44 + length);
    EXPECT_EQ(file[44], 0x80);  // it starts, and ends, at the unsigned middle
    EXPECT_EQ(file.back(), 0x80);

    test::LoaderBench b;
    b.t.dir.write("KORVAX.005", file);
    const FarPtr effect = korvax::load_sample(b.m, "KORVAX.005", 0);
    ASSERT_FALSE(effect.is_null());
    EXPECT_EQ(b.m.memory().read16(effect + soundkit::sample_record::rate), 22050);
    EXPECT_EQ(b.m.memory().read16(effect + soundkit::sample_record::period), 3579364 / 22050);
    EXPECT_LT(b.m.memory().read32(effect + soundkit::sample_record::length), 32767u);
    korvax::free_sample(b.m, effect);
}

}  // namespace
