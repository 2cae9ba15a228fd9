// mod2dsmf: the bytes of the module it writes, what it names, and the tool itself.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

#include "soundkit/records.h"
#include "support/dsmf_builder.h"
#include "support/mod_builder.h"
#include "support/test_machine.h"
#include "tools/mod_convert.h"
#include "tools/module_render.h"

namespace {
using soundkit::Effect;

namespace sh = soundkit::song_header;
namespace sr = soundkit::sample_record;
using korvax::mod_convert::convert;
using korvax::mod_convert::Panning;

// The four bytes are read lowest first, as RIFF stores its numbers. The top byte is made unsigned
// before its shift, since a promoted int would run into the sign bit from 0x80 up. Nothing checks
// the range: at + 4 must not pass the end of b.
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// One chunk found in a RIFF file. data is the offset of its contents from the start of the file,
// past the 8-byte header, so record offsets are added straight to it; length leaves the header
// out.
struct Chunk {
    std::string id;
    size_t data;
    uint32_t length;
};

std::vector<Chunk> chunks_of(const std::vector<uint8_t>& file) {
    std::vector<Chunk> chunks;
    // Starts past "RIFF", the size and "DSMF", 12 bytes in all, and steps over an 8-byte header
    // and the contents each time. No pad byte is skipped after an odd length, so chunks must
    // follow each other directly. Fewer than 8 bytes left over end the walk.
    for (size_t at = 12; at + 8 <= file.size(); at += 8 + get32(file, at + 4)) {
        chunks.push_back({std::string(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at) + 4),
                          at + 8, get32(file, at + 4)});
    }
    return chunks;
}

// True when at least one message about a change contains the text. The tests look for fragments,
// so rewording a message in the converter can break them, and a check that expects false passes if
// the fragment no longer matches its wording.
bool names_change(const korvax::mod_convert::Result& result, const std::string& text) {
    return std::any_of(result.changes.begin(), result.changes.end(),
                       [&](const std::string& change) { return change.find(text) != std::string::npos; });
}

test::Mod small_mod() {
    test::Mod mod;
    // One looped, finetuned sample and one plain one, so that both forms of instrument record are
    // written. The loop is given as start and length here: 16 and 32 must come out as an end of
    // 48.
    mod.samples = {
        {.data = test::square_wave(64, 16), .finetune = -3, .volume = 50, .loop_start = 16, .loop_length = 32},
        {.data = test::square_wave(100, 10), .volume = 64}};
    // The entries give row, channel, note, instrument, command and parameter. An arpeggio of 0 is
    // no effect and must leave none in the output; the balance command on row 5 is there to bring
    // out the message about 8xx. The second pattern is empty on purpose.
    mod.patterns = {{{0, 0, "C-1", 1, Effect::arpeggio, 0},
                     {0, 3, "B-3", 2, Effect::set_volume, 0x20},
                     {5, 1, "", 0, Effect::balance, 0x40}},
                    {}};
    // Starts with pattern 1, so an order list written as plain counting from 0 would be noticed.
    mod.orders = {1, 0, 1};
    return mod;
}

