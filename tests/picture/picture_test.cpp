/*
 * Tests Picture, which checks a PCX file and takes its palette on construction, then holds the
 * image in far memory either still coded or decoded, or decodes it straight from the file. Each
 * test writes its file into the machine's directory before it constructs the picture. Results are
 * read back from emulated far memory and compared with the source bytes, and heap counts show that
 * blocks are given back. Several tests choose the heap size or take memory away to steer which way
 * loading or decoding goes.
 */
#include "picture/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pc/core/fault.h"
#include "support/pcx_fixture.h"
#include "support/test_machine.h"

namespace {

using korvax::ErrorCode;
using korvax::Picture;

// 64000 pixels with rows of runs and of single bytes, so both rules are used.
std::vector<uint8_t> test_pixels() {
    // Even rows hold runs of 40 equal pixels with values 200 to 207. Odd rows hold values below
    // 128 in which neighbours always differ, so they have no runs.
    std::vector<uint8_t> pixels(Picture::pixel_count);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const size_t x = i % 320, y = i / 320;
        pixels[i] = y % 2 == 0 ? static_cast<uint8_t>(x / 40 + 200) : static_cast<uint8_t>((x ^ y) & 0x7F);
    }
    return pixels;
}

std::vector<uint8_t> read_far(pc::Machine& m, pc::FarPtr at, size_t count) {
    std::vector<uint8_t> bytes(count);
    m.memory().read_block(at, bytes);
    return bytes;
}

// The size of the far heap decides what load can hold, so tests set it to reach a certain branch.
pc::MachineSettings heap_of(uint32_t bytes) {
    pc::MachineSettings settings;
    settings.far_heap_bytes = bytes;
    return settings;
}

TEST(PictureConstruction, ReadsThePaletteShiftedToSixBits) {
    test::TestMachine t;
    std::vector<uint8_t> palette(768, 0);
    palette[0] = 255;
    palette[1] = 128;
    palette[2] = 3;
    palette[767] = 4;
    // The file is stored in upper case and opened in lower case: the lookup ignores case, while
    // file_name keeps the caller's spelling.
    t.dir.write("KORVAX.002", test::pcx_file(test::pcx_encode(test_pixels()), palette));
    Picture picture(t.machine, "korvax.002");
    EXPECT_EQ(picture.status(), ErrorCode::none);
    // Each component is shifted right by two: 255 gives 63, 128 gives 32, 3 gives 0 and 4 gives 1.
    EXPECT_EQ(picture.palette[0], 63);
    EXPECT_EQ(picture.palette[1], 32);
    EXPECT_EQ(picture.palette[2], 0);
    EXPECT_EQ(picture.palette[767], 1);
    EXPECT_EQ(std::string(picture.file_name.data()), "korvax.002");
    // Construction takes no pixel data; that waits for load.
    EXPECT_EQ(picture.loaded, 0);
    EXPECT_TRUE(picture.pixels.is_null());
}

TEST(PictureConstruction, ReportsFilesItCannotUse) {
    const std::vector<uint8_t> palette(768, 200);
    // Each file breaks one rule. The 800-byte one is filled with 0Ch, so a marker is found
    // wherever it is looked for and only the size, less than 128 + 769 = 897, can rule it out.
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        ErrorCode status;
    } cases[] = {
        {"no marker", test::pcx_file({1, 2, 3}, palette, 0x0B), ErrorCode::file_format_error},
        {"no pixel data", test::pcx_file({}, palette), ErrorCode::file_format_error},
        {"shorter than header and trailer", std::vector<uint8_t>(800, 0x0C), ErrorCode::file_format_error},
        {"empty", {}, ErrorCode::file_format_error},
        {"coded data over 65535 bytes", test::pcx_file(std::vector<uint8_t>(65536, 1), palette),
         ErrorCode::file_format_error},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TestMachine t;
        t.dir.write("P.PCX", c.file);
        Picture picture(t.machine, "P.PCX");
        EXPECT_EQ(picture.status(), c.status);
        EXPECT_EQ(picture.palette[0], 0);  // the palette is not read
        EXPECT_EQ(picture.file_name[0], '\0');
        // A picture whose construction failed refuses to load, with an error of its own rather
        // than the first status.
        EXPECT_EQ(picture.load(Picture::load_decoded), ErrorCode::subroutine_error);
    }
    test::TestMachine t;
    Picture missing(t.machine, "NONE.PCX");
    EXPECT_EQ(missing.status(), ErrorCode::open_error);

    // 65535 bytes is the most a 16-bit size can hold; one byte more was refused above.
    t.dir.write("BIG.PCX", test::pcx_file(std::vector<uint8_t>(65535, 1), palette));
    EXPECT_EQ(Picture(t.machine, "BIG.PCX").status(), ErrorCode::none);  // the largest packed size
}

