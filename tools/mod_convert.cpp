/*
 * Turns a ProTracker module held in memory into the bytes of a DSMF module, gathering notes on
 * what changed in Result::changes. convert() takes the channel count from the tag, or has a
 * 15-sample Soundtracker file rebuilt in the ProTracker layout, and rewrites the speed commands
 * when vblank timing applies, so that the later steps read one layout through one span. Patterns
 * are counted before samples are read, because the sample data starts where the last pattern ends.
 * song_of(), instrument_of() and pattern_of() then fill the Module that module_file() writes out.
 */
#include "tools/mod_convert.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "soundkit/effects.h"
#include "soundkit/period.h"
#include "soundkit/records.h"
#include "tools/sound/dsmf_writer.h"

namespace korvax::mod_convert {

namespace {
// The offsets follow from one another: 20 bytes of title and 31 headers of 30 bytes end at 950,
// the 128 order entries from 952 end at 1080, and the 4 bytes of the tag end at 1084.
constexpr size_t title_bytes = 20;
constexpr size_t sample_header_offset = 20;
constexpr size_t sample_header_bytes = 30;
constexpr int sample_count = 31;
constexpr size_t song_length_offset = 950;
constexpr size_t order_offset = 952;
constexpr size_t tag_offset = 1080;
constexpr size_t pattern_offset = 1084;
constexpr int rows = 64;
constexpr uint32_t max_sample_bytes = 65535;  // what the loader reads of one instrument
constexpr uint8_t soft_left = 64;
constexpr uint8_t soft_right = 192;

// Does not check bounds: the caller must know that at + 1 lies inside the span.
uint16_t big16(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }

// The channel count the tag gives, 0 when it is not one of ours.
int channels_of_tag(std::string_view tag) {
    if (tag == "M.K." || tag == "M!K!" || tag == "FLT4") return 4;
    // Gives -1 for anything but a digit, so that a real 0, as in 08CH, is told apart from a
    // letter.
    auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : -1; };
    // The tag must be four characters long. 6CHN gives 6 and 12CH gives 12; counts such as 1 or 32
    // are returned too, and convert() holds them to 4 to 16.
    if (tag.substr(1) == "CHN" && digit(tag[0]) > 0) return digit(tag[0]);
    if (tag.substr(2) == "CH" && digit(tag[0]) >= 0 && digit(tag[1]) >= 0) return digit(tag[0]) * 10 + digit(tag[1]);
    return 0;
}

// Loop and length are in bytes, already doubled from the file's words; finetune runs from -8 to 7.
// A loop_length of 2 or less means the sample does not loop.
struct ModSample {
    std::string name;
    uint32_t length = 0;  // bytes
    int finetune = 0;
    uint8_t volume = 0;
    uint32_t loop_start = 0;
    uint32_t loop_length = 0;
};

// Nearest note of the kit's table to a ProTracker period (finetune 0), 0 for none.
int note_of_period(uint16_t period, bool& exact) {
    // Stays true for an empty cell, so that cells without a note are not counted as off the table.
    exact = true;
    if (period == 0) return 0;
    // Notes are numbered from 1, as 0 means none. The strict comparison keeps the lower number
    // when a period lies midway between two notes.
    int best = 1;
    for (int n = 1; n <= soundkit::note_count; ++n) {
        if (std::abs(soundkit::table_period(n) - period) < std::abs(soundkit::table_period(best) - period)) best = n;
    }
    exact = soundkit::table_period(best) == period;
    return best;
}

// Every `factor`-th point of a triangle-weighted average, so that a sample
// too long for the format keeps its sound at a lower rate. Past `heard_bytes`
// the data is the silence put in for a file that ends early, which averages
// to silence: those points are left at 0 uncomputed.
std::vector<int8_t> shrink(std::span<const int8_t> data, uint32_t factor, size_t heard_bytes) {
    std::vector<int8_t> out(data.size() / factor);
    const int64_t width = factor;
    // One point more than the heard bytes fill, because a window reaches back over the edge. With
    // factor 2 and 10 heard bytes that makes 6 points: the last is centred on byte 10 and still
    // takes in byte 9, while the next would cover bytes 11 to 13, all silence.
    const size_t computed = std::min(out.size(), (heard_bytes + factor - 1) / factor + 1);
    for (size_t j = 0; j < computed; ++j) {
        const int64_t centre = static_cast<int64_t>(j * factor);
        int64_t sum = 0;
        int64_t weights = 0;
        // The weights rise to factor at the centre and fall to 1 at the edges. Factor 2 gives 1,
        // 2, 1, so 10, 20, 30 become (10 + 40 + 30) / 4 = 20.
        for (int64_t d = -width + 1; d < width; ++d) {
            const int64_t i = centre + d;
            // Only the weights actually used are summed, so a window cut off at either end is not
            // pulled towards silence.
            if (i < 0 || i >= static_cast<int64_t>(data.size())) continue;
            const int64_t w = width - std::abs(d);
            sum += w * data[static_cast<size_t>(i)];
            weights += w;
        }
        out[j] = static_cast<int8_t>(std::clamp<int64_t>((sum + weights / 2) / weights, -128, 127));
    }
    return out;
}

tools::dsmf::Song song_of(std::span<const uint8_t> mod, int channels, int patterns_in_order, const Options& options) {
    tools::dsmf::Song song;
    song.name.assign(reinterpret_cast<const char*>(mod.data()), title_bytes);
    // A title that fills all 20 bytes has no zero; find() then gives npos and substr() keeps the
    // whole of it.
    song.name = song.name.substr(0, song.name.find('\0'));
    song.channel_count = static_cast<uint16_t>(channels);
    song.amplification = static_cast<uint8_t>(std::clamp(options.amplification, 16, 255));
    // The file has no field for a starting speed or tempo; 6 ticks a row at tempo 125 is what
    // ProTracker starts with.
    song.initial_speed = 6;
    song.initial_tempo = 125;
    for (size_t c = 0; c < song.channel_pan.size(); ++c) {
        const bool left = c % 4 == 0 || c % 4 == 3;
        const uint8_t hard = left ? 0 : 255;
        const uint8_t soft = left ? soft_left : soft_right;
        song.channel_pan[c] = options.panning == Panning::hard ? hard : soft;
    }
    const int orders = std::clamp<int>(mod[song_length_offset], 1, 128);
    for (int i = 0; i < orders; ++i) {
        song.order_list.push_back(
            static_cast<uint8_t>(std::min<int>(mod[order_offset + static_cast<size_t>(i)], patterns_in_order - 1)));
    }
    return song;
}

// One instance runs through all patterns, so that convert() reports a total for each kind and not
// a line for each cell.
struct PatternCounts {
    int off_table = 0;    // notes whose period is not on the table
    int balance = 0;      // 8xx: nothing in ProTracker, the balance here
    int invert_loop = 0;  // EFx: not played here
};

tools::dsmf::Pattern pattern_of(std::span<const uint8_t> cells, int channels, PatternCounts& counts) {
    tools::dsmf::Pattern pattern;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < channels; ++c) {
            const size_t at = (static_cast<size_t>(r) * static_cast<size_t>(channels) + static_cast<size_t>(c)) * 4;
            // A cell is four bytes, with the instrument number split over two of them. 11 AC 2F 06
            // reads as instrument 12h (18), period 1ACh (428), command F and parameter 06.
            const uint8_t instrument = static_cast<uint8_t>((cells[at] & 0xF0) | (cells[at + 2] >> 4));
            const uint16_t period = static_cast<uint16_t>((cells[at] & 0x0F) << 8 | cells[at + 1]);
            const auto command = static_cast<soundkit::Effect>(cells[at + 2] & 0x0F);
            const uint8_t parameter = cells[at + 3];
            bool exact = true;
            const int note = note_of_period(period, exact);
            if (!exact) ++counts.off_table;
            if (command == soundkit::Effect::balance) ++counts.balance;
            if (command == soundkit::Effect::extended &&
                soundkit::extended_effect(parameter) == soundkit::ExtendedEffect::invert_loop) {
                ++counts.invert_loop;
            }
            tools::dsmf::Event event;
            event.channel = static_cast<uint8_t>(c);
            event.note = static_cast<uint8_t>(note);
            event.instrument = instrument;
            event.parameter = parameter;
            // Command 0 with parameter 0 is how a cell says it has no command, while 0 with 37 is
            // a real arpeggio.
            if (command != soundkit::Effect::arpeggio || parameter != 0) event.command = effect_number(command);
            // Empty cells make no event, so a row's list may be empty.
            if (note != 0 || instrument != 0 || event.command) pattern.rows[static_cast<size_t>(r)].push_back(event);
        }
    }
    return pattern;
}

