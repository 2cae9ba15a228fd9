/*
 * Builds a synthetic module in memory by fixed arithmetic, with no random input, so the same
 * arguments describe the same song every time. Eight looped instruments come first, then the cells
 * of each 64-row pattern, then an order list that plays the patterns once each in sequence; the
 * test builder turns the result into bytes.
 */
#include "bench/busy_module.h"

#include <cmath>
#include <utility>

#include "support/mod_builder.h"

namespace bench {

std::vector<uint8_t> busy_mod(int channels, int patterns) {
    test::Mod mod;
    for (int s = 0; s < 8; ++s) {
        std::vector<int8_t> wave(2000 + 700 * static_cast<size_t>(s));
        for (size_t i = 0; i < wave.size(); ++i) {
            // The two amplitudes add up to at most 110, which stays inside int8_t.
            wave[i] = static_cast<int8_t>(90 * std::sin(i * (0.05 + 0.013 * s)) + 20 * std::sin(i * 0.31));
        }
        const auto length = static_cast<uint32_t>(wave.size());
        // Dividing before doubling keeps the loop start even, as ProTracker stores loops in
        // two-byte words. A 2700-byte wave loops from 1350 for 1350 bytes, exactly to its end.
        mod.samples.push_back({.data = wave, .volume = 48, .loop_start = length / 4 * 2, .loop_length = length / 2});
    }
    const char* notes[] = {"C-1", "E-1", "G-1", "C-2", "D-2", "E-2", "G-2", "A-2", "C-3", "D-3", "E-3", "G-3"};
    using soundkit::Effect;
    const std::pair<Effect, uint8_t> effects[] = {{Effect::vibrato, 0x46},      {Effect::arpeggio, 0x37},
                                                  {Effect::volume_slide, 0x01}, {Effect::arpeggio, 0},
                                                  {Effect::tremolo, 0x34},      {Effect::portamento_up, 0x01}};
    mod.patterns.assign(static_cast<size_t>(patterns), {});
    mod.orders.clear();
    for (int p = 0; p < patterns; ++p) {
        for (int row = 0; row < 64; ++row) {
            for (int c = 0; c < channels; ++c) {
                test::ModCell cell;
                cell.row = row;
                cell.channel = c;
                // Each channel gets a note every eight rows, staggered by channel: channel 0 on
                // rows 0 and 8, channel 3 on rows 5 and 13.
                if ((row + c) % 8 == 0) {
                    cell.note = notes[(row / 8 + c * 5 + p) % 12];
                    cell.sample = static_cast<uint8_t>(1 + (c + p) % 8);
                }
                // An effect holds for four rows, and neighbouring channels are one table entry
                // apart.
                const auto& effect = effects[static_cast<size_t>((row / 4 + c) % 6)];
                cell.command = effect.first;
                cell.parameter = effect.second;
                mod.patterns[static_cast<size_t>(p)].push_back(cell);
            }
        }
        mod.orders.push_back(static_cast<uint8_t>(p));
    }
    mod.channels = channels;
    return mod.bytes();
}

}  // namespace bench
