// make-icon: the desktop icon, drawn from an object file as the show turns
// it, cut out square on a transparent ground and shrunk to one size.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "intro/intro_palette.h"
#include "png_file.h"
#include "tools/object/object_frame.h"
#include "tools/object/object_machine.h"

namespace {

// Loads an object into the emulated machine, steps its angles, draws one frame of palette indices
// and cuts a square around the drawn pixels. That square becomes two float images, colour and
// coverage, which are shrunk separately and joined again as RGBA rows. The mesh and its angles are
// shared program state and are not passed between the calls, so loading, preparing, stepping and
// drawing must stay in that order. The ending of the output name chooses between raw rows and a
// PNG.
constexpr const char* usage = "Usage: make-icon OBJECT SIZE PNG|RAW.rgba (RGBA rows, for the window's own icon)\n";
constexpr int turn_frames = 20;  // the crown up and a little towards the viewer
// Pixels of this index are left out of the box and become transparent.
constexpr int background = 0;

struct Box {
    // Starts inside out, so the first drawn pixel sets all four sides; a box nothing touched keeps
    // right at -1, below left, and counts as empty. The sides are inclusive.
    int left = tools::frame_width, top = tools::frame_height, right = -1, bottom = -1;
    bool empty() const { return right < left; }
};

Box drawn_box(const tools::Frame& frame) {
    Box box;
    for (int y = 0; y < tools::frame_height; ++y) {
        for (int x = 0; x < tools::frame_width; ++x) {
            if (frame[y * tools::frame_width + x] == background) continue;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
        }
    }
    return box;
}

// The object's pixels in a square around it; colour is premultiplied by coverage, so both shrink alike.
std::vector<uint8_t> icon_pixels(const tools::Frame& frame, const Box& box, int size) {
    const int width = box.right - box.left + 1;
    const int height = box.bottom - box.top + 1;
    // Integer arithmetic: a longer side of 160 gives 170, five pixels of margin each way, while
    // anything under 16 gains none.
    const int side = std::max(width, height) * 17 / 16;  // a thin margin all round
    // Centres the square on the box: left 100, width 120 and side 170 give 75. The result can be
    // negative.
    const int left = box.left + width / 2 - side / 2;
    const int top = box.top + height / 2 - side / 2;
    picture_tools::RgbImage colour(side, side);
    picture_tools::RgbImage cover(side, side);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const int fx = left + x;
            const int fy = top + y;
            // Near an edge of the frame the square can reach outside it; those pixels are left
            // uncovered.
            if (fx < 0 || fy < 0 || fx >= tools::frame_width || fy >= tools::frame_height) continue;
            const uint8_t index = frame[fy * tools::frame_width + fx];
            if (index == background) continue;
            const auto component = [&](int c) { return korvax::intro_palette[3 * index + c] / 63.0f; };
            colour.at(x, y) = {component(0), component(1), component(2)};
            cover.at(x, y) = {1, 1, 1};
        }
    }
    colour = picture_tools::resample(colour, size, size);
    cover = picture_tools::resample(cover, size, size);
    std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
    const auto to_byte = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float alpha = std::clamp(cover.at(x, y).r, 0.0f, 1.0f);
            // Undoes the premultiplying: a pixel half covered by full red holds 0.5 in both
            // images, and dividing gives red 1.0 again with alpha 128. Zero coverage has no colour
            // to recover and must not be divided by.
            const picture_tools::Rgb c = alpha > 0 ? colour.at(x, y) * (1.0f / alpha) : picture_tools::Rgb{};
            uint8_t* out = &rgba[4 * (static_cast<size_t>(y) * size + x)];
            out[0] = to_byte(c.r);
            out[1] = to_byte(c.g);
            out[2] = to_byte(c.b);
            out[3] = to_byte(alpha);
        }
    }
    return rgba;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs(usage, stderr);
        return 2;
    }
    const int size = std::atoi(argv[2]);
    // Text without a leading number comes out of atoi as 0 and is refused here too.
    if (size < 16 || size > 256) {
        std::fprintf(stderr, "make-icon: SIZE must be from 16 to 256 pixels, not '%s'\n%s", argv[2], usage);
        return 2;
    }
    tools::ObjectMachine machine;
    if (const int status = machine.load(argv[1], stderr); status != 0) return status;
    tools::prepare_object();
    for (int i = 0; i < turn_frames; ++i) tools::step_object_angles();
    tools::Frame frame;
    tools::draw_object_frame(frame);
    const Box box = drawn_box(frame);
    // An empty box must stop here, as icon_pixels would work out a side of -255 from it.
    if (box.empty()) {
        std::fprintf(stderr, "make-icon: %s draws nothing to make an icon of\n", argv[1]);
        return 1;
    }
    const std::vector<uint8_t> rgba = icon_pixels(frame, box, size);
    const std::string out = argv[3];
    if (out.ends_with(".rgba")) {
        std::FILE* file = std::fopen(out.c_str(), "wb");
        const bool written = file != nullptr && std::fwrite(rgba.data(), 1, rgba.size(), file) == rgba.size();
        // The null test comes first so that fclose never gets a null file. The close is checked as
        // well, because buffered bytes may fail to reach the disk only then, and it runs even
        // after a short write.
        if (file == nullptr || std::fclose(file) != 0 || !written) {
            std::fprintf(stderr, "make-icon: cannot write %s\n", out.c_str());
            return 1;
        }
        return 0;
    }
    std::string error;
    if (!picture_tools::write_png_rgba(out, size, size, rgba, error)) {
        std::fprintf(stderr, "make-icon: %s\n", error.c_str());
        return 74;  // sysexits' EX_IOERR
    }
    return 0;
}
