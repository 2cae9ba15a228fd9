#pragma once

#include <cstdint>
#include <string>

#include "pc/machine.h"

namespace test {

// The characters of one row of the 80 x 25 text screen, trailing blanks dropped.
inline std::string screen_row(pc::Machine& m, int row) {
    std::string text;
    for (int column = 0; column < 80; ++column) {
        text.push_back(
            static_cast<char>(m.memory().read8(pc::FarPtr(0xB800, static_cast<uint16_t>((row * 80 + column) * 2)))));
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

}  // namespace test
