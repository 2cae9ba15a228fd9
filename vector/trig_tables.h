#pragma once

#include <array>

#include "vector/fixed.h"

namespace korvax {

// Cosines and sines of whole degrees 0 to 359, times 65536.
extern std::array<Fixed16, 360> cos_table;
extern std::array<Fixed16, 360> sin_table;

void build_trig_tables();

}  // namespace korvax