TEST(Mod2dsmf, WritesTheSongInstrumentsAndPatterns) {
    const auto result = convert(small_mod().bytes(), {});
    ASSERT_TRUE(result.ok) << result.error;
    const std::vector<uint8_t>& file = result.module;
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    // A RIFF size does not count the 8 bytes of the id and the size field itself.
    EXPECT_EQ(get32(file, 4), file.size() - 8);
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 12), "DSMF");
    const std::vector<Chunk> chunks = chunks_of(file);
    // One SONG, 31 INST whether the slots are used or not, then the two patterns. The instruments
    // are therefore chunks 1 to 31 and pattern 0 is chunk 32, which the indices below rely on.
    ASSERT_EQ(chunks.size(), 1u + 31 + 2);
    EXPECT_EQ(chunks[0].id, "SONG");
    ASSERT_EQ(chunks[0].length, 192u);
    const size_t song = chunks[0].data;
    EXPECT_EQ(file[song + sh::order_count], 3);
    EXPECT_EQ(file[song + sh::channel_count], 4);
    EXPECT_EQ(file[song + sh::initial_speed], 6);
    EXPECT_EQ(file[song + sh::initial_tempo], 125);
    EXPECT_EQ(file[song + sh::order_list + 0], 1);
    EXPECT_EQ(file[song + sh::order_list + 1], 0);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + static_cast<long>(song + sh::channel_pan),
                                   file.begin() + static_cast<long>(song + sh::channel_pan + 4)),
              (std::vector<uint8_t>{64, 192, 192, 64}));

    const size_t first = chunks[1].data;
    EXPECT_EQ(chunks[1].id, "INST");
    EXPECT_EQ(chunks[1].length, 64u + 64);
    EXPECT_EQ(file[first + sr::flags], sr::flag_looped | sr::flag_signed);
    EXPECT_EQ(file[first + sr::volume], 50);
    EXPECT_EQ(get32(file, first + sr::length), 64u);
    EXPECT_EQ(get32(file, first + sr::loop_start), 16u);
    EXPECT_EQ(get32(file, first + sr::loop_end), 48u);
    // 8363 x 2^(-3/96) x 3546895 / 3579364: the finetune, on the Amiga's clock.
    EXPECT_EQ(file[first + sr::rate] | file[first + sr::rate + 1] << 8, 8110);
    EXPECT_EQ(chunks[2].length, 64u + 100);
    EXPECT_EQ(file[chunks[2].data + sr::flags], sr::flag_signed);
    EXPECT_EQ(chunks[3].length, 64u);  // an empty slot keeps its number

    // Row 0 of pattern 0: channel 0 note 37 instrument 1; channel 3 note 72, instrument 2, C20.
    const size_t block = chunks[32].data;
    EXPECT_EQ(chunks[32].id, "PATT");
    // The pattern begins with a 16-bit length that counts its own two bytes, so it equals the
    // chunk's length and the rows start at block + 2.
    EXPECT_EQ(file[block] | file[block + 1] << 8, chunks[32].length);
    const std::vector<uint8_t> row0(file.begin() + static_cast<long>(block + 2),
                                    file.begin() + static_cast<long>(block + 12));
    // The low bits of a lead byte are the channel and the high ones say what follows: 0xC0 has a
    // note and an instrument on channel 0, 0xD3 adds 0x10 for a command on channel 3. The first
    // zero ends row 0, the second is the whole of the empty row 1.
    EXPECT_EQ(row0, (std::vector<uint8_t>{0xC0, 37, 1, 0xD3, 72, 2, 0x0C, 0x20, 0x00, 0x00}));
    EXPECT_EQ(chunks[33].length, 2u + 64);  // an empty pattern: 64 row ends
    EXPECT_TRUE(names_change(result, "8xx"));
}

TEST(Mod2dsmf, HardPanningAndChannelTags) {
    struct Case {
        const char* tag;
        int channels;
    };
    // A channel count of 0 marks a tag that must be refused: 17 channels are one too many, and
    // FLT8 and four zero bytes are not taken either.
    for (const Case& c : {Case{"M!K!", 4}, Case{"FLT4", 4}, Case{"6CHN", 6}, Case{"12CH", 12}, Case{"16CH", 16},
                          Case{"17CH", 0}, Case{"FLT8", 0}, Case{"\0\0\0\0", 0}}) {
        std::vector<uint8_t> bytes = small_mod().bytes();
        // The tag sits at offset 1080, after the title, 31 sample headers and the order table; the
        // patterns follow at 1084.
        std::copy_n(c.tag, 4, bytes.begin() + 1080);
        // Patterns grow with the channels: 256 bytes a channel.
        bytes.insert(bytes.begin() + 1084, static_cast<size_t>(std::max(c.channels - 4, 0)) * 256 * 2, 0);
        const auto result = convert(bytes, {.panning = Panning::hard});
        EXPECT_EQ(result.ok, c.channels != 0) << c.tag;
        if (!result.ok) {
            EXPECT_NE(result.error.find("tag"), std::string::npos);
            continue;
        }
        // 12 bytes of RIFF header and 8 of the SONG chunk's own header come before its contents.
        const size_t song = 20;
        EXPECT_EQ(result.module[song + sh::channel_count], c.channels) << c.tag;
        // Channels 4 to 7 repeat the left, right, right, left of the first four. They are looked
        // at for the 4-channel tags as well, so the pattern of sides has to go on past the
        // channels in use.
        EXPECT_EQ(result.module[song + sh::channel_pan + 4], 0);
        EXPECT_EQ(result.module[song + sh::channel_pan + 5], 255);
        EXPECT_EQ(result.module[song + sh::channel_pan + 7], 0);
    }
}