tools::dsmf::Instrument instrument_of(const ModSample& s, std::span<const int8_t> data, size_t heard_bytes, int number,
                                      soundkit::Clock clock, std::vector<std::string>& changes) {
    namespace sr = soundkit::sample_record;
    // Ends at the smallest divisor that fits. The longest sample a header can give, 131070 bytes,
    // comes to exactly 65535 at factor 2.
    uint32_t factor = 1;
    while (data.size() / factor > max_sample_bytes) ++factor;
    const std::vector<int8_t> samples =
        factor > 1 ? shrink(data, factor, heard_bytes) : std::vector<int8_t>(data.begin(), data.end());
    uint32_t loop_start = s.loop_start;
    uint32_t loop_end = s.loop_start + s.loop_length;
    // The loop points count sample points, so they must shrink with the data.
    if (factor > 1) {
        loop_start /= factor;
        loop_end /= factor;
        changes.push_back("sample " + std::to_string(number) + " has " + std::to_string(data.size()) +
                          " bytes, more than the 65535 the intro's module loader reads of an instrument: kept at 1/" + std::to_string(factor) +
                          " of its rate, losing its highest frequencies");
    }
    // ProTracker writes a loop of one word, 2 bytes, for a sample without a loop. The test uses
    // the length from the file, before any shrinking.
    const bool looped = s.loop_length > 2;
    tools::dsmf::Instrument instrument;
    instrument.name = s.name.substr(0, 12);
    instrument.flags = static_cast<uint16_t>(sr::flag_signed | (looped ? sr::flag_looped : 0));
    instrument.volume = std::min<uint8_t>(s.volume, 64);
    instrument.loop_start = looped ? loop_start : 0;
    // A loop running past the data is cut here; convert() only reports it.
    instrument.loop_end = looped ? std::min<uint32_t>(loop_end, static_cast<uint32_t>(samples.size())) : 0;
    // With 1/factor of the points, the rate must fall by the same factor to keep pitch and
    // duration: 8000 Hz becomes 4000 at factor 2.
    instrument.rate =
        static_cast<uint16_t>(std::lround(soundkit::finetune_rate(s.finetune, clock) / static_cast<double>(factor)));
    // Played directly, a sample sounds as its note C-3 (ProTracker's C-2) would.
    instrument.period = static_cast<uint16_t>(soundkit::scaled_period(49, instrument.rate));
    instrument.data.assign(samples.begin(), samples.end());
    return instrument;
}
}  // namespace

