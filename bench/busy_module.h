#pragma once

#include <cstdint>
#include <vector>

namespace bench {

// A ProTracker module in which every channel sounds all the time: looped
// instruments, new notes every few rows, and the per-tick effects a real
// module has. Each pattern is 64 rows at speed 6 (7.68 seconds).
std::vector<uint8_t> busy_mod(int channels, int patterns);

}  // namespace bench
