#include "pc/vga/vga_scanout.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace pc {

namespace {
// The cursor blinks every 16 refreshes, blinking characters every 32.
bool cursor_phase_on(uint64_t n) { return (n / 8) % 2 == 0; }
bool blink_phase_on(uint64_t n) { return (n / 16) % 2 == 0; }

// The memory address counter to a plane offset, as the fetch's addressing mode shifts it.
struct Fetch {
    bool doubleword;
    bool byte;
    int wrap_bit;

    explicit Fetch(const VgaCrtc& crtc)
        : doubleword(crtc.doubleword_mode()), byte(crtc.byte_mode()), wrap_bit(crtc.word_wrap_bit15() ? 15 : 13) {}

    uint16_t offset(uint32_t address) const {
        if (doubleword) return static_cast<uint16_t>(address << 2);
        if (byte) return static_cast<uint16_t>(address);
        return static_cast<uint16_t>(address << 1 | ((address >> wrap_bit) & 1));
    }
};

// Rows as the CRT controller counts them: each shown for scan_lines_per_row
// lines (twice that with double scanning), restarting at address 0 from the
// line compare line on.
struct RowWalk {
    int repeat;
    int split_line;
    int offset_units;
    uint32_t start;

    RowWalk(const VgaCrtc& crtc, uint16_t start_address, int lines_per_row)
        : repeat(lines_per_row * (crtc.double_scan() ? 2 : 1)),
          split_line(crtc.line_compare_line()),
          offset_units(crtc.offset_units()),
          start(start_address) {}

