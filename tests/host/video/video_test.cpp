// --video as a user meets it: the files of headless runs read back with
// Debian's ffprobe and ffmpeg, which know nothing of how they were written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/base/audio_rate.h"
#include "host/video/video_encoder.h"
#include "host/video/video_scaler.h"
#include "support/child_process.h"
#include "support/data_files.h"
#include "support/headless_run.h"
#include "support/png_read.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int rate_hz = host::mix_rate_hz;

// A Sound Blaster 16 at 220h, IRQ 5, DMA 1, 44100 Hz: the music plays.
constexpr const char* sb16 = "3\n1\n2\n1\n7\n";

std::string quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The streams as ffprobe reads them: "video.codec_name" and the like, and "duration".
std::map<std::string, std::string> probe(const fs::path& file) {
    const std::string text = test::output_of(
        std::string(FFPROBE_BINARY) + " -v error -show_entries stream=codec_type,codec_name,width,height,pix_fmt," +
        "avg_frame_rate,sample_rate,channels:format=duration " + quoted(file.string()));
    std::map<std::string, std::string> found, section;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line == "[/STREAM]") {
            for (const auto& [key, value] : section) found[section["codec_type"] + "." + key] = value;
            section.clear();
        } else if (const size_t equals = line.find('='); equals != std::string::npos) {
            section[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    if (section.count("duration") != 0) found["duration"] = section["duration"];
    return found;
}

// The frames `which` picks (an ffmpeg select expression of n, the frame's
// number) decoded to RGB, through `filter` first when given, in one pass.
std::vector<std::vector<uint8_t>> decoded_frames(const fs::path& file, const std::string& which, host::VideoSize size,
                                                 const std::string& filter = "") {
    const std::string chain = "select=" + which + "," + (filter.empty() ? "" : filter + ",") + "format=rgb24";
    const std::string bytes = test::output_of(std::string(FFMPEG_BINARY) + " -v error -i " + quoted(file.string()) +
                                              " -vf " + quoted(chain) + " -fps_mode passthrough -f rawvideo -");
    const size_t frame_bytes = static_cast<size_t>(size.width) * size.height * 3;
    std::vector<std::vector<uint8_t>> frames;
    for (size_t at = 0; at + frame_bytes <= bytes.size(); at += frame_bytes) {
        frames.emplace_back(bytes.begin() + static_cast<ptrdiff_t>(at),
                            bytes.begin() + static_cast<ptrdiff_t>(at + frame_bytes));
    }
    return frames;
}

// "eq(n,0)+eq(n,300)": frames by number, for decoded_frames.
std::string numbered(const std::vector<int>& frames) {
    std::string which;
    for (int k : frames) which += (which.empty() ? "" : "+") + std::string("eq(n\\,") + std::to_string(k) + ")";
    return which;
}

std::vector<int16_t> samples_of(const std::string& bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] =
            static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    }
    return samples;
}

// The sound as a player presents it, from time 0: an encoder's priming before it is not heard.
std::vector<int16_t> decoded_sound(const fs::path& file) {
    return samples_of(test::output_of(std::string(FFMPEG_BINARY) + " -v error -copyts -i " + quoted(file.string()) +
                                      " -map 0:a -af atrim=start=0 -f s16le -acodec pcm_s16le -"));
}

std::vector<int16_t> wav_samples(const test::TempDir& dir, const std::string& name) {
    const std::vector<uint8_t> wav = dir.read(name);
    return samples_of(wav.size() > 44 ? std::string(wav.begin() + 44, wav.end()) : std::string());
}

// A screenshot as the video shows it: scaled into the frame's 4:3 part, black around it.
std::vector<uint8_t> framed(const test::Picture& shot, host::VideoSize size) {
    std::vector<uint8_t> frame(static_cast<size_t>(size.width) * size.height * 3, 0);
    const host::PictureArea area = host::four_by_three_area(size);
    const size_t stride = static_cast<size_t>(size.width) * 3;
    host::SharpScaler scaler;
    scaler.scale(shot.rgb.data(), shot.width, shot.height, frame.data() + area.y * stride + area.x * 3, area.width,
                 area.height, stride);
    return frame;
}

double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    const double mse = sum / static_cast<double>(a.size());
    return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