TEST(Mod2dsmf, NamesWhatItCannotCarry) {
    test::Mod mod = small_mod();
    mod.samples[1].data = test::square_wave(100000, 100);
    auto result = convert(mod.bytes(), {});
    ASSERT_TRUE(result.ok);
    const auto chunks = chunks_of(result.module);
    // 100000 bytes do not fit the loader's limit, so the sample is halved. Its rate is halved with
    // it to keep the pitch: 8363 x 3546895 / 3579364 is about 8287, and half of that rounds to
    // 4144.
    EXPECT_EQ(get32(result.module, chunks[2].data + sr::length), 50000u);
    EXPECT_EQ(result.module[chunks[2].data + sr::rate] | result.module[chunks[2].data + sr::rate + 1] << 8, 4144);
    EXPECT_TRUE(names_change(result, "more than the 65535 the intro's module loader reads"));

    std::vector<uint8_t> cut = small_mod().bytes();
    // The last 50 of the second sample's 100 bytes go. A module cut short in its sample data is
    // still converted, with a message that says how much was not there.
    cut.resize(cut.size() - 50);
    result = convert(cut, {});
    ASSERT_TRUE(result.ok);
    EXPECT_TRUE(names_change(result, "50 sample bytes early"));

    // The header and two patterns take 1084 + 2 x 1024 = 3132 bytes, so 1500 ends inside the first
    // pattern. That is refused, as is a file too short for the header.
    cut.resize(1500);
    EXPECT_FALSE(convert(cut, {}).ok);
    EXPECT_FALSE(convert(std::vector<uint8_t>(100, 0), {}).ok);
}

int run(const std::string& command) {
    const int status = std::system(command.c_str());
    // system() gives a wait status, not the exit code. A command that did not exit normally yields
    // -1, which no exit code from 0 to 255 can be mistaken for.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Mod2dsmf, TheToolShowsItsUsageRefusesBadInputAndWritesTheModule) {
    test::TempDir dir;
    const std::string tool = std::string("'") + MOD2DSMF_BINARY + "'";
    const std::string in = (dir.path() / "in.mod").string();
    const std::string out = (dir.path() / "out.dsm").string();
    dir.write("in.mod", small_mod().bytes());
    EXPECT_EQ(run(tool + " --help >/dev/null"), 0);
    EXPECT_EQ(run(tool + " 2>/dev/null"), 2);
    EXPECT_EQ(run(tool + " --pan sideways '" + in + "' '" + out + "' 2>/dev/null"), 2);
    EXPECT_EQ(run(tool + " --clock ntsc '" + in + "' '" + out + "' 2>/dev/null"), 2);
    EXPECT_EQ(run(tool + " '" + (dir.path() / "missing.mod").string() + "' '" + out + "' 2>/dev/null"), 1);
    // Has to come before the first successful run, which creates the file: it shows that none of
    // the refused calls left an output.
    EXPECT_FALSE(dir.exists("out.dsm"));
    EXPECT_EQ(run(tool + " --pan hard '" + in + "' '" + out + "' 2>/dev/null"), 0);
    // The tool's file must match the library's result byte for byte. The clock is named on neither
    // side, so this also holds the tool's default clock to the library's.
    EXPECT_EQ(dir.read("out.dsm"), convert(small_mod().bytes(), {.panning = Panning::hard}).module);
    EXPECT_EQ(run(tool + " --clock pc '" + in + "' '" + out + "' 2>/dev/null"), 0);
    EXPECT_EQ(dir.read("out.dsm"), convert(small_mod().bytes(), {.clock = soundkit::Clock::pc}).module);
}

