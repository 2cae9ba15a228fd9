/*
 * Plays a module from memory through libxmp and copies out the channel state after each tick,
 * converted to the units and numbering of ProTracker. The context is freed on either path, but the
 * player is ended and the module released only after a successful load.
 */
#include "support/libxmp_ticks.h"

#include <xmp.h>

#include <cmath>
#include <cstdio>

namespace test {

std::string describe(const FourChannelTick& t) {
    std::string s;
    for (int i = 0; i < 4; ++i) {
        char buffer[48];
        std::snprintf(buffer, sizeof buffer, " [%d %d %d]", t.instrument[i], t.period[i], t.volume[i]);
        s += buffer;
    }
    return s;
}

std::vector<FourChannelTick> libxmp_ticks(const std::vector<uint8_t>& mod, int ticks) {
    xmp_context context = xmp_create_context();
    std::vector<FourChannelTick> out;
    if (xmp_load_module_from_memory(context, mod.data(), static_cast<long>(mod.size())) == 0) {
        xmp_start_player(context, 44100, 0);
        // The mode can only be set once the player has started.
        xmp_set_player(context, XMP_PLAYER_MODE, XMP_MODE_PROTRACKER);
        for (int k = 0; k < ticks && xmp_play_frame(context) == 0; ++k) {
            xmp_frame_info info;
            xmp_get_frame_info(context, &info);
            FourChannelTick tick{};
            for (int i = 0; i < 4; ++i) {
                const xmp_channel_info& ch = info.channel_info[i];
                // libxmp gives periods in 1/4096 steps: 1753088 becomes 428.
                tick.period[i] = static_cast<int>(std::lround(ch.period / 4096.0));
                tick.volume[i] = ch.volume;
                // libxmp counts instruments from 0 with 0xFF for none; here 0 is none, so its 0
                // becomes 1.
                tick.instrument[i] = ch.instrument == 0xFF ? 0 : ch.instrument + 1;
            }
            out.push_back(tick);
        }
        xmp_end_player(context);
        xmp_release_module(context);
    }
    xmp_free_context(context);
    return out;
}

}  // namespace test
