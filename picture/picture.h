#pragma once

#include <array>
#include <cstdint>

#include "pc/pc.h"
#include "picture/error_code.h"
#include "picture/palette_type.h"

namespace korvax {

// One full-screen 320 x 200 picture of 256 colours from a PCX file.
// Construction reads the palette only; `load` holds the pixel data, coded as
// in the file or decoded; `decode` expands the coded data into any far buffer,
// the screen included. The held data is the picture's until it is destroyed.
class Picture {
public:
    static constexpr uint16_t pixel_count = 64000;
    static constexpr size_t file_name_chars = 80;

    // Modes of `load`; any other non-zero mode decodes.
    static constexpr uint8_t load_coded = 0;
    static constexpr uint8_t load_decoded = 1;
    static constexpr uint8_t load_by_free_memory = 2;  // decoded when 64000 bytes are free, else coded

    Picture(pc::Cpu& m, const char* name);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    ErrorCode status() const { return status_code; }
    // A picture already loaded is left as it is.
    ErrorCode load(uint8_t mode);
    // Writes exactly `length` pixels at `destination`.
    ErrorCode decode(pc::FarPtr destination, uint16_t length);

    // Brings the picture onto the mode-13h screen with a transition effect
    // (picture/transitions.h): 0, or 1 when the temporary source cannot be
    // had, 7 when decoding fails. The palette is set before any pixel is drawn.
    ErrorCode show(uint8_t effect);
    // Takes the screen away with a transition effect; uses none of the picture's data.
    void hide(uint8_t effect);

    // The record, in its order.
    Palette palette{};
    std::array<char, file_name_chars> file_name{};
    uint8_t loaded = 0;
    uint8_t packed = 0;  // while loaded: 1 coded data held, 0 decoded pixels held
    ErrorCode status_code = ErrorCode::none;
    pc::FarPtr pixels;
    // Bytes of coded data held, so that decoding never reads past them.
    uint16_t packed_size = 0;

private:
    ErrorCode load_decoded_pixels();
    ErrorCode load_coded_data();

    pc::Cpu& m_;
};

}  // namespace korvax