// The frequency of a steady tone: upward zero crossings of the left side, placed between samples.
double tone_hz(const std::vector<int16_t>& stereo, double skip_s) {
    std::vector<double> crossings;
    // The beginning is skipped so that only the steady tone is measured. The bound keeps the left
    // sample of the next frame, at 2 * f + 2, inside the buffer.
    for (size_t f = static_cast<size_t>(skip_s * 44100); 2 * f + 2 < stereo.size(); ++f) {
        const double a = stereo[2 * f];
        const double b = stereo[2 * f + 2];
        // A straight line between the two samples places the crossing: from a = -3 to b = 1 it
        // lies 3/4 of a frame after f. Whole frames alone would be too coarse for a limit of one
        // cent.
        if (a < 0 && b >= 0) crossings.push_back(static_cast<double>(f) + a / (a - b));
    }
    if (crossings.size() < 2) return 0;
    // n crossings enclose n - 1 cycles, hence the count less one over the frames between the first
    // and the last.
    return static_cast<double>(crossings.size() - 1) * 44100 / (crossings.back() - crossings.front());
}

// A looped sine of 32 bytes a cycle plays C-2 (ProTracker's period 428): the
// tone is the clock over 428, over 32.
TEST(Mod2dsmf, ASineSoundsAtItsClockOverProTrackersPeriod) {
    struct Case {
        soundkit::Clock clock;
        double clock_hz;
    };
    for (const Case c : {Case{soundkit::Clock::amiga, 3546895}, Case{soundkit::Clock::pc, 3579364}}) {
        test::Mod mod;
        // Two whole cycles of 32 bytes, so the loop joins without a step that would add crossings
        // of its own.
        std::vector<int8_t> sine(64);
        for (size_t i = 0; i < sine.size(); ++i)
            sine[i] = static_cast<int8_t>(std::lround(100 * std::sin(i * M_PI / 16)));
        mod.samples = {{.data = sine, .loop_start = 0, .loop_length = 64}};
        mod.patterns = {{{0, 0, "C-2", 1}, {16, 0, "", 0, Effect::pattern_break, 0}}};
        const auto converted = convert(mod.bytes(), {.clock = c.clock});
        ASSERT_TRUE(converted.ok);
        const auto played = korvax::module_render::render(converted.module, {});
        ASSERT_TRUE(played.ok);
        const double cents = 1200 * std::log2(tone_hz(played.audio, 0.1) / (c.clock_hz / 428 / 32));
        // The clocks are about 16 cents apart, 258.97 Hz against 261.34 Hz for this tone, so a
        // limit of one cent also catches a conversion that used the wrong one.
        EXPECT_LT(std::abs(cents), 1.0) << (c.clock == soundkit::Clock::amiga ? "amiga" : "pc");
    }
}

// Every period of ProTracker's table is a note of the kit's: nothing is moved to the nearest.
TEST(Mod2dsmf, TakesEveryProTrackerPeriodAsItsNote) {
    test::Mod mod = small_mod();
    // small_mod's orders name pattern 1, so they are replaced along with its patterns.
    mod.patterns = {{}};
    mod.orders = {0};
    const char* names[] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    for (int i = 0; i < 36; ++i) {
        // One note on each of rows 0 to 35, from C-1 to B-3: i / 12 gives the octave digit and i %
        // 12 the name.
        mod.patterns[0].push_back({i, 0, std::string(names[i % 12]) + static_cast<char>('1' + i / 12), 1});
    }
    const auto result = convert(mod.bytes(), {});
    ASSERT_TRUE(result.ok);
    EXPECT_FALSE(names_change(result, "off the note table"));
}

}  // namespace

