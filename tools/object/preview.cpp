// korvax-object-preview: draws frames of an object file as the intro turns
// it, into one PNG, so that a design can be looked at before it is used.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/output_writer.h"
#include "common/version.h"
#include "intro/intro_palette.h"
#include "png_file.h"
#include "tools/object/object_frame.h"
#include "tools/object/object_machine.h"
#include "vector/mesh.h"

namespace {

// Draws a run of frames of one object and lays them out as a grid in a single RGB sheet. The
// angles are shared program state that each step moves on, so the cells must be drawn in order,
// after the object is loaded and prepared. Each frame of palette indices is turned into RGB as it
// is copied into its cell, and the sheet is written once all cells are filled.
constexpr const char* help =
    "Usage: korvax-object-preview [OPTIONS] OBJECT PNG\n"
    "\n"
    "Reads OBJECT (a file in the intro's object format, such as KORVAX.001) with\n"
    "the intro's own reader and draws frames of it turning, as the show turns it,\n"
    "side by side into PNG. A file the intro would refuse is refused the same way,\n"
    "and so is one in which it finds no vertex or no face, which would draw nothing.\n"
    "\n"
    "  --frames N        how many frames (default 12)\n"
    "  --columns N       frames per row of the sheet (default 4)\n"
    "  --every N         draw every Nth frame of the show (default 1)\n"
    "  --help            this text\n"
    "  --version         the version\n"
    "\n"
    "Frames follow the show's fade-in: angle_x steps by 10 and angle_y by 9\n"
    "degrees a frame, from 0. PNG is written as PNG.partial and put in place when\n"
    "complete (a device or a /dev path such as /dev/stdout is written through).\n"
    "Exit status 0 on success, 1 when the object is refused, 2 for bad arguments,\n"
    "74 when the PNG cannot be written.\n";

struct Options {
    std::string object;
    std::string png;
    int frames = 12;
    int columns = 4;
    int every = 1;
};

// Refuses text with no digits, with anything after them ("12x") or outside 1 to 1000, and then
// leaves value as it was. The lower bound matters to main, which divides by the column count.
bool parse_count(const char* text, int& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < 1 || parsed > 1000) return false;
    value = static_cast<int>(parsed);
    return true;
}

// 0 to go on, otherwise the exit status.
int parse(int argc, char** argv, Options& options) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::fputs(help, stdout);
            // Zero already means go on, so -1 stands for finished with success; main turns it into
            // exit status 0.
            return -1;
        }
        if (arg == "--version") {
            const int status = common::print_version("korvax-object-preview");
            // A failure to print the version keeps its own status.
            return status == 0 ? -1 : status;
        }
        // Picks the field to fill, so the three numeric options share one check; null means the
        // argument is not one of them.
        int* target = arg == "--frames"    ? &options.frames
                      : arg == "--columns" ? &options.columns
                      : arg == "--every"   ? &options.every
                                           : nullptr;
        if (target != nullptr) {
            if (i + 1 >= argc || !parse_count(argv[++i], *target)) {
                std::fprintf(stderr, "korvax-object-preview: %s needs a number from 1 to 1000\n", arg.c_str());
                return 2;
            }
        } else if (arg.starts_with("--")) {
            std::fprintf(stderr, "korvax-object-preview: unknown option %s\nTry --help.\n", arg.c_str());
            return 2;
        } else {
            // Only a double dash marks an option, so "-x" is taken as a file name.
            files.push_back(arg);
        }
    }
    if (files.size() != 2) {
        std::fprintf(stderr, "korvax-object-preview: give an object file and a PNG file\nTry --help.\n");
        return 2;
    }
    options.object = files[0];
    options.png = files[1];
    return 0;
}

std::string counted(int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Cells are numbered row by row and stand one pixel apart: with 4 columns, cell 5 starts at left
// 321 and top 241. The gap is never written, so the sheet's fill shows there as lines. The sheet
// must be large enough for the cell, as nothing is clipped.
void place(const tools::Frame& frame, int cell, int columns, int sheet_width, std::vector<uint8_t>& rgb) {
    const int left = (cell % columns) * (tools::frame_width + 1);
    const int top = (cell / columns) * (tools::frame_height + 1);
    for (int y = 0; y < tools::frame_height; ++y) {
        for (int x = 0; x < tools::frame_width; ++x) {
            const uint8_t index = frame[y * tools::frame_width + x];
            uint8_t* out = &rgb[3 * ((top + y) * sheet_width + left + x)];
            // Stretches 0 to 63 over 0 to 255, rounding down: 63 gives 255 and 32 gives 129.
            for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(korvax::intro_palette[3 * index + c] * 255 / 63);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    const int parsed = parse(argc, argv, options);
    if (parsed != 0) return parsed < 0 ? 0 : parsed;

    tools::ObjectMachine machine;
    const int status = machine.load(options.object, stderr);
    if (status != 0) return status;
    // The intro takes an object of no faces and shows nothing: here that is a wrong file, not a picture.
    if (korvax::mesh.vertex_count == 0 || korvax::mesh.face_count == 0) {
        std::fprintf(stderr,
                     "korvax-object-preview: %s holds nothing to draw: the intro reads %s and %s from it (a Wavefront "
                     "OBJ mesh goes through korvax-obj2object first)\n",
                     options.object.c_str(), counted(korvax::mesh.vertex_count, "vertex", "vertices").c_str(),
                     counted(korvax::mesh.face_count, "face", "faces").c_str());
        return 1;
    }
    tools::prepare_object();

    // With fewer frames than columns the sheet narrows to fit: 3 frames at the default 4 columns
    // make a row of 3.
    const int columns = std::min(options.columns, options.frames);
    // Rounds up, so 13 frames in 4 columns take 4 rows; the three cells left over stay grey.
    const int rows = (options.frames + columns - 1) / columns;
    // No line follows the last column or row, hence the minus one: the default 4 by 3 sheet is
    // 1283 by 722 pixels.
    const int width = columns * (tools::frame_width + 1) - 1;
    const int height = rows * (tools::frame_height + 1) - 1;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 96);  // grey lines between frames
    tools::Frame frame;
    for (int cell = 0; cell < options.frames; ++cell) {
        // Steps come before the drawing, so the first cell is already turned: with --every 5 it
        // shows angle_x at 50 and angle_y at 45 degrees, and the next cell goes on from there.
        for (int skip = 0; skip < options.every; ++skip) tools::step_object_angles();
        tools::draw_object_frame(frame);
        place(frame, cell, columns, width, rgb);
    }
    std::string error;
    // The output name and signal handling are set up before the PNG is begun, so they hold for the
    // whole write.
    common::set_output_program_name("korvax-object-preview");
    common::remove_partials_on_signals();
    if (!picture_tools::write_png(options.png, picture_tools::RgbImage::from_rgb8(width, height, rgb), error)) {
        std::fprintf(stderr, "korvax-object-preview: %s\n", error.c_str());
        return 74;  // sysexits' EX_IOERR
    }
    return 0;
}
