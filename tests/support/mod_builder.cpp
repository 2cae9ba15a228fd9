/*
 * Lays out a ProTracker module as bytes: a 1084-byte header with 31 sample records, the order
 * table and the channel tag, then the patterns, then the sample data. Note names become periods as
 * each cell is packed.
 */
#include "support/mod_builder.h"

#include <array>
#include <stdexcept>

#include "soundkit/period.h"

namespace test {

// ProTracker's period table at finetune 0, written out as its replay routine holds it.
const std::array<uint16_t, 36> protracker_periods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,  // C-1 to B-1
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,  // C-2 to B-2
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,  // C-3 to B-3
};

// "C-2" is name 0 in octave 1, so entry 12, period 428. An octave outside 1 to 3 makes at() throw
// out_of_range.
uint16_t protracker_period(const std::string& note) {
    if (note.empty()) return 0;
    static const std::array<std::string, 12> names = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                      "F#", "G-", "G#", "A-", "A#", "B-"};
    for (int k = 0; k < 12; ++k) {
        if (note.substr(0, 2) == names[static_cast<size_t>(k)]) {
            const int octave = note[2] - '1';
            return protracker_periods.at(static_cast<size_t>(octave * 12 + k));
        }
    }
    throw std::invalid_argument("no note " + note);
}

std::vector<uint8_t> Mod::bytes() const {
    std::vector<uint8_t> out(1084, 0);
    // The format's 16-bit words are big-endian.
    auto put_big16 = [&](size_t at, uint32_t v) {
        out[at] = static_cast<uint8_t>(v >> 8);
        out[at + 1] = static_cast<uint8_t>(v);
    };
    for (size_t i = 0; i < samples.size() && i < 31; ++i) {
        const size_t h = 20 + i * 30;
        const ModSample& s = samples[i];
        // Lengths and loop points count 16-bit words, so 100 bytes are stored as 50; data needs an
        // even size for the next sample to be found in its place.
        put_big16(h + 22, static_cast<uint32_t>(s.data.size() / 2));
        // A signed nibble: -3 is stored as 13.
        out[h + 24] = static_cast<uint8_t>(s.finetune & 15);
        out[h + 25] = s.volume;
        put_big16(h + 26, s.loop_start / 2);
        // A loop of one word means no loop.
        put_big16(h + 28, s.loop_length > 2 ? s.loop_length / 2 : 1);
    }
    out[950] = static_cast<uint8_t>(orders.size());
    out[951] = 127;
    // The table has 128 entries; more would run into the tag at 1080.
    for (size_t i = 0; i < orders.size(); ++i) out[952 + i] = orders[i];
    // Four characters for 1 to 99 channels: 6 gives "6CHN", 12 gives "12CH".
    const std::string tag = channels == 4   ? "M.K."
                            : channels < 10 ? std::to_string(channels) + "CHN"
                                            : std::to_string(channels) + "CH";
    std::copy(tag.begin(), tag.end(), out.begin() + 1080);
    const size_t row_bytes = static_cast<size_t>(channels) * 4;
    for (const auto& cells : patterns) {
        std::vector<uint8_t> pattern(64 * row_bytes, 0);
        for (const ModCell& c : cells) {
            const size_t at = static_cast<size_t>(c.row) * row_bytes + static_cast<size_t>(c.channel) * 4;
            const uint16_t period = protracker_period(c.note);
            // The sample number is split around the 12-bit period: sample 0x12 with period 0x1AC
            // gives 0x11, 0xAC, then 2 in the high nibble beside the effect.
            pattern[at] = static_cast<uint8_t>((c.sample & 0xF0) | (period >> 8));
            pattern[at + 1] = static_cast<uint8_t>(period);
            pattern[at + 2] = static_cast<uint8_t>((c.sample & 0x0F) << 4 | soundkit::effect_number(c.command));
            pattern[at + 3] = c.parameter;
        }
        out.insert(out.end(), pattern.begin(), pattern.end());
    }
    // Sample data follows in slot order without gaps, located only by the lengths in the header.
    for (const ModSample& s : samples) {
        for (int8_t v : s.data) out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

}  // namespace test
