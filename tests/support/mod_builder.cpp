/*
 * Lays out a module file in memory from the plain lists in Mod. A zeroed header of 1084 bytes is
 * filled in place, then the patterns and after them the sample data are appended, the order in
 * which a module's reader expects them. Notes reach the pattern cells as periods, looked up by
 * name in the finetune 0 table; a sample's finetune goes only into its header and never alters
 * those periods.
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

// ProTracker's 16 finetune tables, C-1 to B-3, for finetunes -8 to 7, as its replay routine holds them.
const std::array<std::array<uint16_t, 36>, 16> protracker_finetune_periods = {{
    {{907, 856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339,
      320, 302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120}},  // -8
    {{900, 850, 802, 757, 715, 675, 636, 601, 567, 535, 505, 477, 450, 425, 401, 379, 357, 337,
      318, 300, 284, 268, 253, 238, 225, 212, 200, 189, 179, 169, 159, 150, 142, 134, 126, 119}},  // -7
    {{894, 844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447, 422, 398, 376, 355, 335,
      316, 298, 282, 266, 251, 237, 223, 211, 199, 188, 177, 167, 158, 149, 141, 133, 125, 118}},  // -6
    {{887, 838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444, 419, 395, 373, 352, 332,
      314, 296, 280, 264, 249, 235, 222, 209, 198, 187, 176, 166, 157, 148, 140, 132, 125, 118}},  // -5
    {{881, 832, 785, 741, 699, 660, 623, 588, 555, 524, 494, 467, 441, 416, 392, 370, 350, 330,
      312, 294, 278, 262, 247, 233, 220, 208, 196, 185, 175, 165, 156, 147, 139, 131, 123, 117}},  // -4
    {{875, 826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437, 413, 390, 368, 347, 328,
      309, 292, 276, 260, 245, 232, 219, 206, 195, 184, 174, 164, 155, 146, 138, 130, 123, 116}},  // -3
    {{868, 820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434, 410, 387, 365, 345, 325,
      307, 290, 274, 258, 244, 230, 217, 205, 193, 183, 172, 163, 154, 145, 137, 129, 122, 115}},  // -2
    {{862, 814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431, 407, 384, 363, 342, 323,
      305, 288, 272, 256, 242, 228, 216, 203, 192, 181, 171, 161, 152, 144, 136, 128, 121, 114}},  // -1
    {{856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
      302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113}},  // +0
    {{850, 802, 757, 715, 674, 637, 601, 567, 535, 505, 477, 450, 425, 401, 379, 357, 337, 318,
      300, 284, 268, 253, 239, 225, 213, 201, 189, 179, 169, 159, 150, 142, 134, 126, 119, 113}},  // +1
    {{844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447, 422, 398, 376, 355, 335, 316,
      298, 282, 266, 251, 237, 224, 211, 199, 188, 177, 167, 158, 149, 141, 133, 125, 118, 112}},  // +2
    {{838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444, 419, 395, 373, 352, 332, 314,
      296, 280, 264, 249, 235, 222, 209, 198, 187, 176, 166, 157, 148, 140, 132, 125, 118, 111}},  // +3
    {{832, 785, 741, 699, 660, 623, 588, 555, 524, 495, 467, 441, 416, 392, 370, 350, 330, 312,
      294, 278, 262, 247, 233, 220, 208, 196, 185, 175, 165, 156, 147, 139, 131, 124, 117, 110}},  // +4
    {{826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437, 413, 390, 368, 347, 328, 309,
      292, 276, 260, 245, 232, 219, 206, 195, 184, 174, 164, 155, 146, 138, 130, 123, 116, 109}},  // +5
    {{820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434, 410, 387, 365, 345, 325, 307,
      290, 274, 258, 244, 230, 217, 205, 193, 183, 172, 163, 154, 145, 137, 129, 122, 115, 109}},  // +6
    {{814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431, 407, 384, 363, 342, 323, 305,
      288, 272, 256, 242, 228, 216, 204, 192, 181, 171, 161, 152, 144, 136, 128, 121, 114, 108}},  // +7
}};

// The first two characters pick the semitone and the third the octave: "D#2" is k = 3 in octave 1,
// so entry 15, period 360. An unknown name throws invalid_argument.
uint16_t protracker_period(const std::string& note) {
    if (note.empty()) return 0;
    static const std::array<std::string, 12> names = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                      "F#", "G-", "G#", "A-", "A#", "B-"};
    for (int k = 0; k < 12; ++k) {
        if (note.substr(0, 2) == names[static_cast<size_t>(k)]) {
            const int octave = note[2] - '1';
            // at() makes an octave outside 1 to 3 throw out_of_range: "C-4" would be entry 36, one
            // past the end, and an octave below 1 turns into a huge index.
            return protracker_periods.at(static_cast<size_t>(octave * 12 + k));
        }
    }
    throw std::invalid_argument("no note " + note);
}

std::vector<uint8_t> Mod::bytes() const {
    // 1084 is a title of 20 bytes, 31 sample headers of 30, the song length, one more byte, 128
    // orders and a tag of 4. Whatever is not written below stays zero, such as the title and the
    // headers of absent samples.
    std::vector<uint8_t> out(1084, 0);
    // Words in a module are big-endian, whatever the machine running the tests.
    auto put_big16 = [&](size_t at, uint32_t v) {
        out[at] = static_cast<uint8_t>(v >> 8);
        out[at + 1] = static_cast<uint8_t>(v);
    };
    for (size_t i = 0; i < samples.size() && i < 31; ++i) {
        const size_t h = 20 + i * 30;
        const ModSample& s = samples[i];
        // Lengths and loop points are stored in words of two bytes, hence the halving here and
        // below.
        put_big16(h + 22, static_cast<uint32_t>(s.data.size() / 2));
        // The finetune is a signed nibble: -1 is stored as 15 and -8 as 8.
        out[h + 24] = static_cast<uint8_t>(s.finetune & 15);
        out[h + 25] = s.volume;
        put_big16(h + 26, s.loop_start / 2);
        // A loop length of one word is how a module says there is no loop, so 0 and 2 bytes both
        // become 1; 32 bytes become 16.
        put_big16(h + 28, s.loop_length > 2 ? s.loop_length / 2 : 1);
    }
    // The order list has room for 128 entries, from 952 up to the tag at 1080.
    out[950] = static_cast<uint8_t>(orders.size());
    out[951] = 127;
    for (size_t i = 0; i < orders.size(); ++i) out[952 + i] = orders[i];
    // Each form gives exactly four characters for up to 99 channels: 6 is "6CHN" and 12 is "12CH".
    const std::string tag = channels == 4   ? "M.K."
                            : channels < 10 ? std::to_string(channels) + "CHN"
                                            : std::to_string(channels) + "CH";
    std::copy(tag.begin(), tag.end(), out.begin() + 1080);
    const size_t row_bytes = static_cast<size_t>(channels) * 4;
    // Readers commonly take the number of patterns from the highest order, so there should be one
    // more pattern than that number, or the sample data is looked for in the wrong place.
    for (const auto& cells : patterns) {
        std::vector<uint8_t> pattern(64 * row_bytes, 0);
        for (const ModCell& c : cells) {
            // With four channels a row takes 16 bytes, so row 2, channel 1 starts at 36. Of two
            // cells at the same place the later one wins.
            const size_t at = static_cast<size_t>(c.row) * row_bytes + static_cast<size_t>(c.channel) * 4;
            const uint16_t period = protracker_period(c.note);
            // The sample number is split around the 12-bit period: "C-2" (428, 0x1AC) with sample
            // 0x12 gives 0x11, 0xAC, and then 2 in the high nibble of the third byte, above the
            // effect.
            pattern[at] = static_cast<uint8_t>((c.sample & 0xF0) | (period >> 8));
            pattern[at + 1] = static_cast<uint8_t>(period);
            pattern[at + 2] = static_cast<uint8_t>((c.sample & 0x0F) << 4 | soundkit::effect_number(c.command));
            pattern[at + 3] = c.parameter;
        }
        out.insert(out.end(), pattern.begin(), pattern.end());
    }
    // The data carries no markers; a reader finds each sample by adding up the lengths before it,
    // so the order must match that of the headers.
    for (const ModSample& s : samples) {
        for (int8_t v : s.data) out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

}  // namespace test
