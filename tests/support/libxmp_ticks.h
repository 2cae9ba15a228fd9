#pragma once

#include <cstdint>
#include <string>
#include <vector>

// libxmp in its ProTracker mode as a second opinion on the player, tick by tick.
namespace test {

// What the first four channels hold after one tick.
struct FourChannelTick {
    int period[4];
    int volume[4];
    int instrument[4];  // 0: none
};

std::string describe(const FourChannelTick& t);

// The first `ticks` ticks of a ProTracker module as libxmp plays it; fewer
// when the song ends first, none when libxmp cannot load it.
std::vector<FourChannelTick> libxmp_ticks(const std::vector<uint8_t>& mod, int ticks);

}  // namespace test
