/*
 * Runs the sound setup dialog on an emulated machine with scripted answers and checks the prompts
 * it prints, the 8-byte record it fills and the SOUND.CFG that results. A shared helper runs the
 * dialog, writes the record and returns the written bytes; the tests on early end of input and on
 * read-only files drive the machine themselves. Answers are consumed in the order source, port,
 * IRQ, DMA channel and rate, and source 0 ends the dialog after the first. The dialog must succeed
 * before its record is written to the file.
 */
#include "driver/sound_setup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/entry.h"
#include "pc/core/card_wiring.h"
#include "pc/dos/dos.h"
#include "support/korvax_object.h"
#include "support/test_machine.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr const char* source_menu =
    "\nSelect Sound Source...\n\n0. No Sound\n1. Sound Blaster\n2. Sound Blaster Pro\n3. Sound Blaster 16\n"
    "4. Gravis Ultrasound\n>";

// The search resumes one character past each match, so overlapping matches count too.
size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The dialog and the setup file, as the program runs them.
Bytes setup_file_after(const std::string& answers, std::string* printed = nullptr) {
    test::TestMachine t(answers);
    pc::Machine& m = t.machine;
    const pc::FarPtr record = m.program_data("setup", 8);
    EXPECT_TRUE(korvax::run_sound_setup(m, record));
    korvax::write_setup_file(m, record);
    if (printed != nullptr) *printed = t.host.output;
    EXPECT_FALSE(t.dir.exists("SOUND.CFG"));  // the run's own layer holds it, not the folder
    // A file that was never written becomes an empty vector, which equals none of the expected
    // 8-byte records, so the caller's comparison reports it.
    return t.machine.dos().written_file("SOUND.CFG").value_or(Bytes{});
}

