// What a headless run of the whole program writes with --wav: the music
// from the card the dialog chose, the effect, the speaker's beep.
#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/entry.h"
#include "host/base/audio_rate.h"
#include "host/base/options.h"
#include "host/headless/headless.h"
#include "support/dsmf_builder.h"
#include "support/frequency_bins.h"
#include "support/korvax_object.h"
#include "support/korvax_pictures.h"
#include "support/sound_files.h"
#include "support/test_machine.h"

namespace {

constexpr int rate_hz = host::mix_rate_hz;
constexpr double pi = 3.14159265358979323846;

struct Capture {
    int status = -1;
    std::string out;
    std::vector<uint8_t> wav;
    std::vector<int16_t> samples;  // stereo, after the header

    double seconds() const { return static_cast<double>(samples.size()) / 2 / rate_hz; }
    // The left and right samples of [from, to) seconds.
    std::vector<int16_t> span(double from, double to) const {
        const auto a = static_cast<size_t>(std::max(from, 0.0) * rate_hz) * 2;
        const auto b = std::min(samples.size(), static_cast<size_t>(std::max(to, 0.0) * rate_hz) * 2);
        return a < b ? std::vector<int16_t>(samples.begin() + static_cast<std::ptrdiff_t>(a),
                                            samples.begin() + static_cast<std::ptrdiff_t>(b))
                     : std::vector<int16_t>{};
    }
};

// The whole program in a folder of its own: dialog answers on standard input, options as on the command line.
// `music`, when given, stands in for the intro's own.
Capture run_program(const std::string& answers, std::vector<std::string> options, bool pictures = true,
                    const std::vector<uint8_t>& music = {}) {
    test::TempDir dir;
    test::put_korvax_object(dir);
    if (pictures) test::put_korvax_pictures(dir);
    test::write_sound_files(dir);
    if (!music.empty()) dir.write("KORVAX.003", music);
    const std::string wav = (dir.path() / "out.wav").string();
    options.insert(options.end(), {"--headless", "--dir", dir.path().string(), "--wav", wav});
    const host::ParseResult parsed = host::parse_options(options);
    EXPECT_TRUE(parsed.error.empty()) << parsed.error;
    std::string input = answers;
    std::FILE* in = input.empty() ? std::fopen("/dev/null", "r") : fmemopen(input.data(), input.size(), "r");
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::fopen("/dev/null", "w");
    Capture r;
    r.status = host::run_headless(parsed.options, korvax::korvax_main, in, out, err);
    std::rewind(out);
    for (int c; (c = std::fgetc(out)) != EOF;) r.out.push_back(static_cast<char>(c));
    std::fclose(in);
    std::fclose(out);
    std::fclose(err);
    r.wav = dir.read("out.wav");
    EXPECT_GE(r.wav.size(), 44u);
    for (size_t i = 44; i + 1 < r.wav.size(); i += 2)
        r.samples.push_back(static_cast<int16_t>(r.wav[i] | r.wav[i + 1] << 8));
    return r;
}

double rms(const std::vector<int16_t>& s) {
    double sum = 0;
    for (int16_t v : s) sum += static_cast<double>(v) * v;
    return s.empty() ? 0 : std::sqrt(sum / static_cast<double>(s.size()));
}

// The strength of one frequency in the left channel (Goertzel), relative to the signal's.
double strength(const std::vector<int16_t>& stereo, double hz) {
    double re = 0, im = 0;
    for (size_t i = 0; i < stereo.size(); i += 2) {
        const double phase = 2 * pi * hz * static_cast<double>(i / 2) / rate_hz;
        re += stereo[i] * std::cos(phase);
        im += stereo[i] * std::sin(phase);
    }
    return std::sqrt(re * re + im * im) / (static_cast<double>(stereo.size()) / 2) / std::max(rms(stereo), 1.0);
}

// The longest stretch, in frames, where both sides stand exactly still.
size_t longest_silence(const std::vector<int16_t>& stereo) {
    size_t longest = 0, run = 0;
    for (size_t i = 0; i + 1 < stereo.size(); i += 2) {
        run = stereo[i] == 0 && stereo[i + 1] == 0 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// Samples at full scale next to each other on one side.
int clipped_pairs(const std::vector<int16_t>& stereo) {
    int pairs = 0;
    for (size_t i = 2; i < stereo.size(); ++i) {
        const auto full = [](int16_t v) { return v == 32767 || v == -32768; };
        pairs += full(stereo[i]) && full(stereo[i - 2]);
    }
    return pairs;
}

// A Sound Blaster 16 at 220h, IRQ 5, DMA 1, 44100 Hz, as the machine has it.
// A key at 8 s, during the pictures, ends the show as soon as it starts (at
// about 10 s) and is the first key the final screen reads (at about 12.2 s);
// Escape at 14 s ends the run.
constexpr const char* sb16_answers = "3\n1\n2\n1\n7\n";

TEST(ProgramAudio, ASoundBlaster16RunWritesTheMusicAndTheEffectTheSameEveryTime) {
    const Capture with_space = run_program(sb16_answers, {"--keys", "8:space,14:esc"});
    const Capture again = run_program(sb16_answers, {"--keys", "8:space,14:esc"});
    const Capture without = run_program(sb16_answers, {"--keys", "8:a,14:esc"});
    ASSERT_EQ(with_space.status, 0);
    EXPECT_NE(with_space.out.find("Read the .nfo"), std::string::npos);
    EXPECT_EQ(with_space.wav, again.wav);
    EXPECT_GE(with_space.seconds(), 14.0);  // to the end of the run, at the Escape
    EXPECT_EQ(with_space.samples.size() * 2 + 44, with_space.wav.size());

    EXPECT_GT(rms(with_space.span(1, 14)), 300);  // music, at the intro's music volume of 64
    EXPECT_EQ(clipped_pairs(with_space.samples), 0);
    // From the music's first beat to Escape, no stretch of digital silence (10 ms would be a drop-out).
    size_t first = 0;
    while (first < with_space.samples.size() && with_space.samples[first] == 0) ++first;
    EXPECT_LT(static_cast<double>(first) / 2 / rate_hz, 0.5);
    const Capture& r = with_space;
    EXPECT_LT(longest_silence(r.span(static_cast<double>(first) / 2 / rate_hz, 13.9)), 480u);

    // The effect: the same up to the final screen, different once it has read the space.
    EXPECT_EQ(with_space.span(0, 12), without.span(0, 12));
    EXPECT_NE(with_space.span(12.5, 13.5), without.span(12.5, 13.5));
}

// --setup types the answers for the card as it is wired, with nothing on standard input.
TEST(ProgramAudio, TheSetupPresetPlaysAsTheTypedAnswersDo) {
    const struct {
        std::vector<std::string> options;
        const char* answers;
    } cases[] = {
        {{"--setup", "sb16"}, sb16_answers},
        {{"--setup", "sb16", "--sb-irq", "7"}, "3\n1\n3\n1\n7\n"},
        {{"--setup", "gus,22000"}, "4\n3\n5\n2\n4\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers);
        std::vector<std::string> preset = c.options, typed(c.options.begin() + 2, c.options.end());
        for (auto* o : {&preset, &typed}) o->insert(o->end(), {"--keys", "8:space,14:esc"});
        const Capture r = run_program("", preset);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("Read the .nfo"), std::string::npos);
        EXPECT_GT(rms(r.span(1, 10)), 150);
        EXPECT_EQ(r.wav, run_program(c.answers, typed).wav);
    }
}

// --volume scales what is heard, in the capture too.
TEST(ProgramAudio, TheVolumeScalesEverySample) {
    const Capture full = run_program(sb16_answers, {"--keys", "8:space,14:esc"});
    const Capture half = run_program(sb16_answers, {"--keys", "8:space,14:esc", "--volume", "50"});
    ASSERT_EQ(half.samples.size(), full.samples.size());
    size_t differing = 0;
    for (size_t i = 0; i < full.samples.size(); ++i)
        differing += half.samples[i] != std::lround(full.samples[i] * 0.5f);
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(rms(half.span(1, 10)), 100);
}

// The machine has a Sound Blaster 16 at 220h (IRQ 5, DMA 1) and a Gravis Ultrasound at 240h (IRQ 11).
TEST(ProgramAudio, EveryCardTheDialogOffersPlaysTheMusic) {
    struct Case {
        const char* card;
        const char* answers;
    };
    for (const Case& c : {Case{"Sound Blaster", "1\n1\n2\n1\n7\n"}, Case{"Sound Blaster Pro", "2\n1\n2\n1\n4\n"},
                          Case{"Sound Blaster 16", "3\n1\n2\n1\n2\n"}, Case{"Gravis Ultrasound", "4\n3\n5\n2\n0\n"}}) {
        SCOPED_TRACE(c.card);
        const Capture r = run_program(c.answers, {"--keys", "8:space,14:esc"});
        EXPECT_EQ(r.status, 0);
        EXPECT_GT(rms(r.span(1, 10)), 150);
        EXPECT_EQ(clipped_pairs(r.samples), 0);
    }
}

// The intro's integrated loudness (EBU R 128) over its music, up to the pictures.
double loudness_lufs(const std::vector<int16_t>& stereo) {
    ebur128_state* state = ebur128_init(2, rate_hz, EBUR128_MODE_I);
    ebur128_add_frames_short(state, stereo.data(), stereo.size() / 2);
    double lufs = 0;
    ebur128_loudness_global(state, &lufs);
    ebur128_destroy(&state);
    return lufs;
}

// Every card, at the rate the dialog offers first for it and at 44100 Hz,
// sounds as loud as the Sound Blaster 16 within 0.5 LU, and none clips.
TEST(ProgramAudio, EveryCardSoundsEquallyLoud) {
    struct Case {
        const char* card;
        const char* answers;
    };
    const Capture reference = run_program(sb16_answers, {"--keys", "40:esc,41:esc"});
    const double reference_lufs = loudness_lufs(reference.span(0, 40));
    for (const Case& c :
         {Case{"Sound Blaster", "1\n1\n2\n1\n4\n"}, Case{"Sound Blaster Pro", "2\n1\n2\n1\n7\n"},
          Case{"Gravis Ultrasound", "4\n3\n5\n0\n7\n"}, Case{"Gravis Ultrasound, 16 kHz", "4\n3\n5\n1\n2\n"}}) {
        SCOPED_TRACE(c.card);
        const Capture r = run_program(c.answers, {"--keys", "40:esc,41:esc"});
        EXPECT_NEAR(loudness_lufs(r.span(0, 40)), reference_lufs, 0.5);
        EXPECT_EQ(clipped_pairs(r.samples), 0);
    }
}

// A Sound Blaster at 22 kHz plays a steady 2 kHz tone (a looped sine of 8
// bytes a cycle at C-3: 3579364 / 214 / 8 = 2091 Hz): in the capture,
// nothing above the card's half rate comes within 90 dB of it.
TEST(ProgramAudio, ATwentyTwoKilohertzCardLeavesNoImagesInTheCapture) {
    test::Module tone;
    tone.amplification = 96;
    std::vector<int8_t> sine(800);
    for (size_t i = 0; i < sine.size(); ++i) sine[i] = static_cast<int8_t>(std::lround(120 * std::sin(i * pi / 4)));
    tone.instruments = {{.data = sine, .looped = true, .loop_start = 0, .loop_end = 800}};
    tone.patterns = {{{.note = 61, .instrument = 1}}};
    const Capture r = run_program("1\n1\n2\n1\n4\n", {"--keys", "8:space,14:esc"}, true, tone.dsmf());
    const std::vector<double> spectrum = test::kaiser_spectrum(r.samples, 2 * rate_hz, 0);
    EXPECT_LT(test::level_above_db(spectrum, rate_hz, 2091, 50, 11111 + 500), -90.0);
}

TEST(ProgramAudio, WithTheCardOnAnotherIrqTheRunEndsNormallyInSilence) {
    // The dialog says IRQ 7 (answer 3); the card is wired to IRQ 5.
    const Capture r = run_program("3\n1\n3\n1\n7\n", {"--keys", "8:space,14:esc"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Read the .nfo"), std::string::npos);
    EXPECT_GE(r.seconds(), 14.0);
    EXPECT_EQ(rms(r.samples), 0);
}

// The picture failure path beeps before its message: 300 Hz for 200 ms, then 250 Hz for 150 ms.
TEST(ProgramAudio, ThePictureFailureBeepIsInTheCapture) {
    for (const char* answers : {"0\n", sb16_answers}) {
        SCOPED_TRACE(answers);
        const Capture r = run_program(answers, {}, false);
        EXPECT_NE(r.out.find("error occured in object constructor"), std::string::npos);
        ASSERT_GE(r.seconds(), 0.35);
        const double beep_from = r.seconds() - 0.35;  // the run ends with the beep
        const std::vector<int16_t> first = r.span(beep_from + 0.01, beep_from + 0.19);
        const std::vector<int16_t> second = r.span(beep_from + 0.21, beep_from + 0.34);
        EXPECT_GT(rms(first), 3000);
        EXPECT_GT(strength(first, 300), 5 * strength(first, 250));
        EXPECT_GT(strength(second, 250), 5 * strength(second, 300));
    }
}

}  // namespace
