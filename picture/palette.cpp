/*
 * Moves colours between Palette buffers and the VGA DAC ports and builds the timed fades on those
 * transfers. The whole-palette fades step a local copy and send all 256 entries at each step. The
 * range fades step the shared fade_work_palette in place, so its contents must survive from one
 * step to the next. Pacing comes from polling the vertical retrace, and the range functions check
 * their bounds before they touch the DAC, except that the range fade-out first takes its snapshot.
 */
#include "picture/palette.h"

#include <algorithm>

#include "pc/pc.h"

namespace korvax {

Palette fade_work_palette{};
const pc::LoadedGlobal<decltype(fade_work_palette)> fade_work_palette_at_load(fade_work_palette);

namespace {
constexpr uint8_t vertical_retrace_bit = 0x08;
// Components run 0-63, so at most 63 steps change one; the range fade-in spends its first step on
// unchanged black, the other fades their last.
constexpr int fade_steps = 64;

// Computed in int, so the sum of two int16_t values cannot overflow. A count of zero or less
// passes, and the entry loops then do nothing.
bool range_fits(int first, int count) { return first >= 0 && first <= 256 && first + count <= 256; }

void wait_retraces(pc::Cpu& m, int count) {
    for (int i = 0; i < count; ++i) vga_wait_retrace(m);
}

void write_entry(pc::Cpu& m, int e, const uint8_t* rgb) {
    m.outp(pc::ports::vga_dac_write_index, static_cast<uint8_t>(e));
    for (int c = 0; c < 3; ++c) m.outp(pc::ports::vga_dac_data, rgb[c]);
}

void read_entry(pc::Cpu& m, int e, uint8_t* rgb) {
    m.outp(pc::ports::vga_dac_read_index, static_cast<uint8_t>(e));
    for (int c = 0; c < 3; ++c) rgb[c] = m.inp(pc::ports::vga_dac_data);
}

// One half of a range fade's step: each entry's components moved by `step`,
// written on from where the DAC's own index stands, with interrupts masked.
template <typename Step>
void fade_half(pc::Cpu& m, int from, int to, Step step) {
    m.disable();
    for (int e = from; e < to; ++e) {
        for (int c = 0; c < 3; ++c) {
            uint8_t& component = fade_work_palette[static_cast<size_t>(e * 3 + c)];
            step(e * 3 + c, component);
            m.outp(pc::ports::vga_dac_data, component);
        }
    }
    m.enable();
}

template <typename Step>
void fade_range(pc::Cpu& m, int first, int count, Step step_for) {
    const int middle = (first + count) / 2;
    for (int i = 0; i < fade_steps; ++i) {
        auto step = step_for(i);
        vga_wait_retrace(m);
        // Set once per step: the DAC advances its index after every third data byte, so the second
        // half continues where the first stopped.
        m.outp(pc::ports::vga_dac_write_index, static_cast<uint8_t>(first));
        fade_half(m, first, middle, step);
        vga_wait_retrace(m);
        // With first 100 and count 50, middle is 75: the first pass is empty and max keeps this
        // one from starting below entry 100.
        fade_half(m, std::max(first, middle), first + count, step);
    }
}
}  // namespace

void vga_wait_retrace(pc::Cpu& m) {
    // Leaves a retrace already in progress; without this, back-to-back calls would return within
    // the same retrace and the fades would lose their pace.
    m.inp_until(pc::ports::vga_input_status_1, vertical_retrace_bit, 0);
    m.inp_until(pc::ports::vga_input_status_1, vertical_retrace_bit, vertical_retrace_bit);
}

void dac_write_range(pc::Cpu& m, int16_t first, int16_t count, const Palette& palette) {
    if (!range_fits(first, count)) return;
    for (int e = first; e < first + count; ++e) {
        m.disable();
        write_entry(m, e, &palette[static_cast<size_t>(e * 3)]);
        m.enable();
    }
}

void dac_read_range(pc::Cpu& m, int16_t first, int16_t count, Palette& palette) {
    if (!range_fits(first, count)) return;
    for (int e = first; e < first + count; ++e) {
        m.disable();
        read_entry(m, e, &palette[static_cast<size_t>(e * 3)]);
        m.enable();
    }
}

void dac_black_range(pc::Cpu& m, int16_t first, int16_t count) {
    if (!range_fits(first, count)) return;
    const uint8_t black[3] = {0, 0, 0};
    for (int e = first; e < first + count; ++e) {
        m.disable();
        write_entry(m, e, black);
        m.enable();
    }
}

void dac_write_all(pc::Cpu& m, const Palette& palette) {
    for (int e = 0; e < 256; ++e) write_entry(m, e, &palette[static_cast<size_t>(e * 3)]);
}

void dac_read_all(pc::Cpu& m, Palette& palette) {
    for (int e = 0; e < 256; ++e) read_entry(m, e, &palette[static_cast<size_t>(e * 3)]);
}

void dac_set_entry(pc::Cpu& m, uint16_t entry, uint16_t red, uint16_t green, uint16_t blue) {
    const uint8_t rgb[3] = {static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue)};
    // The entry number wraps at 256, so 256 addresses entry 0.
    write_entry(m, entry & 0xFF, rgb);
}

void palette_fade_in(pc::Cpu& m, const Palette& target, int16_t retraces_per_step) {
    Palette work{};
    for (int step = 0; step < fade_steps; ++step) {
        for (size_t c = 0; c < work.size(); ++c) {
            // Dark components arrive first: a target of 10 is reached after 10 steps, one of 63
            // after 63.
            if (work[c] < target[c]) ++work[c];
        }
        wait_retraces(m, retraces_per_step);
        dac_write_all(m, work);
    }
}

void palette_fade_out(pc::Cpu& m, int16_t retraces_per_step) {
    Palette work{};
    dac_read_all(m, work);
    for (int step = 0; step < fade_steps; ++step) {
        for (uint8_t& component : work) {
            if (component != 0) --component;
        }
        wait_retraces(m, retraces_per_step);
        dac_write_all(m, work);
    }
}

// A component whose target is v starts rising at step 64 - v, so every colour arrives at the last step.
void dac_fade_in_range(pc::Cpu& m, int16_t first, int16_t count, const Palette& target) {
    if (!range_fits(first, count)) return;
    fade_work_palette.fill(0);
    fade_range(m, first, count, [&](int i) {
        return [&target, i](int at, uint8_t& component) {
            // A target of 40 rises at i = 24 to 63, exactly 40 increments, so no upper check is
            // needed; a target of 0 never rises.
            if (target[static_cast<size_t>(at)] >= fade_steps - i) ++component;
        };
    });
}

void dac_fade_out_range(pc::Cpu& m, int16_t first, int16_t count) {
    // Reads the whole DAC before the range check, so even a rejected range overwrites
    // fade_work_palette.
    dac_read_range(m, 0, 256, fade_work_palette);
    if (!range_fits(first, count)) return;
    fade_range(m, first, count, [](int) {
        return [](int, uint8_t& component) {
            if (component != 0) --component;
        };
    });
}

void vga13_set_mode(pc::Cpu& m) { pc::bios_set_video_mode(m, 0x13); }

void text_set_mode(pc::Cpu& m) { pc::bios_set_video_mode(m, 0x03); }

}  // namespace korvax
