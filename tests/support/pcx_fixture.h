#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace test {

// A PCX file as the picture object reads it: a header of 128 bytes, the coded
// pixels as given, the marker byte and a palette of 768 bytes.
inline std::vector<uint8_t> pcx_file(const std::vector<uint8_t>& coded, const std::vector<uint8_t>& palette,
                                     uint8_t marker = 0x0C) {
    std::vector<uint8_t> file(128 + coded.size() + 1 + 768, 0);
    file[0] = 0x0A;  // a PCX header's maker byte; never read
    std::copy(coded.begin(), coded.end(), file.begin() + 128);
    file[128 + coded.size()] = marker;
    std::copy_n(palette.begin(), std::min<size_t>(palette.size(), 768), file.end() - 768);
    return file;
}

// Codes pixels with the run-length rule: runs of 2 to 63, and a single pixel
// of 192 or more as a run of one.
inline std::vector<uint8_t> pcx_encode(const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> coded;
    for (size_t i = 0; i < pixels.size();) {
        size_t run = 1;
        while (i + run < pixels.size() && run < 63 && pixels[i + run] == pixels[i]) ++run;
        if (run > 1 || pixels[i] >= 0xC0) coded.push_back(static_cast<uint8_t>(0xC0 | run));
        coded.push_back(pixels[i]);
        i += run;
    }
    return coded;
}

}  // namespace test
