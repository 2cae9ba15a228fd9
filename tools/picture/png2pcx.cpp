// png2pcx: turns any PNG into a 320 x 200 PCX of 256 colours that the intro
// shows, with its palette at the end of the file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/output_writer.h"
#include "common/version.h"
#include "indexed_image.h"
#include "pcx_writer.h"
#include "picture_fit.h"
#include "png_file.h"

namespace {
using namespace picture_tools;

// The limits and exit statuses named here are kept by code elsewhere (parse, fail, output_failed,
// read_png), so a change there needs one here.
constexpr const char* help_text =
    "Usage: png2pcx [OPTIONS] INPUT.png OUTPUT.pcx\n"
    "\n"
    "Turns any PNG into a 320 x 200 picture of 256 colours in the PCX format\n"
    "that the intro reads (KORVAX.002 and KORVAX.004): run-length coded pixels,\n"
    "then the marker byte 12 and the 768-byte palette at the end of the file.\n"
    "The palette is chosen by libimagequant; its colours keep the 6 bits of\n"
    "each component that the VGA shows. Transparent parts become black.\n"
    "\n"
    "Options:\n"
    "  --dither[=LEVEL]  spread the colour error (Floyd-Steinberg); LEVEL 0 to 1,\n"
    "                    1 when not given. Without it the colours are not dithered.\n"
    "  --colours N       use at most N colours (2 to 256, default 256)\n"
    "  --fit             keep the picture's shape on the 4:3 screen, with black bars\n"
    "  --crop            keep the shape and fill the screen, cutting off the overflow\n"
    "                    (default: stretch to the whole screen)\n"
    "  --preview FILE    also write the result as a PNG, as the VGA shows it\n"
    "  --help            show this text\n"
    "  --version         show the version\n"
    "\n"
    "Each output is written as NAME.partial and put in place when complete; a\n"
    "device, a FIFO or a /dev path such as /dev/stdout is written through.\n"
    "Pictures above 16 megapixels are refused.\n"
    "\n"
    "Exit status: 0 on success, 1 when the picture cannot be read or converted,\n"
    "2 for wrong options, 74 when an output cannot be written.\n";

// What the command line asks for. An empty `preview` means that none is written.
struct Options {
    std::string input;
    std::string output;
    std::string preview;
    QuantizeOptions quantize;
    Fit fit = Fit::stretch;
};

// Returns the status for wrong options, so that parse can report and leave in one statement.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "png2pcx: %s\nTry 'png2pcx --help'.\n", message.c_str());
    return 2;
}

// The text is copied because strtod needs a terminating zero. The whole of it must be a number, so
// "0.5x" fails, as does empty text; NaN fails both range comparisons. `value` is overwritten even
// when the result is false.
bool parse_number(std::string_view text, double low, double high, double& value) {
    const std::string s(text);
    char* end = nullptr;
    value = std::strtod(s.c_str(), &end);
    return !s.empty() && end == s.c_str() + s.size() && value >= low && value <= high;
}

// 0 when the options are good, else the exit status to return at once.
int parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        double number = 0;
        if (arg == "--help" || arg == "-h") {
            std::fputs(help_text, stdout);
            // Zero would tell main to go on converting, so a request that is already answered
            // returns -1, which main turns into exit status 0.
            return -1;
        } else if (arg == "--version") {
            const int status = common::print_version("png2pcx");
            // A failure to print the version keeps its own status.
            return status == 0 ? -1 : status;
        } else if (arg == "--dither") {
            options.quantize.dither_level = 1.0f;
        } else if (arg.starts_with("--dither=")) {
            // The prefix is nine characters long: "--dither=0.5" leaves "0.5", and "--dither="
            // leaves empty text, which is refused.
            if (!parse_number(arg.substr(9), 0, 1, number)) return usage_error("the dither level must be 0 to 1");
            options.quantize.dither_level = static_cast<float>(number);
        } else if (arg == "--colours" || arg == "--colors") {
            // The order matters: the check for a last argument keeps ++i inside argv, and the
            // range check comes before the cast to int. 128 passes; 128.5 differs from its cast
            // and is refused.
            if (i + 1 == argc || !parse_number(argv[++i], 2, 256, number) || number != static_cast<int>(number))
                return usage_error("--colours needs a whole number from 2 to 256");
            options.quantize.max_colours = static_cast<int>(number);
        } else if (arg == "--fit") {
            // --fit and --crop set the same field, so the later one on the command line wins.
            options.fit = Fit::letterbox;
        } else if (arg == "--crop") {
            options.fit = Fit::crop;
        } else if (arg == "--preview") {
            if (i + 1 == argc) return usage_error("--preview needs a file name");
            options.preview = argv[++i];
        } else if (arg.starts_with("-") && arg.size() > 1) {
            // A lone "-" is not taken as an option but falls through to the file names.
            return usage_error("unknown option " + std::string(arg));
        } else if (options.input.empty()) {
            options.input = arg;
        } else if (options.output.empty()) {
            options.output = arg;
        } else {
            return usage_error("one input and one output file, please");
        }
    }
    // The output is filled only after the input, so this one test catches either of them missing.
    if (options.output.empty()) return usage_error("an input PNG and an output PCX file are needed");
    return 0;
}

// Returns 1, for a picture that cannot be read or converted; output_failed covers the writing side
// with a status of its own.
int fail(const std::string& message) {
    std::fprintf(stderr, "png2pcx: %s\n", message.c_str());
    return 1;
}

int output_failed(const std::string& message) {
    std::fprintf(stderr, "png2pcx: %s\n", message.c_str());
    return 74;  // sysexits' EX_IOERR
}
}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int status = parse(argc, argv, options); status != 0) return status < 0 ? 0 : status;

    std::string error;
    RgbImage source;
    if (!read_png(options.input, source, error)) return fail(options.input + ": " + error);
    // Fitting comes before the palette is picked, so the colours are chosen for the pixels that
    // will be shown, bars included.
    const RgbImage screen = fit_to_screen(source, options.fit);
    std::optional<IndexedImage> picture = quantize(screen, options.quantize, error);
    if (!picture) return fail(error);
    // Coded here only to learn the size. A 320 x 200 picture has 64000 pixels, and a pixel can
    // take two bytes at worst, so the limit can be passed.
    std::vector<uint8_t> coded = encode_pcx_pixels(*picture);
    if (coded.size() > max_pcx_coded_bytes) {
        // With no index of 192 or more, no pixel takes more than one byte.
        std::fprintf(stderr, "png2pcx: %zu bytes of coded pixels are too many for the intro; using 192 colours\n",
                     coded.size());
        QuantizeOptions fewer = options.quantize;
        // The smaller count wins, so this never raises what the user asked for. At one byte a
        // pixel at most, the new coding needs no more than 64000 bytes, which is why the size is
        // not measured again.
        fewer.max_colours = std::min(fewer.max_colours, 192);
        picture = quantize(screen, fewer, error);
        if (!picture) return fail(error);
    }
    // Both calls come before the first output is opened, so that the writer's set-up is in place
    // for the PCX and the preview alike.
    common::set_output_program_name("png2pcx");
    common::remove_partials_on_signals();
    if (!write_file(options.output, encode_pcx(*picture), error)) return output_failed(error);
    // The preview is made from the indexed picture, not from `screen`, so it shows the reduced
    // colours. It is written last: if it fails, the PCX is already in place although the status is
    // 74.
    if (!options.preview.empty() && !write_png(options.preview, picture->to_rgb(), error)) return output_failed(error);
    return 0;
}
