/*
 * Runs the C runtime's calls on a test machine and compares them with known results: streams over
 * files put in its directory, number scanning from console input, the far heap and the delay. Each
 * test, and each scanning case, builds its own TestMachine, so no file, input or clock reading
 * carries over. Bulk reads land in far memory, which the tests then look into through the machine.
 */
#include "crt/crt.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/dos/console.h"
#include "pc/machine.h"
#include "support/test_machine.h"

namespace {

using pc::FarPtr;

std::string read_all_text(pc::Machine& m, pc::CrtFile* file) {
    std::string out;
    for (int c = pc::crt_fgetc(m, file); c != pc::crt_eof; c = pc::crt_fgetc(m, file))
        out.push_back(static_cast<char>(c));
    return out;
}

TEST(CrtStreams, TextModeReadsLineEndPairsAsOneAndStopsAtCtrlZ) {
    test::TestMachine t;
    // The literal is split because a hex escape takes in every hex digit that follows, and the "a"
    // of "after" is one.
    t.dir.write("A.TXT", std::string("1,\r\n2\r3\r\n\x1A"
                                     "after"));
    pc::Machine& m = t.machine;
    pc::CrtFile* text = pc::crt_fopen(m, "a.txt", "r");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(read_all_text(m, text), "1,\n2\r3\n");
    // Ctrl-Z stays the end of the text: a further read gives the end again, not the "a" behind it.
    EXPECT_EQ(pc::crt_fgetc(m, text), pc::crt_eof);
    pc::crt_fclose(m, text);

    pc::CrtFile* binary = pc::crt_fopen(m, "A.TXT", "rb");
    // Binary mode keeps all bytes: ten up to and including Ctrl-Z, then the five of "after".
    EXPECT_EQ(read_all_text(m, binary).size(), 15u);
    pc::crt_fclose(m, binary);
}

TEST(CrtStreams, ReadSeekAndTellAgreeThroughTheBuffer) {
    test::TestMachine t;
    std::vector<uint8_t> bytes(3000);
    // A step of 7 repeats only after 256 bytes, so a read that is off by less than that gives a
    // wrong value.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    t.dir.write("DATA.BIN", bytes);
    pc::Machine& m = t.machine;
    pc::CrtFile* file = pc::crt_fopen(m, "DATA.BIN", "rb");
    ASSERT_NE(file, nullptr);

    EXPECT_EQ(pc::crt_fgetc(m, file), bytes[0]);
    EXPECT_EQ(pc::crt_ftell(m, file), 1);
    const FarPtr buffer = m.far_heap().allocate(2000);
    EXPECT_EQ(pc::crt_fread(m, buffer, 1, 2000, file), 2000u);
    // The fgetc took byte 0, so the block starts at file byte 1 and its last byte is file byte
    // 2000.
    EXPECT_EQ(m.memory().read8(buffer + 1999), bytes[2000]);
    EXPECT_EQ(pc::crt_ftell(m, file), 2001);

    EXPECT_EQ(pc::crt_fseek(m, file, -769, pc::crt_seek_end), 0);
    EXPECT_EQ(pc::crt_fgetc(m, file), bytes[3000 - 769]);
    EXPECT_NE(pc::crt_fseek(m, file, -3001, pc::crt_seek_end), 0);  // before the start
    EXPECT_EQ(pc::crt_fseek(m, file, 2990, pc::crt_seek_set), 0);
    EXPECT_EQ(pc::crt_fread(m, buffer, 1, 64, file), 10u);  // short at the end
    pc::crt_fclose(m, file);
}

TEST(CrtStreams, ABufferInFarMemoryHoldsWhatWasReadAhead) {
    test::TestMachine t;
    t.dir.write("P.PCX", std::string(6000, 'x'));
    pc::Machine& m = t.machine;
    pc::CrtFile* file = pc::crt_fopen(m, "P.PCX", "rb");
    const FarPtr buffer = m.far_heap().allocate(5000);
    // The buffer is handed over before the first read, so that this read already fills it.
    ASSERT_EQ(pc::crt_setvbuf(m, file, buffer, pc::crt_buffer_full, 5000), 0);
    EXPECT_EQ(pc::crt_fgetc(m, file), 'x');
    EXPECT_EQ(m.memory().read8(buffer + 4999), 'x');  // a whole buffer was read
    EXPECT_EQ(m.memory().read8(buffer + 5000), 0);
    pc::crt_fclose(m, file);
}

TEST(CrtConsole, ScanIntFollowsPercentD) {
    const struct {
        // 70000 - 65536 is 4464 and 40000 - 65536 is -25536. A sign without digits is used up, so
        // "-x" leaves the x, while "abc" loses nothing. A next of -1 means that the input is used
        // up.
        const char* input;
        int result;
        int16_t value;
        int next;  // the next byte left in the input
    } cases[] = {
        {"7\n", 1, 7, '\n'},          {"  \n\t 42x", 1, 42, 'x'},    {"-5\n", 1, -5, '\n'},
        {"+3 ", 1, 3, ' '},           {"70000\n", 1, 4464, '\n'},  // 16 bits, wrapping
        {"40000\n", 1, -25536, '\n'}, {"abc\n", 0, 0, 'a'},          {"-x", 0, 0, 'x'},
        {"", pc::crt_eof, 0, -1},     {"   \n", pc::crt_eof, 0, -1},
    };
    for (const auto& c : cases) {
        test::TestMachine t(c.input);
        int16_t value = 0;
        EXPECT_EQ(pc::crt_scan_int(t.machine, &value), c.result) << c.input;
        EXPECT_EQ(value, c.value) << c.input;
        EXPECT_EQ(t.machine.console().read(), c.next) << c.input;
    }
}

TEST(CrtMemory, FarmallocTakesFromTheMachinesFarHeap) {
    pc::MachineSettings settings;
    settings.far_heap_bytes = 64000;
    test::TestMachine t({}, settings);
    pc::Machine& m = t.machine;
    EXPECT_EQ(pc::crt_farcoreleft(m), 64000u);
    const FarPtr block = pc::crt_farmalloc(m, 1000);
    EXPECT_FALSE(block.is_null());
    // The heap shrinks by more than the 1000 bytes asked for, and freeing the block gives all of
    // it back.
    EXPECT_LT(pc::crt_farcoreleft(m), 64000u - 1000);
    pc::crt_farfree(m, block);
    EXPECT_EQ(pc::crt_farcoreleft(m), 64000u);
}

TEST(CrtMisc, DelayRunsOnTheMachinesClock) {
    test::TestMachine t;
    pc::crt_delay(t.machine, 350);
    EXPECT_EQ(t.machine.now_ps(), 350 * pc::ps_per_ms);
}

}  // namespace