// Of two stereo signals, a's frames from `from` on against b's `lag` frames later, over `frames` frames.
double correlation(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t from = 0,
                   size_t frames = SIZE_MAX, ptrdiff_t lag = 0) {
    const size_t end =
        std::min({a.size(), from * 2 + std::min(frames, a.size()) * 2,
                  static_cast<size_t>(std::max<ptrdiff_t>(0, static_cast<ptrdiff_t>(b.size()) - 2 * lag))});
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 2 * from; i < end; ++i) {
        const double x = a[i], y = b[static_cast<size_t>(static_cast<ptrdiff_t>(i) + 2 * lag)];
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return ab / std::sqrt(aa * bb);
}

// The lag, in frames within +-range, at which b follows a best.
ptrdiff_t best_lag(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t from, size_t frames,
                   ptrdiff_t range) {
    ptrdiff_t best = 0;
    double most = -2;
    for (ptrdiff_t lag = -range; lag <= range; ++lag) {
        if (const double c = correlation(a, b, from, frames, lag); c > most) {
            most = c;
            best = lag;
        }
    }
    return best;
}

class VideoOut : public testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(FFPROBE_BINARY) || !fs::exists(FFMPEG_BINARY)) GTEST_SKIP() << "no ffmpeg to read videos with";
        test::put_data_files(dir_);
    }

    fs::path file(const std::string& name) const { return dir_.path() / name; }

    test::HeadlessRun run(const std::string& input, std::vector<std::string> options) const {
        options.insert(options.begin(), {"--headless", "--dir", dir_.path().string()});
        return test::run_headless(input, options);
    }

    test::TempDir dir_;
};

// Each container; the lossless one the same bytes for the same run every time (no random identifiers in it).
TEST_F(VideoOut, EachContainerHoldsItsCodecsAtTheRateSizeAndLengthOfTheRun) {
    struct Case {
        const char* name;
        const char* video;
        const char* audio;
        const char* pixels;
    };
    for (const Case& c : {Case{"a.mp4", "h264", "aac", "yuv420p"}, Case{"a.webm", "vp9", "opus", "yuv420p"},
                          Case{"a.MKV", "ffv1", "flac", "bgr0"}}) {
        const test::HeadlessRun r = run("0\n", {"--time-limit", "1.5", "--video", file(c.name).string(), "--video-size",
                                                "96x64", "--video-fps", "30"});
        EXPECT_EQ(r.status, 3) << r.err;  // the time limit
        EXPECT_NE(r.err.find("korvax: wrote " + file(c.name).string() + ": 1.50 s, 45 frames"), std::string::npos)
            << r.err;
        const auto streams = probe(file(c.name));
        EXPECT_EQ(streams.at("video.codec_name"), c.video) << c.name;
        EXPECT_EQ(streams.at("video.pix_fmt"), c.pixels) << c.name;
        EXPECT_EQ(streams.at("video.width"), "96") << c.name;
        EXPECT_EQ(streams.at("video.height"), "64") << c.name;
        EXPECT_EQ(streams.at("video.avg_frame_rate"), "30/1") << c.name;
        EXPECT_EQ(streams.at("audio.codec_name"), c.audio) << c.name;
        EXPECT_EQ(streams.at("audio.sample_rate"), std::to_string(rate_hz)) << c.name;
        EXPECT_EQ(streams.at("audio.channels"), "2") << c.name;
        EXPECT_NEAR(std::stod(streams.at("duration")), 1.5, 1.0 / 30) << c.name;

        if (std::string(c.video) == "ffv1") {
            const std::string again = file(std::string("again-") + c.name).string();
            EXPECT_EQ(
                run("0\n", {"--time-limit", "1.5", "--video", again, "--video-size", "96x64", "--video-fps", "30"})
                    .status,
                3);
            EXPECT_TRUE(test::slurp(again) == test::slurp(file(c.name).string())) << "the lossless video differs";
        }
    }
}