TEST(PictureLoad, HoldsCodedOrDecodedDataByModeAndFreeMemory) {
    const std::vector<uint8_t> pixels = test_pixels();
    const std::vector<uint8_t> coded = test::pcx_encode(pixels);
    // Guards the cases with a 63000-byte heap, which must have room for the coded data but not for
    // 64000 pixels.
    ASSERT_LT(coded.size(), 40000u);
    // Mode 2 prefers decoded pixels, falls back to coded data when 64000 bytes aren't free, and
    // fails when even that doesn't fit. Mode 1 has no such fallback, so the same 63000 bytes end
    // in not_enough_memory.
    const struct {
        const char* what;
        uint32_t heap_bytes;
        uint8_t mode;
        ErrorCode result;
        uint8_t loaded;
        uint8_t packed;
    } cases[] = {
        {"mode 0", 200000, 0, ErrorCode::none, 1, 1},
        {"mode 1", 200000, 1, ErrorCode::none, 1, 0},
        {"any other mode decodes", 200000, 9, ErrorCode::none, 1, 0},
        {"mode 2, 64000 free", 64000 + 5000, 2, ErrorCode::none, 1, 0},
        {"mode 2, below 64000 but room for the coded data", 63000, 2, ErrorCode::none, 1, 1},
        {"mode 2, below the packed size", static_cast<uint32_t>(coded.size()) - 16, 2, ErrorCode::not_enough_memory, 0,
         0},
        {"mode 1, no room", 63000, 1, ErrorCode::not_enough_memory, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TestMachine t({}, heap_of(c.heap_bytes));
        pc::Machine& m = t.machine;
        t.dir.write("KORVAX.004", test::pcx_file(coded, std::vector<uint8_t>(768, 40)));
        {
            // The inner scope ends the picture's life while the machine still exists, so the heap
            // can be checked after the destructor.
            Picture picture(m, "KORVAX.004");
            ASSERT_EQ(picture.status(), ErrorCode::none);
            EXPECT_EQ(picture.load(c.mode), c.result);
            EXPECT_EQ(picture.loaded, c.loaded);
            EXPECT_EQ(picture.packed, c.packed);
            // One block after a successful load and none after a failed one: anything taken for
            // the work itself has been released by now.
            EXPECT_EQ(m.far_heap().blocks_in_use(), c.loaded);
            if (c.loaded && c.packed) {
                EXPECT_EQ(picture.packed_size, coded.size());
                EXPECT_EQ(read_far(m, picture.pixels, coded.size()), coded);
            }
            if (c.loaded && !c.packed) {
                EXPECT_EQ(read_far(m, picture.pixels, pixels.size()), pixels);
            }
        }
        EXPECT_EQ(m.far_heap().blocks_in_use(), 0u);  // the destructor gave the data back
    }
}

TEST(PictureLoad, ASecondLoadChangesNothing) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    t.dir.write("P.PCX", test::pcx_file(test::pcx_encode(test_pixels()), {}));
    Picture picture(m, "P.PCX");
    ASSERT_EQ(picture.load(Picture::load_coded), ErrorCode::none);
    const pc::FarPtr held = picture.pixels;
    const uint32_t free_bytes = m.far_heap().total_free_bytes();
    // The mode of the second call is ignored. It returns none although the picture stays coded, so
    // callers have to look at packed to know what they hold.
    EXPECT_EQ(picture.load(Picture::load_decoded), ErrorCode::none);
    EXPECT_EQ(picture.pixels, held);
    EXPECT_EQ(picture.packed, 1);
    EXPECT_EQ(m.far_heap().total_free_bytes(), free_bytes);
}

TEST(PictureLoad, AFileThatGoesAwayAfterConstructionIsAnOpenError) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    t.dir.write("P.PCX", test::pcx_file(test::pcx_encode(test_pixels()), {}));
    Picture picture(m, "P.PCX");
    // The constructor has read the file already, but load needs it again for the pixel data.
    std::filesystem::remove(t.dir.path() / "P.PCX");
    // Leaves about 30000 bytes, too few for decoded pixels. Both loads below still report the
    // missing file and not the lack of memory.
    const pc::FarPtr taken = m.far_heap().allocate(m.far_heap().free_bytes() - 30000);
    EXPECT_EQ(picture.load(Picture::load_by_free_memory), ErrorCode::open_error);
    EXPECT_EQ(picture.load(Picture::load_coded), ErrorCode::open_error);
    m.far_heap().release(taken);
    // With room again, load gets as far as decoding, and a failure there comes back as
    // subroutine_error instead of open_error. The count below shows that no pixel block is left
    // behind.
    EXPECT_EQ(picture.load(Picture::load_decoded), ErrorCode::subroutine_error);
    EXPECT_EQ(m.far_heap().blocks_in_use(), 0u);
}

