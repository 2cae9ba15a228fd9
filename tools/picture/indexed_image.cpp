/*
 * Reduces a true-colour picture to palette indices and can turn the result back into the colours a
 * VGA would show. libimagequant chooses the palette and maps the pixels; the palette is then
 * rounded to what the DAC can hold, and the indices are renumbered so that common colours get low
 * numbers. Pixels and palette are always renumbered together, which leaves the picture itself
 * unchanged.
 */
#include "indexed_image.h"

#include <libimagequant.h>

#include <algorithm>
#include <memory>
#include <numeric>

namespace picture_tools {

namespace {
// 8 bits to the DAC's 6 and back to 8 so that a shift right by two restores them.
uint8_t to_dac_byte(uint8_t v) {
    // Rounds to the nearest of 64 levels, then fills the low two bits from the top ones: 200
    // becomes 49, stored as 199, and 199 >> 2 is 49 again. 255 stays 255.
    const int v6 = (v * 63 + 127) / 255;
    return static_cast<uint8_t>(v6 << 2 | v6 >> 4);
}

// One overload for each handle type, so a single deleter serves all three LiqPtr uses.
struct LiqDeleter {
    void operator()(liq_attr* p) const { liq_attr_destroy(p); }
    void operator()(liq_image* p) const { liq_image_destroy(p); }
    void operator()(liq_result* p) const { liq_result_destroy(p); }
};
template <typename T>
using LiqPtr = std::unique_ptr<T, LiqDeleter>;

// Renumbers the entries by use, most used first: single pixels of indices
// 192 and above cost two bytes each in the coded data, so the rare colours go there.
void order_by_use(IndexedImage& image, int colours) {
    std::vector<uint32_t> uses(256, 0);
    for (uint8_t p : image.pixels) ++uses[p];
    std::vector<int> order(256);
    std::iota(order.begin(), order.end(), 0);
    // Only the first `colours` entries are sorted; the unused rest keep their places. The stable
    // sort keeps ties in their old order, so the same input gives the same numbering.
    std::stable_sort(order.begin(), order.begin() + colours, [&](int a, int b) { return uses[a] > uses[b]; });
    std::array<uint8_t, 256> new_index{};
    std::array<uint8_t, 768> palette{};
    for (int i = 0; i < 256; ++i) {
        // The inverse of `order`: with uses 5, 9, 2 the order is 1, 0, 2, so old index 1 becomes 0
        // and old index 0 becomes 1.
        new_index[size_t(order[size_t(i)])] = static_cast<uint8_t>(i);
        std::copy_n(image.palette.begin() + order[size_t(i)] * 3, 3, palette.begin() + i * 3);
    }
    for (uint8_t& p : image.pixels) p = new_index[p];
    image.palette = palette;
}
}  // namespace

RgbImage IndexedImage::to_rgb() const {
    RgbImage out(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* c = &palette[size_t(pixels[size_t(y) * width + x]) * 3];
            // The division is on integers: a stored 199 gives 49 * 255 / 63 = 198.
            auto shown = [](uint8_t v) { return static_cast<float>((v >> 2) * 255 / 63) / 255.0f; };
            out.at(x, y) = {shown(c[0]), shown(c[1]), shown(c[2])};
        }
    }
    return out;
}

std::optional<IndexedImage> quantize(const RgbImage& image, const QuantizeOptions& options, std::string& error) {
    LiqPtr<liq_attr> attr(liq_attr_create());
    if (!attr || liq_set_max_colors(attr.get(), options.max_colours) != LIQ_OK) {
        error = "the colour count must be 2 to 256";
        return std::nullopt;
    }
    liq_set_min_posterization(attr.get(), 2);  // the DAC keeps 6 bits of each component
    // The slowest setting, which gives the best palette.
    liq_set_speed(attr.get(), 1);
    const std::vector<uint8_t> rgba = image.to_rgba8();
    // The library reads from `rgba` without taking it over, so the vector must outlive `input`;
    // being declared first, it is destroyed later.
    LiqPtr<liq_image> input(liq_image_create_rgba(attr.get(), rgba.data(), image.width(), image.height(), 0));
    liq_result* raw_result = nullptr;
    if (!input || liq_image_quantize(input.get(), attr.get(), &raw_result) != LIQ_OK) {
        error = "the colours could not be reduced";
        return std::nullopt;
    }
    LiqPtr<liq_result> result(raw_result);
    liq_set_dithering_level(result.get(), std::clamp(options.dither_level, 0.0f, 1.0f));

    IndexedImage out;
    out.width = image.width();
    out.height = image.height();
    out.pixels.resize(size_t(out.width) * out.height);
    if (liq_write_remapped_image(result.get(), input.get(), out.pixels.data(), out.pixels.size()) != LIQ_OK) {
        error = "the picture could not be mapped onto its palette";
        return std::nullopt;
    }
    // Read after the remapping, which may still refine the palette. The entries belong to
    // `result`, so they are copied out here.
    const liq_palette* palette = liq_get_palette(result.get());
    const int colours = static_cast<int>(palette->count);
    for (int i = 0; i < colours; ++i) {
        const liq_color& c = palette->entries[i];
        out.palette[size_t(i) * 3] = to_dac_byte(c.r);
        out.palette[size_t(i) * 3 + 1] = to_dac_byte(c.g);
        out.palette[size_t(i) * 3 + 2] = to_dac_byte(c.b);
    }
    order_by_use(out, colours);
    return out;
}

}  // namespace picture_tools
