/*
 * Checks the picture tools by what the intro's own picture object makes of their files. The PCX
 * encoder is called directly, and its bytes are compared with the layout of the format and with
 * what comes back through show_in_machine. The two programs are run through a shell by run(), and
 * the files they write go down the same path. Shown palettes hold 6 bits to a colour part, so
 * their values go from 0 to 63.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "indexed_image.h"
#include "pcx_writer.h"
#include "picture/picture.h"
#include "png_file.h"
#include "support/test_machine.h"

namespace {

using korvax::ErrorCode;
using korvax::Picture;
using picture_tools::IndexedImage;
using picture_tools::Rgb;
using picture_tools::RgbImage;

struct CommandResult {
    int status;
    std::string output;
};

// Runs a command line through the shell and keeps what it printed on both streams.
CommandResult run(const std::string& command) {
    CommandResult r{};
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.output.append(buffer, n);
    // pclose waits for the command and returns a wait status, which must be unpacked before it can
    // be compared with an exit code; -1 marks an end that was no ordinary exit.
    const int status = ::pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// What the picture object makes of a file: its status, palette and decoded pixels.
struct Shown {
    ErrorCode status;
    korvax::Palette palette;
    std::vector<uint8_t> pixels;
};

Shown show_in_machine(const std::vector<uint8_t>& file) {
    test::TestMachine t;
    t.dir.write("P.PCX", file);
    Picture picture(t.machine, "P.PCX");
    // Status and palette are taken before the decode, so the status says nothing of the decoding;
    // a decode that fails is reported against the calling test by the expectation below.
    Shown shown{picture.status(), picture.palette, std::vector<uint8_t>(Picture::pixel_count)};
    const pc::FarPtr out = t.machine.far_heap().allocate(Picture::pixel_count);
    EXPECT_EQ(picture.decode(out, Picture::pixel_count), ErrorCode::none);
    t.machine.memory().read_block(out, shown.pixels);
    return shown;
}

// Rows 0 to 99 hold runs of five equal pixels. In the rows below them each pixel differs from its
// neighbour and the value wraps from 255 to 0, so singles of every value occur.
IndexedImage pattern_image() {
    IndexedImage image{320, 200, std::vector<uint8_t>(64000), {}};
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) image.pixels[size_t(y) * 320 + x] = static_cast<uint8_t>(y < 100 ? x / 5 : x + y);
    // Steps of 4 leave the low two bits clear, so cutting to 6 bits loses nothing: entry 100 is
    // 400 - 256 = 144, and 144 >> 2 = 36.
    for (int i = 0; i < 768; ++i) image.palette[size_t(i)] = static_cast<uint8_t>(i * 4);
    return image;
}

TEST(PcxWriter, WritesWhatThePictureObjectReads) {
    const IndexedImage image = pattern_image();
    const std::vector<uint8_t> file = picture_tools::encode_pcx(image);
    EXPECT_EQ(file[0], 0x0A);
    EXPECT_EQ(file[3], 8);  // bits per pixel
    EXPECT_EQ(file[8] | file[9] << 8, 319);
    EXPECT_EQ(file[10] | file[11] << 8, 199);
    EXPECT_EQ(file[file.size() - 769], 0x0C);
    EXPECT_EQ(file.size(), 128 + picture_tools::encode_pcx_pixels(image).size() + 769);

    const Shown shown = show_in_machine(file);
    EXPECT_EQ(shown.status, ErrorCode::none);
    EXPECT_EQ(shown.pixels, image.pixels);
    for (size_t i = 0; i < 768; ++i) ASSERT_EQ(shown.palette[i], image.palette[i] >> 2) << i;
}

// In PCX a byte with both top bits set is a run length in its low six bits, so the longest run is
// 0xFF, 63 pixels. A lone 200 would be taken for a length, while 191 is the highest value that can
// stand alone.
TEST(PcxWriter, CodesRunsOfUpTo63AndHighSinglesAsRunsOfOne) {
    IndexedImage image{320, 200, std::vector<uint8_t>(64000, 7), {}};
    image.pixels[0] = 200;
    image.pixels[1] = 191;
    const std::vector<uint8_t> coded = picture_tools::encode_pcx_pixels(image);
    // Row 0: 200 as a run of one, 191 alone, then 318 sevens as 5 runs of 63 and one of 3.
    const std::vector<uint8_t> first_row{0xC1, 200, 191, 0xFF, 7, 0xFF, 7, 0xFF, 7, 0xFF, 7, 0xFF, 7, 0xC3, 7};
    EXPECT_EQ(std::vector<uint8_t>(coded.begin(), coded.begin() + 15), first_row);
    // A full row of sevens is 5 x 63 + 5 pixels, six runs in 12 bytes, which makes 15 + 2388 =
    // 2403 in all.
    EXPECT_EQ(coded.size(), 15 + 199 * 12u);  // runs stop at the end of every row
}

class Png2Pcx : public testing::Test {
protected:
    std::string path(const std::string& name) const { return (dir.path() / name).string(); }
    void write_png(const std::string& name, const RgbImage& image) const {
        std::string error;
        // A failed ASSERT_TRUE leaves only this helper; the calling test goes on.
        ASSERT_TRUE(picture_tools::write_png(path(name), image, error)) << error;
    }
    CommandResult convert(const std::string& arguments) const {
        // The arguments reach the shell unquoted, so a path with a space in it would be split.
        return run(std::string(PNG2PCX_BINARY) + " " + arguments);
    }

    test::TempDir dir;
};

TEST_F(Png2Pcx, TurnsAPngOfAnySizeIntoAPictureTheIntroShows) {
    RgbImage gradient(640, 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) gradient.at(x, y) = {x / 640.0f, y / 480.0f, 0.5f};
    write_png("in.png", gradient);
    for (const char* options : {"", "--dither", "--dither=0.5 --fit", "--crop --colours 16"}) {
        SCOPED_TRACE(options);
        const CommandResult r = convert(std::string(options) + " " + path("in.png") + " " + path("out.pcx"));
        ASSERT_EQ(r.status, 0) << r.output;
        const Shown shown = show_in_machine(dir.read("out.pcx"));
        EXPECT_EQ(shown.status, ErrorCode::none);
        // The top left is dark, the bottom right bright red and green, as in the source.
        const uint8_t* top_left = &shown.palette[shown.pixels[320 * 2 + 2] * 3];
        // Red and green reach 63 each at most, so a sum above 100 needs at least 38 of both.
        const uint8_t* bottom_right = &shown.palette[shown.pixels[320 * 197 + 317] * 3];
        EXPECT_LT(top_left[0] + top_left[1], 20);
        EXPECT_GT(bottom_right[0] + bottom_right[1], 100);
    }
}

TEST_F(Png2Pcx, KeepsTheCodedDataWithinWhatTheIntroLoads) {
    // Noise in every colour: singles of 192 and above would cost two bytes each.
    RgbImage noise(320, 200);
    uint32_t state = 1;
    auto next = [&] { return static_cast<float>((state = state * 1664525u + 1013904223u) >> 24) / 255.0f; };
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) noise.at(x, y) = {next(), next(), next()};
    write_png("noise.png", noise);
    const CommandResult r = convert("--dither " + path("noise.png") + " " + path("noise.pcx"));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<uint8_t> file = dir.read("noise.pcx");
    // 897 is the 128-byte header and the 769 bytes of the palette block. One byte for each of
    // 64000 pixels leaves 1535 to spare, so few singles may cost two bytes.
    EXPECT_LE(file.size() - 897, 65535u);
    EXPECT_EQ(show_in_machine(file).status, ErrorCode::none);
}

TEST_F(Png2Pcx, SaysWhatIsWrong) {
    dir.write("not.png", std::string("GIF89a, not a PNG"));
    {
        // A grey picture of one pixel more than 4096 x 4096: a few kilobytes, refused before it is decoded.
        png_image huge{};
        // libpng refuses a png_image whose version is not set.
        huge.version = PNG_IMAGE_VERSION;
        huge.width = 4097;
        huge.height = 4096;
        huge.format = PNG_FORMAT_GRAY;
        const std::vector<uint8_t> grey(size_t{4097} * 4096, 128);
        ASSERT_NE(png_image_write_to_file(&huge, path("huge.png").c_str(), 0, grey.data(), 0, nullptr), 0);
    }
    // Status 2 answers a wrong command line, 1 an input that cannot be used. The cases with status
    // 2 name an a.png that this test never makes, so the options are judged before the input is
    // opened.
    const struct {
        std::string arguments;
        int status;
        const char* says;
    } cases[] = {
        {"--help", 0, "Usage: png2pcx"},
        {"", 2, "an input PNG and an output PCX file are needed"},
        {"--sharpen a.png b.pcx", 2, "unknown option --sharpen"},
        {"--dither=2 a.png b.pcx", 2, "the dither level must be 0 to 1"},
        {"--colours 300 a.png b.pcx", 2, "--colours needs a whole number from 2 to 256"},
        {path("missing.png") + " " + path("out.pcx"), 1, "missing.png"},
        {path("not.png") + " " + path("out.pcx"), 1, "not.png"},
        {path("huge.png") + " " + path("out.pcx"), 1,
         "huge.png: the picture is 4097 x 4096, 16781312 pixels; at most 16 megapixels (4096 x 4096"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CommandResult r = convert(c.arguments);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
    EXPECT_FALSE(dir.exists("out.pcx"));
}

TEST(MakePictures, DrawsBothPicturesTheSameEveryTime) {
    test::TempDir first, second;
    for (const test::TempDir* dir : {&first, &second}) {
        // One thread fixes the order in which OpenMP work is done, so the two runs can be compared
        // byte for byte.
        const CommandResult r =
            run(std::string("OMP_NUM_THREADS=1 ") + MAKE_PICTURES_BINARY + " " + dir->path().string());
        ASSERT_EQ(r.status, 0) << r.output;
    }
    for (const char* name : {"KORVAX.002", "KORVAX.004"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> file = first.read(name);
        // Equal files make one decode enough for both.
        EXPECT_EQ(file, second.read(name));
        const Shown shown = show_in_machine(file);
        EXPECT_EQ(shown.status, ErrorCode::none);
        // A real picture: most of the palette in use, and no part of it left flat.
        std::vector<bool> used(256);
        for (uint8_t p : shown.pixels) used[p] = true;
        EXPECT_GT(std::count(used.begin(), used.end(), true), 200);
    }
}

}  // namespace