// Frame k is the screenshot at k / fps, scaled: the text mode of the dialog
// at power-on, the opening picture, the show, the final picture; then, held
// after the end, the screen as the program left it, in silence.
TEST_F(VideoOut, TheLosslessFramesAreTheScreenshotsAndItsSoundIsTheWav) {
    const host::VideoSize size{640, 480};
    const std::vector<int> shot_frames{0, 300, 510, 810};
    std::vector<std::string> options{"--keys",       "1:space,14:esc",
                                     "--video",      file("run.mkv").string(),
                                     "--video-size", "640x480",
                                     "--video-hold", "2",
                                     "--wav",        file("run.wav").string()};
    for (int k : shot_frames) {
        const std::string shot = std::to_string(k / 60.0) + ":" + file(std::to_string(k) + ".png").string();
        options.insert(options.end(), {"--screenshot", shot});
    }
    options.insert(options.end(), {"--screenshot", "100:" + file("end.png").string()});
    const test::HeadlessRun r = run(sb16, options);
    ASSERT_EQ(r.status, 0) << r.err;

    std::vector<int> frames = shot_frames;
    frames.push_back(15 * 60);
    const auto shown = decoded_frames(file("run.mkv"), numbered(frames), size);
    ASSERT_EQ(shown.size(), frames.size());
    std::vector<int> widths;
    for (size_t i = 0; i < shot_frames.size(); ++i) {
        const test::Picture shot = test::read_png(file(std::to_string(shot_frames[i]) + ".png"));
        widths.push_back(shot.width);
        EXPECT_TRUE(shown[i] == framed(shot, size)) << "frame " << shot_frames[i];
    }
    EXPECT_EQ(widths, (std::vector<int>{720, 320, 320, 320}));
    const test::Picture end = test::read_png(file("end.png"));
    EXPECT_EQ(end.width, 720);
    EXPECT_TRUE(shown.back() == framed(end, size));

    const std::vector<int16_t> wav = wav_samples(dir_, "run.wav");
    ASSERT_GT(wav.size(), 2u * 13 * rate_hz);
    const std::vector<int16_t> heard = decoded_sound(file("run.mkv"));
    ASSERT_GE(heard.size(), wav.size());
    EXPECT_TRUE(std::equal(wav.begin(), wav.end(), heard.begin()));
    EXPECT_NEAR(static_cast<double>(heard.size() - wav.size()), 2 * 2 * rate_hz, 2);
    EXPECT_TRUE(
        std::all_of(heard.begin() + static_cast<ptrdiff_t>(wav.size()), heard.end(), [](int16_t v) { return v == 0; }));
    EXPECT_NEAR(std::stod(probe(file("run.mkv")).at("duration")), static_cast<double>(heard.size()) / 2 / rate_hz,
                1.0 / 60);
}

// With the x-ray, the video is what --screenshot saves then: the picture and
// its panel, filling the frame's 8:3 part; 2560 x 960 unless a size is given.
TEST_F(VideoOut, WithTheXrayEachFrameIsTheXrayScreenshot) {
    const test::HeadlessRun sized =
        run("0\n", {"--time-limit", "0.5", "--xray", "--video", file("x.mkv").string(), "--video-fps", "10"});
    EXPECT_EQ(sized.status, 3) << sized.err;
    const auto streams = probe(file("x.mkv"));
    EXPECT_EQ(streams.at("video.width"), "2560");
    EXPECT_EQ(streams.at("video.height"), "960");

    const host::VideoSize size{1280, 480};
    const std::vector<int> shot_frames{12, 45};
    std::vector<std::string> options{"--time-limit", "5",  "--xray",       "--video", file("run.mkv").string(),
                                     "--video-fps",  "10", "--video-size", "1280x480"};
    for (int k : shot_frames) {
        options.insert(options.end(),
                       {"--screenshot", std::to_string(k / 10.0) + ":" + file(std::to_string(k) + ".png").string()});
    }
    const test::HeadlessRun r = run(sb16, options);
    ASSERT_EQ(r.status, 3) << r.err;
    const auto shown = decoded_frames(file("run.mkv"), numbered(shot_frames), size);
    ASSERT_EQ(shown.size(), shot_frames.size());
    for (size_t i = 0; i < shot_frames.size(); ++i) {
        const test::Picture shot = test::read_png(file(std::to_string(shot_frames[i]) + ".png"));
        ASSERT_EQ(shot.width, 1280);
        EXPECT_TRUE(shown[i] == shot.rgb) << "frame " << shot_frames[i];
    }
}