// Decoding, from the held coded data and from the file: both read the same
// stream, and both yield 255 past its end.
class PictureDecode : public testing::TestWithParam<uint8_t> {
protected:
    // A picture whose coded data is `coded`, loaded as the test's parameter
    // says: coded data held, or nothing held (decoded from the file).
    Picture& make(const std::vector<uint8_t>& coded) {
        t.dir.write("P.PCX", test::pcx_file(coded, {}));
        picture.emplace(t.machine, "P.PCX");
        if (GetParam() == 1) {
            EXPECT_EQ(picture->load(Picture::load_coded), ErrorCode::none);
        }
        return *picture;
    }
    // Needs make first, since picture is empty until then. The output is filled with AAh, and look
    // asks for that many bytes past the length, so a write beyond the end becomes visible.
    std::vector<uint8_t> decode(uint16_t length, size_t look = 0) {
        const pc::FarPtr out = t.machine.far_heap().allocate(length + look + 1);
        t.machine.memory().fill(out, 0xAA, length + look + 1);
        EXPECT_EQ(picture->decode(out, length), ErrorCode::none);
        std::vector<uint8_t> bytes = read_far(t.machine, out, length + look);
        t.machine.far_heap().release(out);
        return bytes;
    }

    // Declared before picture and so destroyed after it: the picture's destructor still needs the
    // machine's heap.
    test::TestMachine t;
    // Optional because the file must be written before a Picture can be constructed from it.
    std::optional<Picture> picture;
};

TEST_P(PictureDecode, FollowsTheRunLengthRule) {
    // 5, a run of 3 x 7, a run of none that still eats its value, 191 by itself, a run of one 200.
    make({5, 0xC3, 7, 0xC0, 9, 191, 0xC1, 200});
    // A byte with both top bits set is a run whose count is in the low six bits; 191 (BFh) is the
    // highest that stands for itself. The output adds up to 1 + 3 + 0 + 1 + 1 = 6 pixels.
    EXPECT_EQ(decode(6), (std::vector<uint8_t>{5, 7, 7, 7, 191, 200}));
}

TEST_P(PictureDecode, CutsARunAtTheLength) {
    std::vector<uint8_t> coded(90, 1);  // 90 single pixels, then a run of 63
    // FFh is a run of 63, but only 10 pixels are left of the 100 asked for.
    coded.push_back(0xFF);
    coded.push_back(4);
    make(coded);
    std::vector<uint8_t> expected(105, 0xAA);  // nothing written past the length
    // The order of the two fills matters: the second overwrites the first 90, which leaves 4 in
    // places 90 to 99 and AAh in the last five.
    std::fill_n(expected.begin(), 100, 4);
    std::fill_n(expected.begin(), 90, 1);
    EXPECT_EQ(decode(100, 5), expected);
}

// Past the coded data the file goes on with the marker and the palette,
// which decode as pixels too; only past the end of the file come 255s.
TEST_P(PictureDecode, FillsWith255PastTheEndOfTheData) {
    make({1, 2, 0xC2, 3});
    std::vector<uint8_t> expected{1, 2, 3, 3};
    // From the file, the four pixels are followed by the marker 0Ch and 768 zero palette bytes,
    // 773 in all, before the 255s begin. Held data ends after the four.
    if (GetParam() == 0) {
        expected.push_back(0x0C);
        expected.resize(expected.size() + 768, 0);
    }
    expected.resize(Picture::pixel_count, 255);
    EXPECT_EQ(decode(Picture::pixel_count), expected);
}

TEST_P(PictureDecode, ARunByteLastTakesTheNextByteAsItsValue) {
    // The run of four has no value byte in the coded data, so the decoder takes whatever its
    // source gives next.
    make({8, 0xC4});
    if (GetParam() == 1) {
        EXPECT_EQ(decode(6), (std::vector<uint8_t>{8, 255, 255, 255, 255, 255}));  // past the held data
    } else {
        EXPECT_EQ(decode(6), (std::vector<uint8_t>{8, 12, 12, 12, 12, 0}));  // the marker, then the palette
    }
}

