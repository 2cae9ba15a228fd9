#include "vector/trig_tables.h"

#include <cmath>
#include <cstdint>

#include "pc/pc.h"

namespace korvax {

std::array<Fixed16, 360> cos_table;
const pc::LoadedGlobal<decltype(cos_table)> cos_table_at_load(cos_table);
std::array<Fixed16, 360> sin_table;
const pc::LoadedGlobal<decltype(sin_table)> sin_table_at_load(sin_table);

void build_trig_tables() {
    // The program's own value of pi lies a little below it; with the products
    // truncated, 90, 180 and 270 degrees come out one short of 65536, which
    // only the extended format keeps (double precision rounds them up to 1).
    constexpr double pi_constant = 3.14159265;
    for (int i = 0; i < 360; ++i) {
        const long double angle = static_cast<long double>(i) * pi_constant / 180.0L;
        cos_table[i] = static_cast<Fixed16>(std::cos(angle) * fixed_one);
        sin_table[i] = static_cast<Fixed16>(std::sin(angle) * fixed_one);
    }
}

}  // namespace korvax
