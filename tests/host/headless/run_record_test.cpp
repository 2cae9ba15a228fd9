/*
 * Checks the run record, a text of settings, data files and timed events that a headless run
 * writes under --record and a later run takes back under --replay. The first tests drive the
 * writer and reader alone, on a file or a string. The next ones make a record, by a run or by
 * hand, replay it in a DataFolder and compare frame logs, sound and the record made again. Others
 * check which records and options are refused, and with what words. The last two check that the
 * program's globals start afresh in a process that has run it before, without which a replay there
 * could differ from its recording.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/run_record.h"
#include "display/modex_screen.h"
#include "host/base/run_inputs.h"
#include "support/child_process.h"
#include "support/data_files.h"
#include "support/headless_run.h"
#include "support/headless_settings.h"
#include "support/test_machine.h"
#include "picture/palette.h"
#include "vector/face_order.h"
#include "vector/renderer.h"
#include "vector/transform.h"

namespace {

using common::RunEvent;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, just as an empty file does.
std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A folder with the data files of a short run: the intro's object, small pictures, a small module and effect.
struct DataFolder {
    test::TempDir dir;
    DataFolder() {
        test::put_data_files(dir);
    }
    // Records, logs and WAVE files named through this lie beside the data files, in the same
    // folder the run gets as --dir.
    std::string at(const std::string& name) const { return (dir.path() / name).string(); }
    // Builds the arguments only; nothing is run here. With {"--replay", p} the result is
    // --headless, --dir, the folder, --replay, p, which serves run_headless and parse_options
    // alike.
    std::vector<std::string> run(std::vector<std::string> more) const {
        std::vector<std::string> arguments{"--headless", "--dir", dir.path().string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    }
};

// Parses from memory, so a bad record needs no file. On failure the result is empty and error
// holds the message.
std::optional<common::RunRecord> read(const std::string& text, std::string& error) {
    std::istringstream in(text);
    return common::read_run_record(in, error);
}

TEST(RunRecord, ReadsWhatItWrites) {
    const test::TempDir dir;
    common::RunRecord head;
    head.settings = {{"rtc", "1995-09-01 20:00:00"}, {"sb-port", "220"}};
    head.data = {{"KORVAX.001", "missing"}};
    // Times may repeat but not fall from one event to the next. The clock event carries two
    // values, both at or after its own time; the others carry one and leave the last field 0.
    // Console 51 is the byte of the character '3'.
    const std::vector<RunEvent> events{{0, RunEvent::Kind::console, 51, 0},
                                       {5, RunEvent::Kind::clock, 9, 12},
                                       {12, RunEvent::Kind::key, 0x011B, 0},
                                       {12, RunEvent::Kind::key, 0x3920, 0},
                                       {40, RunEvent::Kind::stop, 130, 0}};
    // The calls go in this order: open takes the settings and data files, which must stand before
    // the events, write adds one event at a time, and finish reports whether the file is whole.
    // Only then is it read back.
    common::RunRecordWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(dir.path() / "run.txt", head, error)) << error;
    for (const RunEvent& event : events) writer.write(event);
    ASSERT_TRUE(writer.finish(error)) << error;

    const auto record = common::read_run_record_file(dir.path() / "run.txt", error);
    ASSERT_TRUE(record) << error;
    EXPECT_EQ(record->settings, head.settings);  // the date keeps its space
    EXPECT_EQ(record->data, head.data);
    EXPECT_EQ(record->events, events);  // same-time events keep their order
    // 20 characters are the first line with its newline, 19 and 1, so this pins the version number
    // too.
    EXPECT_EQ(slurp(dir.path() / "run.txt").substr(0, 20), "korvax-run-record 1\n");
    // The record as text (the page's form of it) is the file, line for line.
    common::RunRecord whole = head;
    // The writer was given head without events, so they are added here to make the text form cover
    // the same content as the file.
    whole.events = events;
    EXPECT_EQ(common::run_record_text(whole), slurp(dir.path() / "run.txt"));
}

TEST(RunRecord, ABadRecordIsOneLineSayingWhere) {
    const std::string head = "korvax-run-record 1\nsetting sb-port 220\n";
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"", "it is empty, not a run record"},
        {"hello\n", "line 1: not a run record"},
        {"korvax-run-record 7\n", "line 1: version 7 of the run record, which this korvax cannot read"},
        {head + "10 key 011B\n5 key 3920\n", "line 4: its time is before the time of the event above it"},
        {head + "10 key zz\n", "line 3: 'zz' is not a key word"},
        {head + "10 kez 011B\n", "line 3: no event of that kind"},
        {head + "x key 011B\n", "line 3: 'x' is not a time in picoseconds"},
        {head + "10 console 300\n", "line 3: '300' is not a byte"},
        {head + "10 console -2\n", "line 3: '-2' is not a byte"},
        {head + "10 clock 5 20\n", "line 3: a clock event needs"},
        {head + "10 key\n", "line 3: a key event needs 1 value"},
        {head + "10 end 0\n20 key 011B\n", "line 4: nothing may follow the run's end"},
        {head + "10 key 011B\nsetting far-heap 500\n", "line 4: settings and data files come before the events"},
        {head + "setting rtc\n", "line 3: setting needs a name and a value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(read(c.text, error));
        // Only the start is compared, because some expected texts stop partway, such as "a clock
        // event needs". A message shorter than the expected text still fails.
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);
        // The command line prints this message after its own prefix as a single line, so it must
        // not bring a newline.
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

// A headless run recorded, then replayed with nothing else given: the same frames and sound, the same end.
TEST(RunRecord, AReplayGivesTheRecordedRunsFramesAndSound) {
    const DataFolder data;
    const auto first =
        test::run_headless("", data.run({"--setup", "sb16", "--keys", "3:space,9:space,9.5:esc", "--record",
                                         data.at("run.txt"), "--frame-log", data.at("a.log"), "--wav", data.at("a.wav")}));
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string record = slurp(data.at("run.txt"));
    EXPECT_NE(record.find("setting sound-blaster sb16\n"), std::string::npos);
    // The key given as 3:space comes back as 3 s in picoseconds, 3 x 10^12, with its key word in
    // hex. The newline in front makes sure the time is matched from its first digit.
    EXPECT_NE(record.find("\n3000000000000 key 3920\n"), std::string::npos);
    // Only the status is pinned, not the time at which the run ended.
    EXPECT_NE(record.find(" end 0\n"), std::string::npos);

    // Calls the preparation step directly, to show that it accepts the record and leaves it in
    // options.replay before a whole run relies on that.
    host::HostOptions options = host::parse_options(data.run({"--replay", data.at("run.txt")})).options;
    ASSERT_EQ(host::prepare_replay(options, stderr), 0);
    ASSERT_NE(options.replay, nullptr);
    // Recorded again as it is replayed: the same record.
    const auto again = test::run_headless("", data.run({"--replay", data.at("run.txt"), "--record", data.at("again.txt"),
                                                        "--frame-log", data.at("b.log"), "--wav", data.at("b.wav")}));
    // The status is asserted before the files are compared, since two logs that were never written
    // would both read as empty and match.
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(slurp(data.at("b.log")), slurp(data.at("a.log")));
    EXPECT_EQ(slurp(data.at("b.wav")), slurp(data.at("a.wav")));
    // Equal text means the replay took on the recorded settings as well as the events, though
    // neither --setup nor --keys was given to it.
    EXPECT_EQ(slurp(data.at("again.txt")), record);
}

// The replay is steered by the record alone: keys after a stop never reach the PC, and the stop's status stands.
TEST(RunRecord, AReplayStopsWhereTheRecordedRunWasStopped) {
    const DataFolder data;
    // Written by hand: bytes 48 and 10 are "0" and a newline, the dialog's answer for no sound.
    // The stop at 2500000000000 ps is 2.5 s, or 2500.0 ms in the frame log, and its status 143 is
    // 128 + 15, as SIGTERM gives.
    const std::string record =
        "korvax-run-record 1\nsetting idle-escape 0\n0 console 48\n0 console 10\n2500000000000 stop 143\n";
    data.dir.write("run.txt", record);
    const auto replay = test::run_headless(
        "", data.run({"--replay", data.at("run.txt"), "--record", data.at("again.txt"), "--frame-log", data.at("f.log")}));
    EXPECT_EQ(replay.status, 143) << replay.err;
    EXPECT_NE(slurp(data.at("again.txt")).find("\n2500000000000 stop 143\n"), std::string::npos);
    // Frames up to the stop and none after: the last a refresh or less before it.
    std::istringstream log(slurp(data.at("f.log")));
    double last_ms = 0;
    // The milliseconds are the second field: the text after the first space is parsed and stod
    // halts at the next one. An empty log would leave last_ms at 0 and fail the lower bound below.
    for (std::string line; std::getline(log, line);) last_ms = std::stod(line.substr(line.find(' ') + 1));
    EXPECT_LE(last_ms, 2500.0);
    EXPECT_GT(last_ms, 2480.0);
}

// A window's clock stops (jumps where the host fell behind) fall wherever the
// window's waits fell; a replay makes each in the wait that spans it, so that
// a host with more events of its own (the audio's beats of --wav) replays the
// same frames as one with none.
TEST(RunRecord, TheClocksStopsAreMadeWhereverTheReplaysWaitsFall) {
    const DataFolder data;
    ASSERT_EQ(test::run_headless("", data.run({"--setup", "sb16", "--keys", "9:space,9.5:esc", "--record",
                                               data.at("plain.txt")}))
                  .status,
              0);
    // Jumps of a few refreshes in the pictures, the show and the final screen, and a stop that woke early.
    std::map<int64_t, std::string> stops{{5'333'700'000'001, "5333800000000 5391000000000"},
                                         {6'100'000'000'000, "6100000000000 6100000000000"},
                                         {7'770'000'000'123, "7780000000000 7850000000000"},
                                         {9'200'000'000'000, "9300000000000 9240000000000"}};
    // Merges the stops into the plain record by time. Each one due at or before an event's time is
    // written ahead of that event, because the reader refuses times that go back. The stop at 9.2
    // s, for example, lands after the Space at 9 s and no later than just before the Escape at 9.5
    // s.
    std::istringstream plain(slurp(data.at("plain.txt")));
    std::string jumped;
    for (std::string line; std::getline(plain, line);) {
        // Event lines begin with their time, while the version, setting and data lines begin with
        // a letter and are copied unchanged. The test also guards stoll below, which throws on a
        // line without a leading number. The cast is needed because isdigit is undefined for
        // negative char values.
        const bool event = !line.empty() && std::isdigit(static_cast<unsigned char>(line[0]));
        while (event && !stops.empty() && stops.begin()->first <= std::stoll(line)) {
            jumped += std::to_string(stops.begin()->first) + " clock " + stops.begin()->second + "\n";
            // Taking the stop out moves begin() to the next one, so each is written once.
            stops.erase(stops.begin());
        }
        jumped += line + "\n";
    }
    // A stop later than the last event would never be written and would still be here.
    ASSERT_TRUE(stops.empty());
    data.dir.write("jumped.txt", jumped);
    // This replay and the next differ in one thing, the --wav output, so a difference in frames
    // can only come from the sound being written.
    const auto quiet = test::run_headless("", data.run({"--replay", data.at("jumped.txt"), "--frame-log",
                                                        data.at("quiet.log")}));
    const auto heard = test::run_headless("", data.run({"--replay", data.at("jumped.txt"), "--frame-log",
                                                        data.at("heard.log"), "--wav", data.at("heard.wav")}));
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    ASSERT_EQ(heard.status, 0) << heard.err;
    const std::string log = slurp(data.at("quiet.log"));
    // Comparing inside EXPECT_TRUE keeps two whole frame logs out of the failure message.
    EXPECT_TRUE(log == slurp(data.at("heard.log"))) << "the frames differ with the audio's beats";
    // And the stops were made: the program missed the retraces they jumped over, as the window's did.
    ASSERT_EQ(test::run_headless("", data.run({"--replay", data.at("plain.txt"), "--frame-log", data.at("plain.log")}))
                  .status,
              0);
    // Without this the test would also pass if both replays ignored the clock events, for their
    // logs would then still be equal.
    EXPECT_FALSE(log == slurp(data.at("plain.log")));
}

// A record of other data files or other settings: said, status 2, nothing run; --replay-anyway runs it.
TEST(RunRecord, AReplayOfOtherDataOrSettingsIsSaidAndNotRun) {
    const DataFolder data;
    // No --sb-port or --rtc is given, yet the messages below quote 220 and 1995-09-01 20:00:00
    // from the record: it holds defaults as well as options that were given.
    ASSERT_EQ(test::run_headless("", data.run({"--setup", "none", "--record", data.at("run.txt")})).status, 0);
    {
        host::HostOptions options = host::parse_options(data.run({"--replay", data.at("run.txt"), "--sb-port", "230",
                                                                  "--rtc", "2001-01-01 00:00:00"}))
                                        .options;
        const test::TempDir err;
        std::FILE* said = std::fopen((err.path() / "err").c_str(), "w");
        EXPECT_EQ(host::prepare_replay(options, said), 2);
        // Closing flushes the messages to the file, so it has to come before slurp.
        std::fclose(said);
        const std::string text = slurp(err.path() / "err");
        EXPECT_NE(text.find("--sb-port is 230 here, 220 in the record"), std::string::npos) << text;
        EXPECT_NE(text.find("--rtc is 2001-01-01 00:00:00 here, 1995-09-01 20:00:00 in the record"), std::string::npos);
        EXPECT_NE(text.find("--replay-anyway"), std::string::npos);
    }
    // Two kinds of difference, one file with other contents and one gone, each with its own
    // message. KORVAX.001 is untouched and must not be named.
    data.dir.write("KORVAX.005", std::string("not the effect"));
    std::filesystem::remove(data.dir.path() / "KORVAX.002");
    host::HostOptions options = host::parse_options(data.run({"--replay", data.at("run.txt")})).options;
    const test::TempDir err;
    std::FILE* said = std::fopen((err.path() / "err").c_str(), "w");
    EXPECT_EQ(host::prepare_replay(options, said), 2);
    std::fclose(said);
    const std::string text = slurp(err.path() / "err");
    EXPECT_NE(text.find("KORVAX.002 is missing here"), std::string::npos) << text;
    EXPECT_NE(text.find("KORVAX.005 is not the file the record was made with"), std::string::npos);
    EXPECT_EQ(text.find("KORVAX.001"), std::string::npos);

    // The folder is still the changed one, so --replay-anyway is all that turns the 2 above into
    // 0. Only the preparation is checked here, not a run.
    host::HostOptions anyway = host::parse_options(data.run({"--replay", data.at("run.txt"), "--replay-anyway"})).options;
    std::FILE* quiet = std::fopen("/dev/null", "w");
    EXPECT_EQ(host::prepare_replay(anyway, quiet), 0);
    std::fclose(quiet);
}

TEST(RunRecord, TheCommandLineSaysABadRecordInOneLineWithStatusTwo) {
    const DataFolder data;
    data.dir.write("bad.txt", std::string("korvax-run-record 1\n5 key 011B\n2 key 011B\n"));
    const auto out = data.dir.path() / "out.txt", err = data.dir.path() / "err.txt";
    // A process of its own, since the exit status and the exact text on standard error are what is
    // checked. The record's third line goes back from time 5 to 2.
    test::Child korvax = test::Child::spawn({KORVAX_BINARY, "--headless", "--dir", data.dir.path().string(),
                                             "--replay", data.at("bad.txt"), "--frame-log", data.at("f.log")},
                                            {}, "/dev/null", out.string(), err.string());
    EXPECT_EQ(korvax.wait_for(std::chrono::seconds(60)), 2);
    EXPECT_EQ(slurp(err), "korvax: --replay " + data.at("bad.txt") +
                              ": line 3: its time is before the time of the event above it\n");
    EXPECT_FALSE(std::filesystem::exists(data.at("f.log")));  // nothing was run
    // Even the dialog's menu was not printed, so the refusal came before the program started.
    EXPECT_EQ(slurp(out), "");
}

// The clash is found while the options are parsed, before the record is read: r.txt is never
// created here.
TEST(RunRecord, ReplayTakesNoAnswersOrKeysOfItsOwn) {
    EXPECT_EQ(host::parse_options({"--replay", "r.txt", "--setup", "none"}).error,
              "--setup and --replay: the record holds the answers");
    EXPECT_EQ(host::parse_options({"--replay", "r.txt", "--keys", "1:esc"}).error,
              "--keys and --replay: the record holds the keys");
}

// The program's own globals start afresh with every run: a second run in one
// process gives what a run in a process of its own gives.
TEST(RunRecord, TwoRunsInOneProcessGiveTheOutputsOfTwoProcesses) {
    const DataFolder data;
    // This run uses another sound setup and other keys than the two compared below, so that
    // anything it left in the globals could show in the second run's frames.
    ASSERT_EQ(test::run_headless("", data.run({"--setup", "sb", "--keys", "4:space,8:esc"})).status, 0);
    const auto second = test::run_headless("", data.run({"--setup", "none", "--keys", "6:space,7:esc", "--frame-log",
                                                         data.at("in-process.log")}));
    ASSERT_EQ(second.status, 0) << second.err;
    // The same setup and keys as the second run above, in a process where no run came before.
    test::Child korvax = test::Child::spawn({KORVAX_BINARY, "--headless", "--dir", data.dir.path().string(), "--setup",
                                             "none", "--keys", "6:space,7:esc", "--frame-log", data.at("own.log")},
                                            {}, "/dev/null", "/dev/null", "/dev/null");
    ASSERT_EQ(korvax.wait_for(std::chrono::seconds(120)), 0);
    EXPECT_EQ(slurp(data.at("in-process.log")), slurp(data.at("own.log")));
}

// What a run stopped halfway leaves in the program's globals is gone when the next one starts.
TEST(RunRecord, EveryRunStartsFromTheProgramsGlobalsAsLoaded) {
    // Stands in for a stopped run: each value differs from the one expected below. previous_box is
    // the one that does not start at zero but as full_screen_box.
    korvax::angle_x = 123;
    korvax::visible_count = 7;
    korvax::previous_box = {1, 2, 3, 4};
    korvax::modex_screen.hidden_page_offset = 19200;
    korvax::fade_work_palette[0] = 63;
    test::TestMachine t("", test::headless_settings());
    pc::Pc face(t.machine);
    // The lambda takes the place of the program's main function, so the globals are seen as the
    // program would find them when it begins.
    const int status = face.run([](pc::Cpu&) {
        EXPECT_EQ(korvax::angle_x, 0);
        EXPECT_EQ(korvax::visible_count, 0);
        EXPECT_EQ(korvax::previous_box, korvax::full_screen_box);
        EXPECT_EQ(korvax::modex_screen.hidden_page_offset, 0);
        EXPECT_EQ(korvax::fade_work_palette[0], 0);
        return 5;
    });
    // The 5 returned by the lambda also proves that it ran; otherwise the checks inside it could
    // be skipped without a sign.
    EXPECT_EQ(status, 5);
}

}  // namespace
