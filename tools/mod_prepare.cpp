/*
 * Gets a module's raw bytes ready for conversion: a 15-sample module is copied into the 31-sample
 * layout, and vblank speeds are rewritten as speed and tempo pairs. The timing work rests on walk,
 * a dry run of the song that adds up its seconds and notes the speed at which each row was first
 * played. song_seconds and plays_vblank use the seconds, vblank_to_cia the speeds. These read
 * 31-sample offsets, so a 15-sample module must go through soundtracker_as_protracker first, and
 * they expect the whole 1084-byte header to be present.
 */
#include "tools/mod_prepare.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <string_view>

namespace korvax::mod_convert {

namespace {
// Offsets in the 15-sample layout: a 20-byte title and 15 headers of 30 bytes put the length byte
// at 20 + 15 * 30 = 470. The 128 orders end at 600, where the patterns start with no tag before
// them.
constexpr size_t st_sample_headers = 20;
constexpr size_t st_song_length = 470;
constexpr size_t st_orders = 472;
constexpr size_t st_patterns = 600;
constexpr int st_samples = 15;
constexpr size_t header_bytes = 30;
// With 31 headers the length moves to 20 + 31 * 30 = 950. Orders fill 952 to 1079, the tag takes
// four bytes, and patterns start at 1084.
constexpr size_t song_length_at = 950;
constexpr size_t orders_at = 952;
constexpr size_t patterns_at = 1084;
constexpr int rows = 64;
constexpr double vblank_tick_s = 0.02;  // a PAL Amiga's 50 frames a second
// Bounds walk for songs whose pattern loops keep clearing the marks of played rows.
constexpr double max_song_s = 4 * 3600.0;

// Cells are 4 bytes, stored channel by channel within a row: pattern 1, row 2, channel 3 of 4 is
// at 1084 + ((64 + 2) * 4 + 3) * 4 = 2152. Passing channel == channels gives the end of the row,
// for comparing with the file size.
size_t cell_at(int pattern, int row, int channel, int channels) {
    return patterns_at + ((static_cast<size_t>(pattern) * rows + static_cast<size_t>(row)) * static_cast<size_t>(channels) +
                          static_cast<size_t>(channel)) * 4;
}

// Looks at all 128 order entries, also those past the song length, so patterns the song does not
// reach are counted too. The mask keeps the result between 1 and 128.
int pattern_count(std::span<const uint8_t> mod, size_t orders) {
    int patterns = 0;
    for (size_t i = 0; i < 128; ++i) patterns = std::max<int>(patterns, (mod[orders + i] & 0x7F) + 1);
    return patterns;
}

// The song once through, as ProTracker steps it: jumps, breaks, pattern
// loops and row delays, up to the first row played again.
struct Walk {
    double seconds = 0;
    std::vector<int> speed;  // per pattern and row: the ticks a row had where it was first played, 0 unplayed
};

// Marks rows by order position, not by pattern, so a pattern listed twice is played twice. It ends
// at a row already played, at a row the file is too short to hold, or at max_song_s.
Walk walk(std::span<const uint8_t> mod, int channels, bool vblank) {
    const int patterns = pattern_count(mod, orders_at);
    const int length = std::clamp<int>(mod[song_length_at], 1, 128);
    Walk result;
    result.speed.assign(static_cast<size_t>(patterns) * rows, 0);
    std::array<std::bitset<rows>, 128> played{};
    std::array<int, 32> loop_row{};
    std::array<int, 32> loop_count{};
    int speed = 6;
    int tempo = 125;
    int order = 0;
    int row = 0;
    while (result.seconds < max_song_s) {
        if (order >= length) order = 0;
        if (played[static_cast<size_t>(order)].test(static_cast<size_t>(row))) break;
        played[static_cast<size_t>(order)].set(static_cast<size_t>(row));
        const int pattern = mod[orders_at + static_cast<size_t>(order)] & 0x7F;
        if (cell_at(pattern, row, channels, channels) > mod.size()) break;
        int jump_order = -1;
        int break_row = -1;
        int loop_to = -1;
        int delay = 0;
        for (int c = 0; c < channels && c < 32; ++c) {
            const size_t at = cell_at(pattern, row, c, channels);
            const int command = mod[at + 2] & 0x0F;
            const int p = mod[at + 3];
            // F00 is ignored, which keeps speed above 0, so that 0 in Walk::speed can only mean
            // unplayed. A change counts for its own row, since the row's time is added after its
            // cells are read.
            if (command == 0xF && p != 0) {
                (vblank || p < 32 ? speed : tempo) = p;
            } else if (command == 0xB) {
                jump_order = p;
            } else if (command == 0xD) {
                // The parameter is read as decimal digits: D32 goes to row 32, while D70 is capped
                // to 64 and wraps to row 0.
                break_row = std::min((p >> 4) * 10 + (p & 15), 64) % 64;
            } else if (command == 0xE && p >> 4 == 0x6) {
                const size_t k = static_cast<size_t>(c);
                // E60 marks the row to return to. With E62 the first pass loads the count with 2
                // and jumps, the second lowers it to 1 and jumps, the third reaches 0 and goes on:
                // the rows play three times.
                if ((p & 15) == 0) {
                    loop_row[k] = row;
                } else if (loop_count[k] == 0 || --loop_count[k] != 0) {
                    if (loop_count[k] == 0) loop_count[k] = p & 15;
                    loop_to = loop_row[k];
                }
            } else if (command == 0xE && p >> 4 == 0xE && delay == 0) {
                delay = p & 15;
            }
        }
        int& seen = result.speed[static_cast<size_t>(pattern) * rows + static_cast<size_t>(row)];
        if (seen == 0) seen = speed;
        // A tick lasts 2.5 / tempo seconds, so tempo 125 equals the vblank's 0.02 s. Speed 6 with
        // a delay of 2 takes 6 * 0.02 * 3 = 0.36 s.
        result.seconds += speed * (vblank ? vblank_tick_s : 2.5 / tempo) * (1 + delay);
        if (loop_to >= 0) {
            // The rows about to repeat are unmarked, or the loop's first row would end the walk as
            // already played.
            for (int r = loop_to; r <= row; ++r) played[static_cast<size_t>(order)].reset(static_cast<size_t>(r));
            row = loop_to;
        } else if (jump_order >= 0 || break_row >= 0) {
            order = jump_order >= 0 ? jump_order : order + 1;
            row = std::max(break_row, 0);
        } else if (++row == rows) {
            row = 0;
            ++order;
        }
    }
    return result;
}

bool printable(std::span<const uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0 || b >= 32; });
}

