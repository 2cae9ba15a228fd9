/*
 * Holds the song as one grid of cells and reads two small notations into it: step strings for
 * drums and token lines for melodies. Both write mostly through play(), volume() and effect(),
 * which check ranges and refuse a second, different command in a cell. At the end patterns() cuts
 * the grid into patterns and drops the empty cells. The grid keeps its size after construction, so
 * a reference from at() stays valid while the Score lives.
 */
#include "tools/music/score.h"

#include <stdexcept>
#include <string>

#include "tools/music/instruments.h"

namespace tools::music {

namespace {
// Tokens between spaces and bar lines.
std::vector<std::string_view> split(std::string_view text) {
    // Bar lines vanish here, which is why they take no row in line(). The tokens are views into
    // `text`, not copies.
    const auto separator = [](char c) { return c == ' ' || c == '\n' || c == '|'; };
    std::vector<std::string_view> tokens;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && separator(text[at])) ++at;
        size_t end = at;
        while (end < text.size() && !separator(text[end])) ++end;
        if (end > at) tokens.push_back(text.substr(at, end - at));
        at = end;
    }
    return tokens;
}

// 0 is kept out because a cell uses it for no note.
uint8_t checked_note(int n, std::string_view what) {
    if (n < 1 || n > 96) throw std::out_of_range("note out of range: " + std::string(what));
    return static_cast<uint8_t>(n);
}
}  // namespace

uint8_t note(std::string_view name) {
    constexpr int letter_semitones[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') throw std::invalid_argument("bad note " + std::string(name));
    int semitone = letter_semitones[name[0] - 'A'];
    size_t at = 1;
    if (name[at] == '#') {
        ++semitone;
        ++at;
    } else if (name[at] == 'b') {
        --semitone;
        ++at;
    }
    if (at + 1 != name.size() || name[at] < '0' || name[at] > '7') {
        throw std::invalid_argument("bad note " + std::string(name));
    }
    // C0 comes to 1 and B7 to 96, the ends of the range; "G#5" is 49 + 12 + 8 = 69. A flat may
    // cross the octave: "Cb4" is 48, but "Cb0" comes to 0 and throws.
    return checked_note(49 + 12 * (name[at] - '4') + semitone, name);
}

Score::Score(int patterns) : cells_(static_cast<size_t>(patterns * rows_per_pattern * channels)) {}

Score::Cell& Score::at(int row, int channel) {
    // Row and channel are checked separately, since channel 16 of row 0 would otherwise land on
    // channel 0 of row 1.
    if (row < 0 || row >= rows() || channel < 0 || channel >= channels) {
        throw std::out_of_range("no row " + std::to_string(row) + " channel " + std::to_string(channel));
    }
    return cells_[static_cast<size_t>(row * channels + channel)];
}

const Score::Cell& Score::at(int row, int channel) const { return const_cast<Score*>(this)->at(row, channel); }

// Replaces the note and instrument but keeps the cell's command, and its volume too when `v` is
// not given.
void Score::play(int row, int channel, uint8_t n, uint8_t instrument, std::optional<uint8_t> v) {
    Cell& c = at(row, channel);
    c.note = checked_note(n, std::to_string(n));
    c.instrument = instrument;
    if (v) volume(row, channel, *v);
}

void Score::volume(int row, int channel, uint8_t v) {
    if (v > 64) throw std::out_of_range("volume above 64");
    at(row, channel).volume = v;
}

void Score::effect(int row, int channel, Effect command, uint8_t parameter) {
    Cell& c = at(row, channel);
    // Writing the same command and parameter twice is allowed, so parts may overlap where they
    // agree.
    if (c.command && (*c.command != command || c.parameter != parameter)) {
        throw std::logic_error("two commands at row " + std::to_string(row) + " channel " + std::to_string(channel));
    }
    c.command = command;
    c.parameter = parameter;
}

std::vector<dsmf::Pattern> Score::patterns() const {
    std::vector<dsmf::Pattern> out(static_cast<size_t>(rows() / rows_per_pattern));
    for (int row = 0; row < rows(); ++row) {
        std::vector<dsmf::Event>& events =
            out[static_cast<size_t>(row / rows_per_pattern)].rows[static_cast<size_t>(row % rows_per_pattern)];
        for (int ch = 0; ch < channels; ++ch) {
            const Cell& c = at(row, ch);
            // `!c.volume` is true only for an unset volume, so a silencing 0 still becomes an
            // event. Row 70 goes to pattern 1, row 6.
            if (c.note == 0 && c.instrument == 0 && !c.volume && !c.command) continue;
            dsmf::Event e;
            e.channel = static_cast<uint8_t>(ch);
            e.note = c.note;
            e.instrument = c.instrument;
            e.volume = c.volume;
            if (c.command) e.command = soundkit::effect_number(*c.command);
            e.parameter = c.parameter;
            events.push_back(e);
        }
    }
    return out;
}

void steps(Score& score, int row, int channel, uint8_t instrument, uint8_t n, std::string_view pattern) {
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // Spaces and bar lines play nothing but still use up a row, because `i` counts them; in
        // line() they take none.
        if (c == '.' || c == ' ' || c == '|') continue;
        const int r = row + static_cast<int>(i);
        if (c == 'X') {
            score.play(r, channel, n, instrument, 64);
        } else if (c >= '1' && c <= '9') {
            score.play(r, channel, n, instrument, static_cast<uint8_t>(7 * (c - '0')));
        } else {
            throw std::invalid_argument(std::string("bad step '") + c + "'");
        }
    }
}

void line(Score& score, int row, int channel, const LineStyle& style, std::string_view text) {
    const std::vector<std::string_view> tokens = split(text);
    int start = -1;  // the row of the sounding note
    bool gliding = false;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const int r = row + static_cast<int>(i);
        std::string_view t = tokens[i];
        if (t == ".") {
            // Before the first note, or after a "^", a hold writes nothing.
            if (start < 0) continue;
            // Holds after a glide carry it on at the speed already set and get no vibrato, since a
            // cell has one command. Otherwise, with vibrato_after 4, a note on row 0 wavers from
            // row 4.
            if (gliding) {
                score.effect(r, channel, Effect::tone_portamento, 0);
            } else if (style.vibrato != 0 && r - start >= style.vibrato_after && !score.has_effect(r, channel)) {
                score.effect(r, channel, Effect::vibrato, style.vibrato);
            }
            continue;
        }
        if (t == "^") {
            score.volume(r, channel, 0);
            start = -1;
            continue;
        }
        gliding = t.front() == '~';
        if (gliding) t.remove_prefix(1);
        uint8_t volume = style.volume;
        if (const size_t colon = t.find(':'); colon != std::string_view::npos) {
            volume = static_cast<uint8_t>(std::stoi(std::string(t.substr(colon + 1))));
            t = t.substr(0, colon);
        }
        const uint8_t n = written(style.instrument, note(t) + style.transpose);
        if (gliding) {
            // Written straight into the cell because play() would also set an instrument, and a
            // glide needs only its target. A volume equal to the style's isn't written, so the
            // current level goes on.
            score.at(r, channel).note = n;
            score.effect(r, channel, Effect::tone_portamento, style.portamento);
            if (volume != style.volume) score.volume(r, channel, volume);
        } else {
            score.play(r, channel, n, style.instrument, volume);
            if (style.offset) score.effect(r, channel, Effect::sample_offset, *style.offset);
        }
        start = r;
    }
}

}  // namespace tools::music