    // The row address and the line within the row for a scan line.
    std::pair<uint32_t, int> at(int scan_line, int lines_per_row) const {
        uint32_t base = start;
        int line = scan_line;
        if (scan_line >= split_line) {
            base = 0;
            line = scan_line - split_line;
        }
        const int step = repeat / lines_per_row;  // 2 with double scanning
        const int counted = line / step;
        return {base + static_cast<uint32_t>(counted / lines_per_row * offset_units), counted % lines_per_row};
    }
};

// A colour as the three bytes of a pixel, in memory order, and a spare one.
uint32_t packed(const std::array<uint8_t, 3>& rgb) {
    return static_cast<uint32_t>(rgb[0]) | static_cast<uint32_t>(rgb[1]) << 8 | static_cast<uint32_t>(rgb[2]) << 16;
}

// A row of pixels from their colour indices: four bytes stored per pixel,
// the spare one overwritten by the next pixel's, the last pixel three.
void put_row(uint8_t* out, const uint8_t* indices, int width, const uint32_t* colors) {
    for (int x = 0; x + 1 < width; ++x) std::memcpy(out + 3 * x, &colors[indices[x]], 4);
    if (width > 0) std::memcpy(out + 3 * (width - 1), &colors[indices[width - 1]], 3);
}

int pel_shift(const VgaView& v, bool text) {
    const int pan = v.attribute.pel_panning();
    if (v.attribute.color_256()) return (pan & 7) >> 1;
    if (text && v.timing.dots_per_char == 9) return pan >= 8 ? 0 : pan + 1;
    return pan & 7;
}

void scan_text(const VgaView& v, uint16_t start, uint64_t n, Frame& frame) {
    const VgaCrtc& crtc = v.crtc;
    const int chars = crtc.horizontal_display_chars();
    const int cell_width = v.timing.dots_per_char;
    const int cell_height = crtc.scan_lines_per_row();
    const Fetch fetch(crtc);
    const RowWalk rows(crtc, start, cell_height);
    const int shift = pel_shift(v, true);
    const bool line_graphics = v.attribute.line_graphics();
    const bool blink = v.attribute.blink();
    const bool cursor_on = !crtc.cursor_disabled() && cursor_phase_on(n);
    const int underline = crtc.reg(VgaCrtc::underline_location) & 0x1F;
    const uint16_t font_a = v.sequencer.font_a_offset();
    const uint16_t font_b = v.sequencer.font_b_offset();

    std::array<uint32_t, 16> colors{};  // the sixteen attribute colours, through the DAC
    for (int i = 0; i < 16; ++i) colors[i] = packed(v.dac.rgb888(v.attribute.dac_index(static_cast<uint8_t>(i))));

    std::vector<uint8_t> line((chars + 1) * cell_width);  // colours 0-15, one spare cell for panning
    for (int y = 0; y < frame.height; ++y) {
        const auto [row_address, row_line] = rows.at(y * (crtc.double_scan() ? 2 : 1), cell_height);
        for (int c = 0; c <= chars; ++c) {
            const uint32_t address = row_address + static_cast<uint32_t>(c);
            const uint8_t* cell = v.memory.cell(fetch.offset(address));
            const uint8_t code = cell[0];
            const uint8_t attr = cell[1];
            const uint16_t font = (attr & 0x08) != 0 ? font_a : font_b;
            uint8_t bits = v.memory.plane_byte(2, static_cast<uint16_t>(font + code * 32 + row_line));
            uint8_t fg = attr & 0x0F;
            const uint8_t bg = blink ? (attr >> 4) & 0x07 : attr >> 4;
            if (blink && (attr & 0x80) != 0 && !blink_phase_on(n)) fg = bg;
            if (row_line == underline && (attr & 0x77) == 0x01) bits = 0xFF;  // blue on black: underlined
            const bool at_cursor = cursor_on && (address & 0xFFFF) == crtc.cursor_location() &&
                                   row_line >= crtc.cursor_first_line() && row_line <= crtc.cursor_last_line();
            if (at_cursor) bits = 0xFF;
            const bool ninth =
                cell_width == 9 && (bits & 1) != 0 && (at_cursor || (line_graphics && code >= 0xC0 && code <= 0xDF));
            uint8_t* out = &line[static_cast<size_t>(c * cell_width)];
            for (int b = 0; b < 8; ++b) out[b] = (bits & (0x80 >> b)) != 0 ? fg : bg;
            if (cell_width == 9) out[8] = ninth ? fg : bg;
        }
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(frame.width);
        put_row(&frame.rgb[row * 3], &line[static_cast<size_t>(shift)], frame.width, colors.data());
    }
}

static_assert(std::endian::native == std::endian::little, "pixels are packed into words low byte first");

#if defined(__x86_64__)
bool have_avx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

// Cells `stride` bytes apart (4: one after the other; 16: doubleword
// addressing), two at a time: their eight colour indices looked up at once,
// the eight pixels packed to 24 bytes. Returns how many cells it drew.
template <int stride>
__attribute__((target("avx2"))) int scan_256_cells_avx2(const uint8_t* cell, int count, const uint32_t* colors,
                                                        uint8_t* out) {
    // Within each half: the three colour bytes of four pixels, then nothing.
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int c = 0;
    for (; c + 2 <= count; c += 2, cell += 2 * stride, out += 24) {
        uint32_t first;
        uint32_t second;
        std::memcpy(&first, cell, 4);
        std::memcpy(&second, cell + stride, 4);
        const __m128i indices = _mm_cvtsi64_si128(static_cast<int64_t>(first | static_cast<uint64_t>(second) << 32));
        const __m256i rgb =
            _mm256_i32gather_epi32(reinterpret_cast<const int*>(colors), _mm256_cvtepu8_epi32(indices), 4);
        const __m256i packed = _mm256_shuffle_epi8(rgb, pack);
        const __m128i low = _mm256_castsi256_si128(packed);
        const __m128i high = _mm256_extracti128_si256(packed, 1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(low, _mm_slli_si128(high, 12)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm_srli_si128(high, 4));
    }
    return c;
}

// Eight pixels from eight colour indices, packed to 24 bytes.
__attribute__((target("avx2"))) void put_8_avx2(const uint8_t* indices, const uint32_t* colors, uint8_t* out) {
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(indices));
    const __m256i rgb = _mm256_i32gather_epi32(reinterpret_cast<const int*>(colors), _mm256_cvtepu8_epi32(eight), 4);
    const __m256i packed = _mm256_shuffle_epi8(rgb, pack);
    const __m128i low = _mm256_castsi256_si128(packed);
    const __m128i high = _mm256_extracti128_si256(packed, 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(low, _mm_slli_si128(high, 12)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm_srli_si128(high, 4));
}
#endif

// Four pixels without vector units, twelve bytes in two stores: pixels 0, 1
// and two thirds of 2, then the rest of 2 and 3.
inline void put_4(const uint8_t* indices, const uint32_t* colors, uint8_t* out) {
    const uint64_t p0 = colors[indices[0]];
    const uint64_t p1 = colors[indices[1]];
    const uint64_t p2 = colors[indices[2]];
    const uint32_t p3 = colors[indices[3]];
    const uint64_t first = p0 | p1 << 24 | p2 << 48;
    const uint32_t second = static_cast<uint32_t>(p2 >> 16) | p3 << 8;
    std::memcpy(out, &first, 8);
    std::memcpy(out + 8, &second, 4);
}

// The same for eight.
void put_8(const uint8_t* indices, const uint32_t* colors, uint8_t* out) {
    put_4(indices, colors, out);
    put_4(indices + 4, colors, out + 12);
}

// Whether any of the eight indices in `eight` is one of `wanted`: a byte of
// eight XOR a wanted index repeated is zero where they match.
bool holds_any(uint64_t eight, const std::vector<uint8_t>& wanted) {
    for (const uint8_t w : wanted) {
        const uint64_t x = eight ^ (w * 0x0101010101010101ull);
        if (((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) != 0) return true;
    }
    return false;
}

// 256 colours without panning, over the picture `reuse` describes: each row's
// colour indices are gathered from its cells, and of every eight pixels only
// those whose indices or colours changed are drawn again. True when any were.
// `stride`: how far apart in bytes the cells of a row are, where the
// addressing mode spaces them evenly (4: one after the other, each row's
// indices in place; 16: doubleword addressing); 0 where it does not.
template <class Offset>
bool scan_256_over(const VgaView& v, const RowWalk& rows, const std::array<uint32_t, 256>& colors, Frame& frame,
                   ScanReuse& reuse, Offset offset, int stride) {
    const auto width = static_cast<size_t>(frame.width);
    const size_t pixels = width * static_cast<size_t>(frame.height);
    const bool whole = !reuse.valid || reuse.indices.size() != pixels;
    reuse.indices.resize(pixels);
    // Colours that changed since, few as a fade of one entry makes them; past eight, every pixel is drawn again.
    std::vector<uint8_t> recoloured;
    bool every = whole;
    for (int i = 0; i < 256 && !every; ++i) {
        if (colors[i] == reuse.colors[i]) continue;
        recoloured.push_back(static_cast<uint8_t>(i));
        every = recoloured.size() > 8;
    }
#if defined(__x86_64__)
    const auto put = have_avx2() ? put_8_avx2 : put_8;
#else
    const auto put = put_8;
#endif
    const uint8_t* cells = v.memory.cell(0);
    const int lines_per_row = v.crtc.scan_lines_per_row();
    const int cells_per_row = frame.width / 4;
    std::vector<uint8_t> row_indices(width);
    bool changed = whole;
    for (int y = 0; y < frame.height; ++y) {
        const uint32_t row_address = rows.at(y * rows.repeat, lines_per_row).first;
        const uint32_t row_offset = offset(row_address);
        const bool spaced = stride != 0 && row_offset * 4 + static_cast<uint32_t>(cells_per_row * stride) <=
                                               VgaMemory::plane_bytes * 4;  // and not wrapping round the planes' end
        const uint8_t* indices = row_indices.data();
        if (spaced && stride == 4) {
            indices = cells + row_offset * 4u;
        } else if (spaced) {
            const uint8_t* cell = cells + row_offset * 4u;
            for (int c = 0; c < cells_per_row; ++c, cell += stride)
                std::memcpy(&row_indices[static_cast<size_t>(c) * 4], cell, 4);
        } else {
            for (int c = 0; c < cells_per_row; ++c) {  // a cell is four pixels, plane 0 first
                std::memcpy(&row_indices[static_cast<size_t>(c) * 4],
                            cells + offset(row_address + static_cast<uint32_t>(c)) * 4u, 4);
            }
        }
        uint8_t* kept = &reuse.indices[static_cast<size_t>(y) * width];
        // Most rows of a frame are as they were: a row at a time first.
        const auto recoloured_in_row = [&] {
            for (const uint8_t w : recoloured) {
                if (std::memchr(indices, w, width) != nullptr) return true;
            }
            return false;
        };
        if (!every && std::memcmp(indices, kept, width) == 0 && !recoloured_in_row()) continue;
        uint8_t* out = &frame.rgb[static_cast<size_t>(y) * width * 3];
        for (size_t x = 0; x < width; x += 8) {
            uint64_t now;
            uint64_t before;
            std::memcpy(&now, indices + x, 8);
            std::memcpy(&before, kept + x, 8);
            if (!every && now == before && (recoloured.empty() || !holds_any(now, recoloured))) continue;
            put(indices + x, colors.data(), out + 3 * x);
            std::memcpy(kept + x, &now, 8);
            changed = true;
        }
    }
    reuse.colors = colors;
    reuse.valid = true;
    return changed;
}

// 256 colours without panning, the pictures of mode 13h and the unchained
// modes: each cell is four pixels, plane 0 first, straight to the frame.
// `stride`: how far apart in bytes the cells of a row are, where the
// addressing mode spaces them evenly; 0 where it does not.
template <class Offset>
void scan_256_unpanned(const VgaView& v, const RowWalk& rows, const uint32_t* colors, Frame& frame, Offset offset,
                       [[maybe_unused]] int stride = 0) {
    const uint8_t* cells = v.memory.cell(0);
    const int lines_per_row = v.crtc.scan_lines_per_row();
    const int cells_per_row = frame.width / 4;
    for (int y = 0; y < frame.height; ++y) {
        const uint32_t row_address = rows.at(y * rows.repeat, lines_per_row).first;
        uint8_t* out = &frame.rgb[static_cast<size_t>(y) * static_cast<size_t>(frame.width) * 3];
        int c = 0;
#if defined(__x86_64__)
        // A row whose cells lie at evenly spaced offsets, not wrapping round the planes' end.
        const uint32_t row_offset = offset(row_address);
        if (stride != 0 && have_avx2() &&
            row_offset * 4 + static_cast<uint32_t>(cells_per_row * stride) <= VgaMemory::plane_bytes * 4) {
            const uint8_t* cell = cells + row_offset * 4u;
            c = stride == 4 ? scan_256_cells_avx2<4>(cell, cells_per_row, colors, out)
                            : scan_256_cells_avx2<16>(cell, cells_per_row, colors, out);
            out += 12 * c;
        }
#endif
        for (; c < cells_per_row; ++c, out += 12) {
            put_4(cells + offset(row_address + static_cast<uint32_t>(c)) * 4u, colors, out);
        }
    }
}

void scan_graphics(const VgaView& v, uint16_t start, Frame& frame, bool color_256) {
    const VgaCrtc& crtc = v.crtc;
    const int chars = crtc.horizontal_display_chars();
    const int per_char = color_256 ? 4 : 8;
    const Fetch fetch(crtc);
    const RowWalk rows(crtc, start, crtc.scan_lines_per_row());
    const int shift = pel_shift(v, false);
    std::array<uint8_t, 16> indices{};
    for (int i = 0; i < 16; ++i) indices[i] = v.attribute.dac_index(static_cast<uint8_t>(i));
    std::array<uint32_t, 256> colors{};  // through the pel mask and the DAC
    for (int i = 0; i < 256; ++i) colors[i] = packed(v.dac.rgb888(static_cast<uint8_t>(i)));
    if (color_256 && shift == 0 && frame.width >= 4) {
        if (fetch.doubleword) {
            scan_256_unpanned(
                v, rows, colors.data(), frame, [](uint32_t a) { return static_cast<uint16_t>(a << 2); }, 16);
        } else if (fetch.byte) {
            scan_256_unpanned(
                v, rows, colors.data(), frame, [](uint32_t a) { return static_cast<uint16_t>(a); }, 4);
        } else {
            scan_256_unpanned(v, rows, colors.data(), frame, [&fetch](uint32_t a) { return fetch.offset(a); });
        }
        return;
    }

    std::vector<uint8_t> line((chars + 1) * per_char);
    for (int y = 0; y < frame.height; ++y) {
        const int scan_line = y * rows.repeat;
        uint32_t row_address = rows.at(scan_line, crtc.scan_lines_per_row()).first;
        for (int c = 0; c <= chars; ++c) {
            const uint8_t* cell = v.memory.cell(fetch.offset(row_address + static_cast<uint32_t>(c)));
            uint8_t* out = &line[static_cast<size_t>(c * per_char)];
            if (color_256) {
                std::memcpy(out, cell, 4);
                continue;
            }
            for (int b = 0; b < 8; ++b) {
                uint8_t color = 0;
                for (int p = 0; p < 4; ++p) color |= static_cast<uint8_t>(((cell[p] >> (7 - b)) & 1) << p);
                out[b] = indices[color];
            }
        }
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(frame.width);
        put_row(&frame.rgb[row * 3], &line[static_cast<size_t>(shift)], frame.width, colors.data());
    }
}
}  // namespace

bool same_blink_phase(uint64_t a, uint64_t b) { return a / 8 == b / 8; }

PictureSize picture_size(const VgaView& v) {
    const VgaCrtc& crtc = v.crtc;
    const int lines = v.timing.display_lines;
    if (!v.attribute.graphics()) {
        return {crtc.horizontal_display_chars() * v.timing.dots_per_char, lines / (crtc.double_scan() ? 2 : 1)};
    }
    return {crtc.horizontal_display_chars() * (v.attribute.color_256() ? 4 : 8),
            std::max(1, lines / (crtc.scan_lines_per_row() * (crtc.double_scan() ? 2 : 1)))};
}

namespace {
bool blanked(const VgaView& v) { return !v.attribute.display_enabled() || v.sequencer.screen_off(); }
}  // namespace

CellRange displayed_cells(const VgaView& v, uint16_t start_address) {
    constexpr CellRange all{0, VgaMemory::plane_bytes};
    if (blanked(v)) return {};
    if (!v.attribute.graphics()) return all;
    const VgaCrtc& crtc = v.crtc;
    const PictureSize size = picture_size(v);
    const int per_char = v.attribute.color_256() ? 4 : 8;
    const auto last_cell = static_cast<uint32_t>((size.width + pel_shift(v, false) - 1) / per_char);
    const RowWalk rows(crtc, start_address, crtc.scan_lines_per_row());
    const auto row_address = [&](int y) { return rows.at(y * rows.repeat, crtc.scan_lines_per_row()).first; };
    // Row addresses only grow, apart from the restart at the line compare line.
    const int above_split =
        rows.split_line <= 0 ? 0 : std::min(size.height, (rows.split_line + rows.repeat - 1) / rows.repeat);
    uint32_t low = above_split > 0 ? rows.start : 0;
    const uint32_t high = row_address(size.height - 1) + last_cell;
    const uint32_t high_above = above_split > 0 ? row_address(above_split - 1) + last_cell : 0;
    const uint32_t last = std::max(high, high_above);
    if (above_split < size.height) low = 0;
    const Fetch fetch(crtc);
    const int shift = fetch.doubleword ? 2 : fetch.byte ? 0 : 1;
    const uint32_t first_offset = low << shift;
    const uint32_t last_offset = (last << shift) | (shift == 1 ? 1u : 0u);  // word mode: bit 0 from bit 13 or 15
    if (last_offset >= VgaMemory::plane_bytes) return all;
    return {first_offset, last_offset - first_offset + 1};
}

bool scan_out_over(const VgaView& v, uint16_t start_address, uint64_t frame_number, Frame& frame, ScanReuse& reuse,
                   Frame& scratch) {
    const PictureSize size = picture_size(v);
    const bool reusable = !blanked(v) && v.attribute.graphics() && v.attribute.color_256() &&
                          pel_shift(v, false) == 0 && size.width % 8 == 0;
    if (reusable) {
        if (frame.width != size.width || frame.height != size.height) reuse.valid = false;
        frame.width = size.width;
        frame.height = size.height;
        frame.rgb.resize(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) * 3);
        const Fetch fetch(v.crtc);
        const RowWalk rows(v.crtc, start_address, v.crtc.scan_lines_per_row());
        std::array<uint32_t, 256> colors{};  // through the pel mask and the DAC
        for (int i = 0; i < 256; ++i) colors[i] = packed(v.dac.rgb888(static_cast<uint8_t>(i)));
        const int stride = fetch.doubleword ? 16 : fetch.byte ? 4 : 0;
        return scan_256_over(
            v, rows, colors, frame, reuse, [&fetch](uint32_t a) { return fetch.offset(a); }, stride);
    }
    reuse.valid = false;
    scan_out(v, start_address, frame_number, scratch);
    if (scratch.rgb == frame.rgb && scratch.width == frame.width) return false;
    std::swap(frame.rgb, scratch.rgb);
    frame.width = scratch.width;
    frame.height = scratch.height;
    return true;
}

void scan_out(const VgaView& v, uint16_t start_address, uint64_t frame_number, Frame& frame) {
    const bool text = !v.attribute.graphics();
    const bool color_256 = v.attribute.color_256();
    const PictureSize size = picture_size(v);
    frame.width = size.width;
    frame.height = size.height;
    // Every pixel is drawn below, unless the screen is blanked.
    frame.rgb.resize(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) * 3);
    if (blanked(v)) {
        std::fill(frame.rgb.begin(), frame.rgb.end(), 0);
        return;
    }
    if (text) {
        scan_text(v, start_address, frame_number, frame);
    } else {
        scan_graphics(v, start_address, frame, color_256);
    }
}

}  // namespace pc