namespace {

using korvax::mod_convert::Timing;

// The module's first tick-1 period on channel 0 and how long it plays, converted with these options.
struct Heard {
    bool ok = false;
    std::vector<std::string> changes;
    double seconds = 0;
    // In playing order, one entry for each trace line of channel 0 at tick 1. Tick 1 is the first
    // on which an arpeggio or a slide shows. Stays empty when the conversion fails, so tests check
    // that before they index it.
    std::vector<int> tick1_periods;
};

Heard hear(const std::vector<uint8_t>& mod, korvax::mod_convert::Options options) {
    // Replaces whatever clock the caller set.
    options.clock = soundkit::Clock::pc;
    Heard heard;
    const auto converted = korvax::mod_convert::convert(mod, options);
    heard.ok = converted.ok;
    heard.changes = converted.changes;
    if (!converted.ok) return heard;
    // The limit of an hour leaves room for the longest song here, about 620 s when read as CIA.
    const auto result = korvax::module_render::render(converted.module, {.trace = true, .max_seconds = 3600});
    heard.seconds = static_cast<double>(result.audio.size()) / 2 / 44100;
    std::istringstream lines(result.trace);
    int order, row, tick, channel, instrument, period, volume, balance;
    while (lines >> order >> row >> tick >> channel >> instrument >> period >> volume >> balance) {
        if (channel == 0 && tick == 1) heard.tick1_periods.push_back(period);
    }
    return heard;
}

bool says(const Heard& heard, const std::string& text) {
    return std::any_of(heard.changes.begin(), heard.changes.end(),
                       [&](const std::string& c) { return c.find(text) != std::string::npos; });
}

// The same module without its tag and its last 16 sample headers.
std::vector<uint8_t> fifteen_samples(const test::Mod& mod) {
    const std::vector<uint8_t> b = mod.bytes();
    // The title and 15 headers take 20 + 15 x 30 = 470 bytes. The 130 from 950 are the order
    // count, the byte after it and the 128 orders; the 4 tag bytes at 1080 are dropped. Samples 16
    // to 31 must be empty, since their data would stay behind without a header.
    std::vector<uint8_t> out(b.begin(), b.begin() + 470);
    out.insert(out.end(), b.begin() + 950, b.begin() + 1080);
    out.insert(out.end(), b.begin() + 1084, b.end());
    return out;
}

test::Mod one_note(soundkit::Effect command, uint8_t parameter, bool two_rows = true) {
    test::Mod mod;
    mod.samples = {{.data = std::vector<int8_t>(400, 60), .loop_start = 0, .loop_length = 400}};
    mod.patterns = {{{0, 0, "C-2", 1, command, parameter}}};
    // The jump back ends the song after two rows, 12 ticks or 0.24 s. It is a command beyond 1xy
    // and 2xy, so the Ultimate Soundtracker cases leave it out and play the pattern to its end.
    if (two_rows) mod.patterns[0].push_back({1, 1, "", 0, soundkit::Effect::position_jump, 0});
    return mod;
}

TEST(Mod2dsmfSoundtracker, ReadsFifteenSampleModulesWithTheirEraEffects) {
    // 0x47 as ProTracker's arpeggio; 1x47 as the Ultimate Soundtracker's, which knew only 1xy and 2xy.
    const Heard later = hear(fifteen_samples(one_note(soundkit::Effect::arpeggio, 0x47)), {});
    ASSERT_TRUE(later.ok);
    EXPECT_TRUE(says(later, "15-sample Soundtracker"));
    EXPECT_FALSE(says(later, "Ultimate"));
    ASSERT_FALSE(later.tick1_periods.empty());
    EXPECT_EQ(later.tick1_periods[0], 339);  // E-2, four semitones up
    EXPECT_NEAR(later.seconds, 0.24, 0.001);

    const Heard ultimate = hear(fifteen_samples(one_note(soundkit::Effect::portamento_up, 0x47, false)), {});
    ASSERT_TRUE(ultimate.ok);
    EXPECT_TRUE(says(ultimate, "Ultimate Soundtracker"));
    ASSERT_FALSE(ultimate.tick1_periods.empty());
    // Taken as an arpeggio, 1x47 sounds E-2 on tick 1. As ProTracker's slide up it would give 428
    // - 0x47 = 357 instead.
    EXPECT_EQ(ultimate.tick1_periods[0], 339);
    const Heard slide = hear(fifteen_samples(one_note(soundkit::Effect::portamento_down, 0x03, false)), {});
    ASSERT_FALSE(slide.tick1_periods.empty());
    EXPECT_EQ(slide.tick1_periods[0], 428 - 3);  // 2x0y: y slides up

    // Bytes that do not read as a module are refused, not played.
    std::vector<uint8_t> noise(2000, 3);
    EXPECT_FALSE(hear(noise, {}).ok);
}

// Row 0 sets speed 31, row 1 "F20"; four orders of the pattern. Read as CIA
// the song lasts 64 rows of 31 ticks at tempo 32, four times: 620 s; read as
// vblank, speed 32 at 50 ticks a second: 164 s.
test::Mod slow_song(int orders, bool tempo_beside_speed) {
    test::Mod mod;
    mod.samples = {{.data = std::vector<int8_t>(400, 60), .loop_start = 0, .loop_length = 400}};
    // 0x20 is 32, the first value that CIA timing takes as a tempo and no longer as a speed, so
    // the two readings part on row 1.
    mod.patterns = {{{0, 0, "C-2", 1, soundkit::Effect::set_speed, 31}, {1, 0, "", 0, soundkit::Effect::set_speed, 0x20}}};
    if (tempo_beside_speed) mod.patterns[0].push_back({0, 1, "", 0, soundkit::Effect::set_speed, 0x40});
    mod.orders.assign(static_cast<size_t>(orders), 0);
    return mod;
}

TEST(Mod2dsmfTiming, AutoTakesVblankForASongThatPlaysTooLongAsCia) {
    const Heard automatic = hear(slow_song(4, false).bytes(), {});
    ASSERT_TRUE(automatic.ok);
    EXPECT_TRUE(says(automatic, "vblank timing"));
    // At 50 ticks a second, row 0 lasts 31 x 0.02 = 0.62 s and the other 63 rows 32 x 0.02 = 0.64
    // s each: 163.76 s for four orders. The tolerance of 0.3 percent is about half a second.
    const double vblank_s = 4 * (0.62 + 63 * 0.64);
    EXPECT_NEAR(automatic.seconds, vblank_s, vblank_s * 0.003);
    EXPECT_TRUE(says(automatic, "vblank speed 32 written as speed"));

    const Heard cia = hear(slow_song(4, false).bytes(), {.timing = Timing::cia});
    EXPECT_FALSE(says(cia, "vblank"));
    EXPECT_GT(cia.seconds, 600);

    // Short as CIA, or setting a speed and a tempo on one row: plainly CIA.
    EXPECT_FALSE(says(hear(slow_song(1, false).bytes(), {}), "vblank"));
    EXPECT_FALSE(says(hear(slow_song(4, true).bytes(), {}), "vblank"));
    // The same short song that is left as CIA above: an explicit choice of timing overrides the
    // judgement by length.
    EXPECT_TRUE(says(hear(slow_song(1, false).bytes(), {.timing = Timing::vblank}), "vblank timing"));
}

// A vblank speed of 40 (0.8 s a row) becomes speed 24 and tempo 75 (the
// most ticks that give the same row length), and the slides on its rows keep their size.
TEST(Mod2dsmfTiming, SlowVblankSpeedsKeepTheirRowLengthAndSlides) {
    test::Mod mod;
    // Volume 0 lets the slide start from the bottom, so its 46 stays clear of the ceiling of 64
    // and shows the full size.
    mod.samples = {{.data = std::vector<int8_t>(400, 60), .volume = 0, .loop_start = 0, .loop_length = 400}};
    mod.patterns = {{{0, 0, "C-2", 1, soundkit::Effect::set_speed, 40},
                     {1, 0, "", 0, soundkit::Effect::volume_slide, 0x10},
                     {2, 0, "", 0, soundkit::Effect::position_jump, 0}}};
    const auto converted = korvax::mod_convert::convert(mod.bytes(), {.clock = soundkit::Clock::pc, .timing = Timing::vblank});
    ASSERT_TRUE(converted.ok);
    const auto result = korvax::module_render::render(converted.module, {.trace = true});
    // Row 0's first tick still at tempo 125: a tempo counts from the tick after the one that set it.
    EXPECT_NEAR(static_cast<double>(result.audio.size()) / 2 / 44100, 2 * 0.8 + 0.02 + 23 * 2.5 / 75, 0.001);
    // 39 ticks of A10 in vblank take the volume from 0 to 39; 23 ticks of A20 to 46, of A10 to 23.
    std::istringstream lines(result.trace);
    // Each matching line overwrites last_volume, so the last tick of row 1 is what remains. It
    // starts at -1 to tell a trace without that row from a volume of 0.
    int order, row, tick, channel, instrument, period, volume, balance, last_volume = -1;
    while (lines >> order >> row >> tick >> channel >> instrument >> period >> volume >> balance) {
        if (channel == 0 && row == 1) last_volume = volume;
    }
    EXPECT_EQ(last_volume, 46);
}

}  // namespace