Result convert(std::span<const uint8_t> input, const Options& options) {
    Result result;
    std::vector<uint8_t> prepared;
    // Views either the caller's bytes or prepared, so it must be pointed anew each time prepared
    // is filled or changed.
    std::span<const uint8_t> mod = input;
    int channels = 0;
    if (mod.size() >= pattern_offset) {
        channels = channels_of_tag(std::string_view(reinterpret_cast<const char*>(mod.data() + tag_offset), 4));
    }
    // The layout without a tag is tried only when no usable tag was found, so a tagged module is
    // never read as Soundtracker. Files too short to hold a tag arrive here with 0 channels and
    // get the same try.
    const bool soundtracker =
        (channels < 4 || channels > 16) && soundtracker_as_protracker(input, prepared, result.changes);
    if (soundtracker) {
        mod = prepared;
        channels = 4;
    } else if (mod.size() < pattern_offset) {
        result.error = "too short for a ProTracker module (" + std::to_string(mod.size()) + " bytes)";
        return result;
    } else if (channels < 4 || channels > 16) {
        result.error =
            "no ProTracker tag of 4 to 16 channels at offset 1080 (M.K., M!K!, FLT4, 6CHN, 12CH, ...), "
            "nor the layout of a 15-sample Soundtracker module";
        return result;
    }
    const bool vblank = options.timing == Timing::vblank ||
                        (options.timing == Timing::automatic && (soundtracker || plays_vblank(mod, channels)));
    if (vblank) {
        char line[200];
        // Both playing times are taken before the rewrite below, while the commands still stand as
        // the file had them.
        std::snprintf(line, sizeof line,
                      "vblank timing: F20-FFF read as speeds (%.1f minutes; %.1f with them read as tempos)",
                      song_seconds(mod, channels, true) / 60, song_seconds(mod, channels, false) / 60);
        result.changes.emplace_back(line);
        // The input is read-only, so the rewrite needs a copy of its own; for a Soundtracker
        // module prepared already holds one.
        if (prepared.empty()) prepared.assign(mod.begin(), mod.end());
        vblank_to_cia(prepared, channels, result.changes);
        mod = prepared;
    }
    if (mod[song_length_offset] == 0 || mod[song_length_offset] > 128) {
        result.changes.push_back("song length " + std::to_string(mod[song_length_offset]) + " taken as " +
                                 std::to_string(std::clamp<int>(mod[song_length_offset], 1, 128)));
    }
    int patterns = 0;
    // All 128 entries count, even those past the song length: a pattern named only there still
    // takes up room in the file, and leaving it out would put the start of the samples too early.
    for (size_t i = 0; i < 128; ++i) patterns = std::max<int>(patterns, (mod[order_offset + i] & 0x7F) + 1);
    const size_t pattern_bytes = static_cast<size_t>(rows) * static_cast<size_t>(channels) * 4;
    // With 4 channels a pattern takes 64 x 4 x 4 = 1024 bytes, so after 10 patterns the samples
    // start at 1084 + 10240 = 11324.
    const size_t samples_offset = pattern_offset + static_cast<size_t>(patterns) * pattern_bytes;
    // A file cut short here is refused, while one that ends among its samples is filled up with
    // silence below. Passing this check also keeps the pattern subspans further down within the
    // file.
    if (mod.size() < samples_offset) {
        result.error = "the file ends inside its patterns";
        return result;
    }

    tools::dsmf::Module module;
    module.song = song_of(mod, channels, patterns, options);

    size_t data_at = samples_offset;
    uint32_t missing = 0;
    for (int i = 0; i < sample_count; ++i) {
        const size_t h = sample_header_offset + static_cast<size_t>(i) * sample_header_bytes;
        ModSample s;
        s.name.assign(reinterpret_cast<const char*>(mod.data() + h), 22);
        s.name = s.name.substr(0, s.name.find('\0'));
        // Lengths are stored in 16-bit words; doubled they reach 131070, more than a uint16_t
        // holds.
        s.length = big16(mod, h + 22) * 2u;
        // The low four bits are a signed number: 7 stays 7, 8 becomes -8 and 15 becomes -1.
        s.finetune = (mod[h + 24] & 8) ? (mod[h + 24] & 15) - 16 : mod[h + 24] & 15;
        s.volume = mod[h + 25];
        s.loop_start = big16(mod, h + 26) * 2u;
        s.loop_length = big16(mod, h + 28) * 2u;
        if (s.volume > 64) result.changes.push_back("sample " + std::to_string(i + 1) + ": volume taken as 64");
        std::vector<int8_t> data(s.length, 0);
        // The part of the sample really in the file: with 300 bytes left of a 1000-byte sample it
        // is 300, and the other 700 stay 0 and are added to missing. Once data_at has passed the
        // end it is 0.
        const size_t available = data_at < mod.size() ? std::min<size_t>(s.length, mod.size() - data_at) : 0;
        std::copy_n(reinterpret_cast<const int8_t*>(mod.data() + std::min(data_at, mod.size())), available,
                    data.begin());
        missing += s.length - static_cast<uint32_t>(available);
        // Moves on by the length in the header, not by what was found, as each sample's place
        // depends on the full lengths before it.
        data_at += s.length;
        if (s.loop_length > 2 && s.loop_start + s.loop_length > s.length) {
            result.changes.push_back("sample " + std::to_string(i + 1) + ": its loop ends past its data, cut there");
        }
        module.instruments.push_back(instrument_of(s, data, available, i + 1, options.clock, result.changes));
    }
    if (missing != 0) {
        result.changes.push_back("the file ends " + std::to_string(missing) + " sample bytes early: silence put in");
    }

    PatternCounts counts;
    for (int p = 0; p < patterns; ++p) {
        const auto cells = mod.subspan(pattern_offset + static_cast<size_t>(p) * pattern_bytes, pattern_bytes);
        module.patterns.push_back(pattern_of(cells, channels, counts));
    }
    if (counts.off_table != 0) {
        result.changes.push_back(std::to_string(counts.off_table) +
                                 " notes with periods off the note table: taken to the nearest note");
    }
    if (counts.balance != 0) {
        result.changes.push_back(std::to_string(counts.balance) +
                                 " commands 8xx, which ProTracker ignores: they set the channel's balance here");
    }
    if (counts.invert_loop != 0) {
        result.changes.push_back(std::to_string(counts.invert_loop) + " commands EFx (invert loop): not played");
    }
    result.module = tools::dsmf::module_file(module);
    result.ok = true;
    return result;
}

}  // namespace korvax::mod_convert