TEST_P(PictureDecode, DecodesAWholePictureAndReleasesWhatItTook) {
    const std::vector<uint8_t> pixels = test_pixels();
    make(test::pcx_encode(pixels));
    // One block if coded data is held, none otherwise; decoding has to return to the same count.
    const uint32_t blocks = t.machine.far_heap().blocks_in_use();
    EXPECT_EQ(decode(Picture::pixel_count), pixels);
    EXPECT_EQ(t.machine.far_heap().blocks_in_use(), blocks);
}

INSTANTIATE_TEST_SUITE_P(HeldOrFromFile, PictureDecode, testing::Values(0, 1),
                         [](const testing::TestParamInfo<uint8_t>& info) {
                             return info.param == 1 ? "HeldCodedData" : "FromTheFile";
                         });

TEST(PictureDecodeFromFile, WorksWithoutRoomForTheStreamBuffer) {
    // Once the output has its 64000 bytes, about 100 are left, so no 5000-byte buffer can be had
    // and decoding has to manage without one.
    test::TestMachine t({}, heap_of(64100));
    pc::Machine& m = t.machine;
    const std::vector<uint8_t> pixels = test_pixels();
    t.dir.write("P.PCX", test::pcx_file(test::pcx_encode(pixels), {}));
    Picture picture(m, "P.PCX");
    const pc::FarPtr out = m.far_heap().allocate(Picture::pixel_count);
    ASSERT_LT(m.far_heap().free_bytes(), 5000u);
    EXPECT_EQ(picture.decode(out, Picture::pixel_count), ErrorCode::none);
    EXPECT_EQ(read_far(m, out, pixels.size()), pixels);
}

TEST(PictureDecodeFromFile, UsesAFarBlockOf5000BytesAsTheStreamBuffer) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    t.dir.write("P.PCX", test::pcx_file(test::pcx_encode(test_pixels()), {}));
    Picture picture(m, "P.PCX");
    const pc::FarPtr out = m.far_heap().allocate(Picture::pixel_count);
    const uint32_t free_before = m.far_heap().free_bytes();
    // The stream's buffer is the next block the heap hands out; it holds the first 5000 bytes of the file.
    const pc::FarPtr expected_buffer = m.far_heap().allocate(5000);
    // Freed again so that decode gets the same block, which works only if nothing else allocates
    // in between.
    m.far_heap().release(expected_buffer);
    // Cleared first, so file bytes found there later must come from the decode.
    m.memory().fill(expected_buffer, 0, 5000);
    EXPECT_EQ(picture.decode(out, 10), ErrorCode::none);
    const std::vector<uint8_t> file = t.dir.read("P.PCX");
    // The buffer matches the file from offset 128 to 5127, so it was filled from the end of the
    // header on. Ten pixels are enough to cause a whole fill, and the bytes stay readable after
    // the block is released.
    EXPECT_EQ(read_far(m, expected_buffer, 5000), std::vector<uint8_t>(file.begin() + 128, file.begin() + 5128));
    EXPECT_EQ(m.far_heap().free_bytes(), free_before);
}

// Decoded pixels are not a coded stream, so decode refuses them and leaves the output as it was.
TEST(PictureDecodeHeld, WritesNothingOverDecodedPixels) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    t.dir.write("P.PCX", test::pcx_file(test::pcx_encode(test_pixels()), {}));
    Picture picture(m, "P.PCX");
    ASSERT_EQ(picture.load(Picture::load_decoded), ErrorCode::none);
    const pc::FarPtr out = m.far_heap().allocate(16);
    m.memory().fill(out, 0xAA, 16);
    EXPECT_EQ(picture.decode(out, 16), ErrorCode::unknown_error);
    EXPECT_EQ(read_far(m, out, 16), std::vector<uint8_t>(16, 0xAA));
}

// The host can end a run inside any wait; a picture destroyed on the way out
// must not stop the machine a second time from its destructor.
TEST(PictureLifetime, ARunTheHostEndsWhileAPictureIsHeldEndsByThatAbort) {
    pc::MachineSettings settings;
    // The limit of one second lies before the end of the two-second wait, so the wait throws
    // RunAborted and the picture is destroyed during unwinding. A second exception leaving the
    // destructor at that point would end the process through std::terminate.
    settings.time_limit_ps = pc::ps_per_second;
    test::TestMachine t({}, settings);
    pc::Machine& m = t.machine;
    t.dir.write("P.PCX", test::pcx_file(test::pcx_encode(test_pixels()), {}));
    EXPECT_THROW(
        {
            Picture picture(m, "P.PCX");
            ASSERT_EQ(picture.load(Picture::load_decoded), ErrorCode::none);
            m.wait_until(2 * pc::ps_per_second);
        },
        pc::RunAborted);
}

}  // namespace