// The speed s (1-31) and tempo T (32-255) whose rows come nearest to a vblank speed's.
struct Pair {
    int speed = 31;
    int tempo = 32;
    double error = 1;  // relative
};
// Tries speeds from 31 down and switches only for a clearly smaller error, so equal fits keep the
// most ticks. Speed 40 has rows of 0.8 s: 24 ticks at tempo 75 match exactly, and 16 at 50, just
// as exact, does not replace them. The tempo's floor of 32 limits a row to 31 * 2.5 / 32 = 2.42 s.
Pair pair_for(int vblank_speed) {
    Pair best;
    const double row_s = vblank_speed * vblank_tick_s;
    for (int s = 31; s >= 1; --s) {
        const int tempo = std::clamp(static_cast<int>(std::lround(2.5 * s / row_s)), 32, 255);
        const double error = std::abs(s * 2.5 / tempo / row_s - 1);
        if (error < best.error - 1e-12) best = {s, tempo, error};
    }
    return best;
}

// Command 0 does nothing only when its parameter is 0 as well; otherwise it is an arpeggio and its
// cell is taken.
bool free_command(std::span<const uint8_t> cell) { return (cell[2] & 0x0F) == 0 && cell[3] == 0; }
}  // namespace

// With no tag to go by, the layout is recognised by plausible values and a file long enough for
// its patterns. out and changes stay untouched when it returns false.
bool soundtracker_as_protracker(std::span<const uint8_t> mod, std::vector<uint8_t>& out,
                                std::vector<std::string>& changes) {
    if (mod.size() < st_patterns) return false;
    const int length = mod[st_song_length];
    if (length == 0 || length > 128 || !printable(mod.subspan(0, 20))) return false;
    for (int i = 0; i < st_samples; ++i) {
        const size_t h = st_sample_headers + static_cast<size_t>(i) * header_bytes;
        if (!printable(mod.subspan(h, 22)) || mod[h + 24] > 15 || mod[h + 25] > 64) return false;
    }
    for (size_t i = 0; i < 128; ++i) {
        if (mod[st_orders + i] > 63) return false;
    }
    const int patterns = pattern_count(mod, st_orders);
    if (mod.size() < st_patterns + static_cast<size_t>(patterns) * rows * 16) return false;

    // Title and the first 15 headers keep their offsets. The rest adds up to 950 + 2 + 128 + 4 =
    // 1084, where cell_at expects the patterns; the source's byte 471 is not carried over.
    out.assign(mod.begin(), mod.begin() + static_cast<long>(st_song_length));
    out.resize(song_length_at, 0);  // samples 16 to 31, empty
    out.push_back(static_cast<uint8_t>(length));
    out.push_back(0x7F);
    out.insert(out.end(), mod.begin() + static_cast<long>(st_orders), mod.begin() + static_cast<long>(st_patterns));
    for (char c : std::string_view("M.K.")) out.push_back(static_cast<uint8_t>(c));
    out.insert(out.end(), mod.begin() + static_cast<long>(st_patterns), mod.end());

    // The Ultimate Soundtracker knew two effects, 1xy arpeggio and 2xy slides; a module using only those is one.
    bool only_first_two = true;
    bool uses_them = false;
    for (int p = 0; p < patterns; ++p) {
        for (int k = 0; k < rows * 4; ++k) {
            const size_t at = patterns_at + (static_cast<size_t>(p) * rows * 4 + static_cast<size_t>(k)) * 4;
            const int command = out[at + 2] & 0x0F;
            if (command == 1 || command == 2) uses_them = true;
            if (command > 2 || (command == 0 && out[at + 3] != 0)) only_first_two = false;
        }
    }
    changes.push_back("a 15-sample Soundtracker module: read in ProTracker's layout");
    // A module with neither 1xy nor 2xy gives no evidence of the older effects, so its loop starts
    // stay as they are too.
    if (!(only_first_two && uses_them)) return true;
    for (int p = 0; p < patterns; ++p) {
        for (int k = 0; k < rows * 4; ++k) {
            const size_t at = patterns_at + (static_cast<size_t>(p) * rows * 4 + static_cast<size_t>(k)) * 4;
            const int command = out[at + 2] & 0x0F;
            uint8_t& param = out[at + 3];
            if (command == 1) {
                out[at + 2] &= 0xF0;  // arpeggio
            } else if (command == 2 && (param & 0x0F) != 0) {
                // The low digit decides: 203 and 253 both become 103, and only 2x0 slides down,
                // 240 becoming 204.
                out[at + 2] = static_cast<uint8_t>((out[at + 2] & 0xF0) | 1);  // slide up
                param &= 0x0F;
            } else if (command == 2) {
                param = static_cast<uint8_t>(param >> 4);  // slide down
            }
        }
    }
    for (int i = 0; i < st_samples; ++i) {
        const size_t h = st_sample_headers + static_cast<size_t>(i) * header_bytes + 26;
        const unsigned words = (static_cast<unsigned>(out[h]) << 8 | out[h + 1]) / 2;  // its loop start counted bytes
        out[h] = static_cast<uint8_t>(words >> 8);
        out[h + 1] = static_cast<uint8_t>(words);
    }
    changes.push_back("Ultimate Soundtracker effects: 1xy as arpeggio, 2xy as slides; loop starts in bytes");
    return true;
}