// A record holds the card number followed by a zero byte, the port low byte first, one byte each
// for IRQ and DMA channel, then the rate low byte first. Answers 2, 7, 7, 2, 4 give card 3, port
// 280h, IRQ 15, DMA channel 3 and 55F0h, which is 22000.
TEST(SoundSetup, AnswersBecomeTheRecordThroughTheTables) {
    const struct {
        const char* answers;
        Bytes record;
    } cases[] = {
        {"0\n", {0, 0, 0, 0, 0, 0, 0, 0}},
        // Sound Blaster, the rate capped at 22050.
        {"1\n1\n1\n1\n7\n", {1, 0, 0x20, 0x02, 3, 1, 0x22, 0x56}},
        {"1\n0\n0\n0\n5\n", {1, 0, 0x10, 0x02, 2, 0, 0x22, 0x56}},
        // Sound Blaster Pro: 22000 is below the cap.
        {"2\n7\n7\n2\n4\n", {3, 0, 0x80, 0x02, 15, 3, 0xF0, 0x55}},
        {"2\n3\n3\n1\n6\n", {3, 0, 0x40, 0x02, 7, 1, 0x22, 0x56}},
        // Sound Blaster 16 keeps 44100.
        {"3\n1\n2\n1\n7\n", {4, 0, 0x20, 0x02, 5, 1, 0x44, 0xAC}},
        {"3\n5\n5\n0\n0\n", {4, 0, 0x60, 0x02, 11, 0, 0x40, 0x1F}},
        // Gravis Ultrasound.
        {"4\n2\n4\n1\n3\n", {5, 0, 0x30, 0x02, 10, 1, 0x20, 0x4E}},
        {"4\n6\n6\n2\n1\n", {5, 0, 0x70, 0x02, 12, 3, 0xE0, 0x2E}},
        {"4\n4\n0\n0\n2\n", {5, 0, 0x50, 0x02, 2, 0, 0x80, 0x3E}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(setup_file_after(c.answers), c.record) << c.answers;
    }
}

TEST(SoundSetup, AsksTheFirstQuestionOnlyForNoSound) {
    std::string printed;
    setup_file_after("0\n", &printed);
    // Compared whole, so a second question or a line printed while writing the file would fail
    // here.
    EXPECT_EQ(printed, source_menu);
}

// The port, IRQ and DMA menus list what a card can be wired to: line N names entry N.
TEST(SoundSetup, TheWiringMenusListTheCardWiringTable) {
    std::string printed;
    // Source 1 brings up the wiring menus, and the four zeros carry the dialog through port, IRQ,
    // DMA channel and rate to its end.
    setup_file_after("1\n0\n0\n0\n0\n", &printed);
    const auto entries = [](const auto& choices, const char* format) {
        std::string text;
        for (size_t i = 0; i < choices.size(); ++i) {
            char value[8];
            // The cast gives %X and %u the unsigned int they require, whatever integer type the
            // table holds.
            std::snprintf(value, sizeof value, format, static_cast<unsigned>(choices[i]));
            text += std::to_string(i) + ". " + value + "\n";
        }
        return text;
    };
    const struct {
        const char* title;
        std::string entries;
    } menus[] = {
        {"Select I/O Port...", entries(pc::card_wiring::io_ports, "%X")},
        {"Select IRQ...", entries(pc::card_wiring::irqs, "%u")},
        {"Select DMA Channel...", entries(pc::card_wiring::dma_channels, "%u")},
    };
    for (const auto& menu : menus) {
        std::string menu_text = "\n";  // appended: "\n" + std::string draws a false -Wrestrict from GCC 12 at -O3
        menu_text += menu.title;
        // The prompt directly after the last entry makes the search fail when a menu has more
        // lines than its table.
        menu_text += "\n\n" + menu.entries + ">";
        EXPECT_NE(printed.find(menu_text), std::string::npos) << menu.title;
    }
}

TEST(SoundSetup, AnAnswerOutsideTheMenuOrNotANumberAsksAgain) {
    std::string printed;
    // The empty line and the spaces before the 1 are passed over without a new question. After the
    // refused 9, the answers 1, 3, 1, 1 select port 220h, IRQ 7, DMA channel 1 and 12000, which is
    // 2EE0h.
    const Bytes record = setup_file_after("5\nx\n-1\n\n  1\n9\n1\n3\n1\n1\n", &printed);
    EXPECT_EQ(record, (Bytes{1, 0, 0x20, 0x02, 7, 1, 0xE0, 0x2E}));
    // The source question four times (5, x and -1 refused), the port question twice (9 refused).
    EXPECT_EQ(occurrences(printed, source_menu), 4u);
    EXPECT_EQ(occurrences(printed, "Select I/O Port..."), 2u);
    EXPECT_EQ(occurrences(printed, "Select IRQ..."), 1u);
}

// After a refused answer the rest of its line goes, whichever line end the
// input uses: a CR alone ends a line as LF and CRLF do.
TEST(SoundSetup, ARefusedAnswerIsSkippedToItsLineEndOfAnyKind) {
    for (const char* end : {"\n", "\r", "\r\n"}) {
        std::string answers;
        // The answer with a space in it shows that the whole line is dropped: if only the x went,
        // the y would be refused as well and the source menu would appear a fourth time.
        for (const char* answer : {"5", "x y", "1", "9", "1", "3", "1", "1"}) answers += std::string(answer) + end;
        std::string printed;
        EXPECT_EQ(setup_file_after(answers, &printed), (Bytes{1, 0, 0x20, 0x02, 7, 1, 0xE0, 0x2E})) << answers;
        EXPECT_EQ(occurrences(printed, source_menu), 3u) << answers;
        EXPECT_EQ(occurrences(printed, "Select I/O Port..."), 2u) << answers;
    }
}

TEST(SoundSetup, EndOfInputEndsTheDialogBeforeAnythingIsWritten) {
    // The input ends before the first answer, at the IRQ question after two good answers, and
    // after a refused answer.
    for (const char* answers : {"", "1\n2\n", "7\n"}) {
        test::TestMachine t(answers);
        EXPECT_FALSE(korvax::run_sound_setup(t.machine, t.machine.program_data("setup", 8))) << answers;
    }
    test::TestMachine t("1\n2\n");
    test::put_korvax_object(t.dir);
    EXPECT_EQ(korvax::korvax_main(t.machine), 1);
    EXPECT_FALSE(t.dir.exists("SOUND.CFG"));
    EXPECT_NE(t.host.output.find("the input ended"), std::string::npos);
}

TEST(SetupFile, AnOlderFileThatCannotBeRewrittenIsWhatIsReadBack) {
    test::TestMachine t("3\n1\n2\n1\n7\n");
    // This differs from the answered record in card, port, IRQ, DMA channel and rate, so neither
    // can be mistaken for the other.
    const Bytes older{5, 0, 0x40, 0x02, 7, 3, 0x40, 0x1F};
    t.dir.write("SOUND.CFG", older);
    t.dir.make_read_only("SOUND.CFG");
    pc::Machine& m = t.machine;
    const pc::FarPtr record = m.program_data("setup", 8);
    ASSERT_TRUE(korvax::run_sound_setup(m, record));
    korvax::write_setup_file(m, record);
    // The read goes into the same memory the dialog filled, so the new answers are replaced by the
    // older file's bytes, and 0 reports success.
    EXPECT_EQ(korvax::read_setup_file(m, record), 0);
    Bytes read_back(8);
    m.memory().read_block(record, read_back);
    EXPECT_EQ(read_back, older);
    EXPECT_EQ(m.dos().open_handle_count(), 0);
}

TEST(SetupFile, AFailedReadBackSaysSoAndEndsWithStatusOne) {
    test::TestMachine t("0\n");
    t.dir.write("SOUND.CFG", Bytes{1, 2, 3});  // too short, and it cannot be replaced
    t.dir.make_read_only("SOUND.CFG");
    test::put_korvax_object(t.dir);
    EXPECT_EQ(korvax::korvax_main(t.machine), 1);
    // Answer 0 prints the source menu alone, so the message has to follow its prompt directly,
    // with nothing said about the failed write.
    EXPECT_EQ(t.host.output, std::string(source_menu) + "Please run SETUP.EXE to configure.\n");
    EXPECT_EQ(t.dir.read("SOUND.CFG").size(), 3u);
    EXPECT_EQ(t.machine.dos().open_handle_count(), 0);
}

}  // namespace
