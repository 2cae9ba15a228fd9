// make-pictures: draws the intro's two pictures, KORVAX.002 (the opening
// picture) and KORVAX.004 (the end picture), and writes them as PCX files.
// Everything is drawn in code from fixed seeds, so every run makes the same files.
#include <cstdio>
#include <string>
#include <string_view>

#include "art/scenes.h"
#include "indexed_image.h"
#include "pcx_writer.h"
#include "png_file.h"

namespace {
using namespace picture_tools;

constexpr const char* help_text =
    "Usage: make-pictures [--preview DIR] OUTPUT_DIR\n"
    "\n"
    "Draws the intro's pictures and writes them into OUTPUT_DIR as KORVAX.002\n"
    "(the opening picture) and KORVAX.004 (the end picture): 320 x 200 PCX files\n"
    "of 256 colours.\n"
    "\n"
    "Options:\n"
    "  --preview DIR  also write each picture as a PNG into DIR, as drawn\n"
    "                 (NAME-full.png) and as the VGA shows it (NAME.png)\n"
    "  --help         show this text\n";

// Ties one drawing function to the names its output gets: file_name in the output folder,
// preview_name as the stem of the PNG names.
struct Job {
    const char* file_name;
    const char* preview_name;
    RgbImage (*draw)();
};

// 0, 1 when a picture cannot be made, or 74 when it cannot be written.
int make(const Job& job, const std::string& out_dir, const std::string& preview_dir) {
    std::string error;
    const RgbImage drawn = job.draw();
    // Dithering smooths the long gradients of the skies and the metal.
    const std::optional<IndexedImage> picture = quantize(drawn, {256, 0.85f}, error);
    if (!picture) {
        std::fprintf(stderr, "make-pictures: %s: %s\n", job.file_name, error.c_str());
        return 1;
    }
    const std::vector<uint8_t> file = encode_pcx(*picture);
    if (file.size() - 128 - 769 > max_pcx_coded_bytes) {
        std::fprintf(stderr, "make-pictures: %s: the coded pixels do not fit in 64 KiB\n", job.file_name);
        return 1;
    }
    bool ok = write_file(out_dir + "/" + job.file_name, file, error);
    if (ok && !preview_dir.empty()) {
        const std::string base = preview_dir + "/" + job.preview_name;
        ok = write_png(base + "-full.png", drawn, error) && write_png(base + ".png", picture->to_rgb(), error);
    }
    if (ok) return 0;
    std::fprintf(stderr, "make-pictures: %s\n", error.c_str());
    return 74;  // sysexits' EX_IOERR
}
}  // namespace

int main(int argc, char** argv) {
    std::string out_dir, preview_dir;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(help_text, stdout);
            return 0;
        }
        if (arg == "--preview" && i + 1 < argc) {
            preview_dir = argv[++i];
        } else if (!arg.starts_with("-") && out_dir.empty()) {
            out_dir = arg;
        } else {
            std::fprintf(stderr, "make-pictures: unexpected argument %s\nTry 'make-pictures --help'.\n", argv[i]);
            return 2;
        }
    }
    if (out_dir.empty()) {
        std::fputs("make-pictures: an output folder is needed\nTry 'make-pictures --help'.\n", stderr);
        return 2;
    }
    const Job jobs[] = {
        {"KORVAX.002", "korvax-002", picture_art::title_picture},
        {"KORVAX.004", "korvax-004", picture_art::end_picture},
    };
    for (const Job& job : jobs) {
        if (const int status = make(job, out_dir, preview_dir); status != 0) return status;
    }
    return 0;
}
