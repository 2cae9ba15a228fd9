// korvax-obj2object: turns a Wavefront OBJ mesh into the intro's object format.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/input_file.h"
#include "common/output_writer.h"
#include "common/version.h"
#include "tools/object/obj_convert.h"

namespace {

// Gathers options and two file names, reads the whole OBJ file into memory, has convert_obj turn
// it into object text and writes that text out. All problems with the arguments are found before a
// file is opened, and a refused mesh ends the run before the output is touched. Messages go to
// standard error, which leaves standard output free to carry the object itself.
constexpr const char* help =
    "Usage: korvax-obj2object [OPTIONS] INPUT.obj OUTPUT\n"
    "\n"
    "Turns a Wavefront OBJ mesh into an object file the intro can show (put it in\n"
    "the intro's folder as KORVAX.001). The mesh is centred and scaled, its axes\n"
    "turned to the intro's and its faces wound the way the intro's facing test\n"
    "wants: counter-clockwise seen from outside in the OBJ file, as modellers\n"
    "write them. Flat convex faces are kept; other faces are cut into triangles,\n"
    "and a face that crosses itself is refused. Each material (or, without\n"
    "materials, each group or object) gets one of the seven shade ramps. The\n"
    "result keeps every rule the intro's reader checks; OUTPUT is written only\n"
    "when it does. OUTPUT may be - for standard output.\n"
    "\n"
    "  --radius N           the farthest vertex from the centre, 1 to 254\n"
    "                       (default 80, which keeps the object on the screen)\n"
    "  --up y|z             the OBJ axis that points up (default y)\n"
    "  --colour NAME=COLOUR the base colour of a material or group: 1-7 or\n"
    "                       grey, red, yellow, blue, purple, green, brown\n"
    "                       (otherwise names get blue, yellow, red, green,\n"
    "                       purple, brown and grey in order of first use)\n"
    "  --quiet              no notes on standard error\n"
    "  --help               this text\n"
    "  --version            the version\n"
    "\n"
    "Exit status: 0 when written, 1 when the mesh is refused or cannot be read,\n"
    "2 for bad arguments, 74 when OUTPUT cannot be written.\n";

// Hands back the exit status, so that a caller can report and leave in one statement.
int usage_error(const std::string& problem) {
    std::fprintf(stderr, "korvax-obj2object: %s\nTry --help.\n", problem.c_str());
    return 2;
}

// The whole text must be a number: "80x" stops at the x and is refused. A value too large for long
// comes back as its limit and fails the range test. On failure radius keeps its old value.
bool parse_radius(const std::string& text, int& radius) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 1 || value > 254) return false;
    radius = static_cast<int>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    tools::ConvertOptions options;
    bool quiet = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The next argument is taken as the value whatever it looks like, so "--up --quiet" is
        // refused for a bad axis instead of being read as two options.
        const bool has_value = i + 1 < argc;
        if (arg == "--help") {
            std::fputs(help, stdout);
            return 0;
        } else if (arg == "--version") {
            return common::print_version("korvax-obj2object");
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--radius") {
            // The order of the tests matters: i moves on only when a value is there, which keeps
            // the index inside argv.
            if (!has_value || !parse_radius(argv[++i], options.radius)) return usage_error("--radius needs 1 to 254");
        } else if (arg == "--up") {
            const std::string up = has_value ? argv[++i] : "";
            if (up != "y" && up != "z") return usage_error("--up needs y or z");
            options.up = up == "y" ? tools::ConvertOptions::Up::y : tools::ConvertOptions::Up::z;
        } else if (arg == "--colour") {
            const std::string pair = has_value ? argv[++i] : "";
            // Splits at the last equals sign, since a material name may hold one itself: "a=b=red"
            // gives the name "a=b" and the colour red. A missing sign and an unknown colour both
            // end as 0 and share one message.
            const size_t equals = pair.rfind('=');
            const int colour = equals == std::string::npos ? 0 : tools::colour_number(pair.substr(equals + 1));
            if (colour == 0) return usage_error("--colour needs NAME=COLOUR, the colour 1-7 or a ramp's name");
            // When a name is given twice, the later colour replaces the earlier.
            options.colours[pair.substr(0, equals)] = colour;
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            return usage_error("unknown option " + arg);
        } else {
            // A lone "-" counts as a file name, so that it can stand for standard output in second
            // place.
            files.push_back(arg);
        }
    }
    // Checked after the loop, so --help and --version work without any files.
    if (files.size() != 2) return usage_error("give an OBJ file and an output file");

    std::string read_error;
    const std::optional<std::vector<uint8_t>> bytes = common::read_input_file(files[0], read_error);
    // An empty optional means the read failed; an empty file still goes on to the converter.
    if (!bytes) {
        std::fprintf(stderr, "korvax-obj2object: cannot read %s: %s\n", files[0].c_str(), read_error.c_str());
        return 1;
    }
    // The converter is given the bare name, without folders: "models/ship.obj" becomes "ship.obj".
    const std::string source = std::filesystem::path(files[0]).filename().string();
    const tools::Conversion result = tools::convert_obj(std::string(bytes->begin(), bytes->end()), source, options);
    // Notes come before the error test, so a refused mesh still shows what was noted about it.
    if (!quiet) {
        for (const std::string& note : result.notes) std::fprintf(stderr, "%s: %s\n", files[0].c_str(), note.c_str());
    }
    if (!result.error.empty()) {
        std::fprintf(stderr, "korvax-obj2object: %s\n", result.error.c_str());
        return 1;
    }
    if (files[1] == "-") {
        // Text may sit in the stream's buffer after fputs succeeds, so a full disk may show up
        // only at the flush.
        if (std::fputs(result.object_text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
            std::fprintf(stderr, "korvax-obj2object: cannot write to standard output\n");
            return 74;  // sysexits' EX_IOERR
        }
    } else {
        // Both calls come before the write, so that the program name and the signal handling are
        // in place while it runs.
        common::set_output_program_name("korvax-obj2object");
        common::remove_partials_on_signals();
        const std::string& text = result.object_text;
        std::string error;
        if (!common::write_output_file(
                files[1], std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), error)) {
            std::fprintf(stderr, "korvax-obj2object: cannot write %s: %s\n", files[1].c_str(), error.c_str());
            return 74;  // sysexits' EX_IOERR
        }
    }
    // Reached only after a successful write.
    if (!quiet) {
        std::fprintf(stderr, "korvax-obj2object: %d %s, %d %s\n", result.vertex_count,
                     result.vertex_count == 1 ? "vertex" : "vertices", result.face_count,
                     result.face_count == 1 ? "face" : "faces");
    }
    return 0;
}