double song_seconds(std::span<const uint8_t> mod, int channels, bool vblank) {
    return walk(mod, channels, vblank).seconds;
}

bool plays_vblank(std::span<const uint8_t> mod, int channels) {
    const int patterns = pattern_count(mod, orders_at);
    bool slow_speeds = false;
    for (int p = 0; p < patterns; ++p) {
        for (int r = 0; r < rows; ++r) {
            bool speed = false;
            bool tempo = false;
            for (int c = 0; c < channels; ++c) {
                const size_t at = cell_at(p, r, c, channels);
                if (at + 4 > mod.size() || (mod[at + 2] & 0x0F) != 0xF || mod[at + 3] == 0) continue;
                (mod[at + 3] < 32 ? speed : tempo) = true;
            }
            if (speed && tempo) return false;  // a tracker of vblank timing had no reason to set both
            slow_speeds = slow_speeds || tempo;
        }
    }
    if (!slow_speeds) return false;
    const double cia_s = song_seconds(mod, channels, false);
    return cia_s >= 600 && song_seconds(mod, channels, true) < cia_s;
}

void vblank_to_cia(std::vector<uint8_t>& mod, int channels, std::vector<std::string>& changes) {
    // Has to run before any byte changes, because it reads the F commands as vblank speeds. A
    // pattern played at several speeds is scaled for the first one.
    const Walk played = walk(mod, channels, true);
    const int patterns = pattern_count(mod, orders_at);
    int no_room = 0;
    std::array<bool, 256> told{};
    // Keeps 0 as 0 and lets no other value round down to it, since a 0 parameter can mean carrying
    // on with the last one, as in 300.
    auto scale = [](int value, double factor, int max) {
        return std::clamp(static_cast<int>(std::lround(value * factor)), value == 0 ? 0 : 1, max);
    };
    for (int p = 0; p < patterns; ++p) {
        for (int r = 0; r < rows; ++r) {
            if (cell_at(p, r, channels, channels) > mod.size()) continue;
            int tempo_to_place = 0;
            for (int c = 0; c < channels; ++c) {
                const size_t at = cell_at(p, r, c, channels);
                if ((mod[at + 2] & 0x0F) != 0xF || mod[at + 3] == 0) continue;
                const int speed = mod[at + 3];
                if (speed < 32) {
                    // A fast speed needs its tempo restored, as a slow speed before it may have
                    // left another, such as 75, in force.
                    tempo_to_place = 125;
                    continue;
                }
                const Pair pair = pair_for(speed);
                mod[at + 3] = static_cast<uint8_t>(pair.speed);
                tempo_to_place = pair.tempo;
                if (!told[static_cast<size_t>(speed)]) {
                    told[static_cast<size_t>(speed)] = true;
                    char line[160];
                    std::snprintf(line, sizeof line, "vblank speed %d written as speed %d and tempo %d (rows %.2f %% %s)",
                                  speed, pair.speed, pair.tempo, 100 * pair.error,
                                  pair.speed * 2.5 / pair.tempo > speed * vblank_tick_s ? "longer" : "shorter");
                    changes.emplace_back(line);
                }
            }
            if (tempo_to_place != 0) {
                bool placed = false;
                for (int c = 0; c < channels && !placed; ++c) {
                    const size_t at = cell_at(p, r, c, channels);
                    if (!free_command(std::span<const uint8_t>(mod).subspan(at, 4))) continue;
                    mod[at + 2] = static_cast<uint8_t>((mod[at + 2] & 0xF0) | 0xF);
                    mod[at + 3] = static_cast<uint8_t>(tempo_to_place);
                    placed = true;
                }
                if (!placed) ++no_room;
            }
            // The slides and delays of a row played at a slow speed, for its new number of ticks.
            const int vblank_speed = played.speed[static_cast<size_t>(p) * rows + static_cast<size_t>(r)];
            // Also passes over rows the walk did not play, whose speed is 0.
            if (vblank_speed < 32) continue;
            const Pair pair = pair_for(vblank_speed);
            // Slides run on every tick but a row's first, hence the speeds less one. From 40 to 24
            // the factor is 39 / 23 = 1.70, so 104 becomes 107: 7 * 23 = 161 in all against 4 * 39
            // = 156.
            const double per_tick = pair.speed > 1 ? (vblank_speed - 1.0) / (pair.speed - 1.0) : 1.0;
            const double ticks = static_cast<double>(pair.speed) / vblank_speed;
            for (int c = 0; c < channels; ++c) {
                const size_t at = cell_at(p, r, c, channels);
                const int command = mod[at + 2] & 0x0F;
                uint8_t& param = mod[at + 3];
                if (pair.speed > 1 && (command == 1 || command == 2 || command == 3)) {
                    param = static_cast<uint8_t>(scale(param, per_tick, 255));
                } else if (pair.speed > 1 && (command == 0xA || command == 5 || command == 6)) {
                    param = static_cast<uint8_t>(scale(param >> 4, per_tick, 15) << 4 | scale(param & 15, per_tick, 15));
                } else if (command == 0xE && (param >> 4 == 0x9 || param >> 4 == 0xC || param >> 4 == 0xD)) {
                    // These parameters count ticks, so they shrink with the row: from speed 40 to
                    // 24, EDA becomes ED6.
                    param = static_cast<uint8_t>((param & 0xF0) | scale(param & 15, ticks, 15));
                }
            }
        }
    }
    if (no_room != 0) {
        changes.push_back(std::to_string(no_room) +
                          " rows set a speed with no free command for the tempo beside it: their tempo stays as it was");
    }
}

}  // namespace korvax::mod_convert