// The upload-ready default: H.264 at 1440 x 1080 and 60 fps, with AAC.
TEST_F(VideoOut, TheMp4IsCloseToTheScreenshotsAndItsSoundToTheWav) {
    const test::HeadlessRun r = run(sb16, {"--time-limit", "6", "--video", file("run.mp4").string(), "--screenshot",
                                           "5:" + file("5.png").string(), "--wav", file("run.wav").string()});
    ASSERT_EQ(r.status, 3) << r.err;
    const auto streams = probe(file("run.mp4"));
    EXPECT_EQ(streams.at("video.width") + "x" + streams.at("video.height"), "1440x1080");
    EXPECT_EQ(streams.at("video.avg_frame_rate"), "60/1");
    // The AAC encoder's 1024 frames of priming stand before time 0, which the file's duration counts.
    EXPECT_NEAR(std::stod(streams.at("duration")), 6.0, 1.0 / 60 + 1024.0 / rate_hz);

    const auto shown = decoded_frames(file("run.mp4"), numbered({300}), {1440, 1080},
                                      "scale=in_color_matrix=bt709:in_range=tv:out_range=pc");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_GT(psnr(shown[0], framed(test::read_png(file("5.png")), {1440, 1080})), 35.0);

    const std::vector<int16_t> wav = wav_samples(dir_, "run.wav");
    const std::vector<int16_t> heard = decoded_sound(file("run.mp4"));
    EXPECT_NEAR(static_cast<double>(heard.size()), static_cast<double>(wav.size()), 2 * rate_hz / 60.0);
    EXPECT_GT(correlation(heard, wav), 0.99);
    // In step with the machine's mix: a second of the music is most like the wav's within a frame of its place.
    EXPECT_LE(std::abs(best_lag(heard, wav, 4 * rate_hz, rate_hz, rate_hz / 20)), rate_hz / 60);
}

// The effect waits with the key that ended the show, and the final loop
// fires it as soon as its picture is up: the file has them within a frame of
// each other, as the machine does. The same run with a key that fires
// nothing tells where the effect starts in the sound.
TEST_F(VideoOut, TheEffectStartsWithinAFrameOfTheFinalPicture) {
    const test::HeadlessRun with_effect =
        run(sb16, {"--keys", "1:space,14:esc", "--video", file("run.mkv").string(), "--video-size", "320x240"});
    ASSERT_EQ(with_effect.status, 0) << with_effect.err;
    const test::HeadlessRun without = run(sb16, {"--keys", "1:a,14:esc", "--wav", file("quiet.wav").string()});
    ASSERT_EQ(without.status, 0) << without.err;

    const std::vector<int16_t> heard = decoded_sound(file("run.mkv"));
    const std::vector<int16_t> quiet = wav_samples(dir_, "quiet.wav");
    size_t onset = 0;
    while (onset < std::min(heard.size(), quiet.size()) && heard[onset] == quiet[onset]) ++onset;
    ASSERT_LT(onset, heard.size());
    const double onset_seconds = static_cast<double>(onset / 2) / rate_hz;

    // The first frame that shows the final picture as it stays (13.5 s in).
    constexpr int first = 11 * 60, last = 810;
    const auto frames = decoded_frames(
        file("run.mkv"), "between(n\\," + std::to_string(first) + "\\," + std::to_string(last) + ")", {320, 240});
    ASSERT_EQ(frames.size(), static_cast<size_t>(last - first + 1));
    const auto frame = [&](int k) { return frames[static_cast<size_t>(k - first)]; };
    int shown = last;
    while (shown > first && frame(shown - 1) == frame(last)) --shown;
    ASSERT_GT(shown, first);
    EXPECT_LE(std::abs(onset_seconds - shown / 60.0), 1.0 / 60) << onset_seconds << " s against frame " << shown;
}

// Where the FFmpeg libraries lack one of a format's encoders, the video is
// refused with the encoder's name, before any file is made.
TEST(VideoEncoder, AMissingEncoderIsNamedAndNoFileIsMade) {
    const host::VideoFormat no_video{".mp4", "mp4", "korvax-no-such-encoder", "H.264", "aac", "AAC", 18, 0, 51};
    const host::VideoFormat no_sound{".mkv", "matroska", "ffv1", "FFV1", "korvax-no-such-encoder", "FLAC", -1, 0, 0};
    const struct {
        const host::VideoFormat* format;
        const char* error;
    } cases[] = {
        {&no_video, "the installed FFmpeg libraries have no H.264 encoder (korvax-no-such-encoder)"},
        {&no_sound, "the installed FFmpeg libraries have no FLAC encoder (korvax-no-such-encoder)"},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        const fs::path file = dir.path() / (std::string("run") + c.format->extension);
        host::VideoEncoder encoder;
        std::string error;
        EXPECT_FALSE(encoder.open({file, c.format, {64, 48}, 30, {}, host::mix_rate_hz, false}, error));
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(fs::exists(file)) << file;
    }
}

// A video that cannot be written fails the run (status 74) with the reason;
// a run that has started stops at once, before the program's end.
TEST_F(VideoOut, AVideoThatCannotBeWrittenFailsTheRun) {
    fs::create_symlink("/dev/full", file("full.mp4"));
    struct Case {
        std::string video;
        const char* said;
    };
    for (const Case& c : {Case{file("intro.avi").string(), ".mp4 (H.264 and AAC), .webm (VP9 and Opus) or .mkv"},
                          Case{file("no/folder.mkv").string(), "No such file or directory"},
                          Case{file("full.mp4").string(), "No space left on device"}}) {
        const test::HeadlessRun r = run("0\n", {"--video", c.video, "--video-size", "64x48"});
        EXPECT_EQ(r.status, 74) << c.video;
        EXPECT_NE(r.err.find("korvax: cannot write " + c.video + ": "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("Read the .nfo"), std::string::npos) << c.video;
    }
}

// korvax started as a user starts it, its standard streams on files.
struct Korvax {
    pid_t pid = -1;

    Korvax(
        const std::vector<std::string>& arguments, const fs::path& in, const fs::path& err,
        const std::function<void()>& in_child = [] {}) {
        pid = ::fork();
        if (pid != 0) return;
        in_child();
        std::freopen(in.c_str(), "r", stdin);
        std::freopen("/dev/null", "w", stdout);
        std::freopen(err.c_str(), "w", stderr);
        std::vector<char*> argv{const_cast<char*>(KORVAX_BINARY)};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(KORVAX_BINARY, argv.data());
        ::_exit(127);
    }
    ~Korvax() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // The exit status once it has ended, or -1 while it runs.
    int ended() {
        int status = 0;
        if (pid <= 0 || ::waitpid(pid, &status, WNOHANG) != pid) return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Waits for it to end, bounded only to end a broken run.
    int status() {
        for (auto end = std::chrono::steady_clock::now() + 120s; std::chrono::steady_clock::now() < end;) {
            if (const int s = ended(); s >= 0) return s;
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }
};

// What ffmpeg says decoding the whole file: nothing for a file that plays to its end.
std::string decoding_errors(const fs::path& file) {
    return test::output_of(std::string(FFMPEG_BINARY) + " -v error -i " + quoted(file.string()) + " -f null - 2>&1");
}

TEST_F(VideoOut, ARunStoppedBySigintFinishesItsFile) {
    dir_.write("answers.txt", std::string("0\n"));
    Korvax korvax({"--headless", "--dir", dir_.path().string(), "--idle-escape", "1000", "--video",
                   file("run.mp4").string(), "--video-size", "160x120"},
                  file("answers.txt"), file("err.txt"));
    // Well into the run: the file, still its partial, has grown past its header.
    const auto grown = [&] {
        std::error_code none;
        return fs::exists(file("run.mp4.partial")) && fs::file_size(file("run.mp4.partial"), none) > 100000;
    };
    while (korvax.ended() < 0 && !grown()) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(::kill(korvax.pid, SIGINT), 0) << "the run ended by itself: " << test::slurp(file("err.txt"));
    EXPECT_EQ(korvax.status(), 130);
    const std::string err = test::slurp(file("err.txt"));
    EXPECT_NE(err.find("korvax: interrupted (SIGINT); stopped.\n"), std::string::npos) << err;
    EXPECT_NE(err.find("korvax: wrote " + file("run.mp4").string()), std::string::npos) << err;
    EXPECT_GT(std::stod(probe(file("run.mp4")).at("duration")), 1.0);
    EXPECT_EQ(decoding_errors(file("run.mp4")), "");
}

// A video cut off by a full disk (here a limit on the file's size) is kept
// as its partial, beside the file that was there, and plays up to the cut.
TEST_F(VideoOut, AVideoCutOffByTheDiskIsKeptAsItsPartialAndPlaysUpToTheCut) {
    dir_.write("answers.txt", std::string("0\n"));
    for (const char* name : {"run.mkv", "run.mp4"}) {
        dir_.write(name, std::string("an older video"));
        Korvax korvax(
            {"--headless", "--dir", dir_.path().string(), "--video", file(name).string(), "--video-size", "160x120"},
            file("answers.txt"), file("err.txt"), [] {
                std::signal(SIGXFSZ, SIG_IGN);  // writes past the limit fail with EFBIG instead
                const rlimit limit{400000, 400000};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            });
        EXPECT_EQ(korvax.status(), 74) << name;
        const std::string partial = file(name).string() + ".partial";
        EXPECT_NE(test::slurp(file("err.txt")).find("File too large; what was written is in " + partial),
                  std::string::npos)
            << test::slurp(file("err.txt"));
        EXPECT_EQ(test::slurp(file(name)), "an older video");
        const std::string frames = test::output_of(std::string(FFPROBE_BINARY) +
                                                   " -v quiet -count_frames -select_streams v -show_entries "
                                                   "stream=nb_read_frames -of csv=p=0 " +
                                                   quoted(partial));
        EXPECT_GT(std::atoi(frames.c_str()), 10) << name << ": " << frames;
    }
}

// What a WAVE partial's header says it holds, and what it holds, in seconds of the mix's stereo.
std::pair<double, double> wav_seconds(const fs::path& file) {
    const std::string bytes = test::slurp(file);
    if (bytes.size() < 44) return {0, 0};
    const auto le32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
                                     static_cast<uint8_t>(bytes[at + 2]) << 16 |
                                     static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24);
    };
    return {le32(40) / (4.0 * rate_hz), (bytes.size() - 44) / (4.0 * rate_hz)};
}

// A run killed at once (as by a power cut) leaves the files that were there
// as they were, and beside them partials that play to within a second or two
// of where the run was: the WAVE's sizes said every second, the MP4 in
// fragments of a second (and what the encoder's queue held back).
TEST_F(VideoOut, AKilledRunLeavesPartialsThatPlayUpToItsLastSeconds) {
    dir_.write("answers.txt", std::string(sb16));
    dir_.write("run.wav", std::string("an older sound"));
    dir_.write("run.mp4", std::string("an older video"));
    Korvax korvax({"--headless", "--dir", dir_.path().string(), "--wav", file("run.wav").string(), "--video",
                   file("run.mp4").string(), "--video-size", "160x120", "--video-fps", "30"},
                  file("answers.txt"), file("err.txt"));
    const auto grown = [&] {
        std::error_code none;
        return fs::exists(file("run.mp4.partial")) && fs::file_size(file("run.mp4.partial"), none) > 400000;
    };
    while (korvax.ended() < 0 && !grown()) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(::kill(korvax.pid, SIGKILL), 0) << "the run ended by itself: " << test::slurp(file("err.txt"));
    EXPECT_EQ(korvax.status(), 128 + SIGKILL);
    EXPECT_EQ(test::slurp(file("run.wav")), "an older sound");
    EXPECT_EQ(test::slurp(file("run.mp4")), "an older video");

    const auto [said, held] = wav_seconds(file("run.wav.partial"));
    EXPECT_GT(held, 5.0);
    EXPECT_LE(said, held);
    EXPECT_GE(said, held - 1.0) << "the header says " << said << " s of the " << held << " s written";
    const double shown = std::stod(probe(file("run.mp4.partial")).at("duration"));
    EXPECT_GE(shown, held - 5.0) << "the video plays " << shown << " s of the run's " << held << " s";
    const std::string frames = test::output_of(std::string(FFPROBE_BINARY) +
                                               " -v quiet -count_frames -select_streams v -show_entries "
                                               "stream=nb_read_frames -of csv=p=0 " +
                                               quoted(file("run.mp4.partial").string()));
    EXPECT_GE(std::atoi(frames.c_str()), (held - 5.0) * 30) << frames;
}

}  // namespace
