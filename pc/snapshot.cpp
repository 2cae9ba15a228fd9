/*
 * Copies the state of the running machine into a Snapshot and supplies display names for VGA
 * registers. Pc::snapshot passes the parts of the Snapshot to helpers that read the chips and
 * cards through the Machine. The video helper also takes the VGA's record of recent writes, which
 * Pc::watch switches on and off. The same Snapshot can be passed in again, so lists are refilled
 * or cleared first, and a card that is absent is marked as not fitted.
 */
#include "pc/snapshot.h"

#include <array>

#include "pc/chips/dma.h"
#include "pc/chips/pic.h"
#include "pc/chips/pit.h"
#include "pc/host_face.h"
#include "pc/machine.h"
#include "pc/sound/sound_blaster.h"
#include "pc/sound/ultrasound.h"
#include "pc/vga/vga.h"

namespace pc {

namespace {
// The position in a table is the register's index, so the order matters. A name too many does not
// compile; a missing one leaves an empty name at the end.
constexpr std::array<std::string_view, VgaCrtc::register_count> crtc_names{
    "h total",       "h display end",   "h blank start", "h blank end",     "h retrace start",
    "h retrace end", "v total",         "overflow",      "preset row scan", "max scan line",
    "cursor start",  "cursor end",      "start high",    "start low",       "cursor high",
    "cursor low",    "v retrace start", "v retrace end", "v disp end",      "offset",
    "underline",     "v blank start",   "v blank end",   "mode control",    "line compare"};
constexpr std::array<std::string_view, VgaSequencer::register_count> sequencer_names{
    "reset", "clocking mode", "map mask", "char map select", "memory mode"};
constexpr std::array<std::string_view, VgaGraphics::register_count> graphics_names{
    "set/reset", "enable set/reset", "colour compare", "data rotate", "read map",
    "mode",      "miscellaneous",    "colour care",    "bit mask"};
// These follow the sixteen palette registers, so entry 0 here is attribute register 16.
constexpr std::array<std::string_view, 5> attribute_names{"mode control", "overscan", "plane enable", "pel panning",
                                                          "colour select"};
constexpr std::array<std::string_view, 16> palette_names{
    "palette 0", "palette 1", "palette 2",  "palette 3",  "palette 4",  "palette 5",  "palette 6",  "palette 7",
    "palette 8", "palette 9", "palette 10", "palette 11", "palette 12", "palette 13", "palette 14", "palette 15"};

// Bit i of bits stands for register i: bits 1010b adds registers 1 and 3. A register written
// several times gives one entry, because only its bit is kept and the value is read now.
void add_written(std::vector<RegisterWrite>& out, VgaUnit unit, uint32_t bits, int count, auto value_of) {
    for (int i = 0; i < count; ++i) {
        if ((bits >> i) & 1) out.push_back({unit, static_cast<uint8_t>(i), value_of(i)});
    }
}

void take_video(Vga& vga, VideoSnapshot& v) {
    VgaWatch watch;
    vga.take_watch(watch);
    // The watch is local and its planes are not used again, so they can be moved out instead of
    // copied.
    v.writes = std::move(watch.planes);
    const std::vector<uint8_t>& cells = vga.memory().cells();
    v.cells.assign(cells.begin(), cells.end());

    const VgaView view = vga.view();
    const VgaCrtc& crtc = view.crtc;
    // Doubleword mode is tested first and so wins if byte mode is set as well.
    v.address_shift = crtc.doubleword_mode() ? 2 : crtc.byte_mode() ? 0 : 1;
    // Matters only with a shift of 1. With bit 13, address 2001h reaches offset 4003h; with bit 15
    // it reaches 4002h.
    v.word_wrap_bit = crtc.word_wrap_bit15() ? 15 : 13;
    v.offset_units = crtc.offset_units();
    // Double scan shows each scan line twice, so a row takes twice the lines: 400 lines at 8 per
    // row give 50 rows, or 25 with double scan. A partial last row is dropped.
    v.display_rows = view.timing.display_lines / (crtc.scan_lines_per_row() * (crtc.double_scan() ? 2 : 1));
    v.start_address = crtc.start_address();
    v.pel_panning = view.attribute.pel_panning();
    const PictureSize size = picture_size(view);
    v.width = size.width;
    v.height = size.height;
    v.refresh_hz = view.timing.refresh_hz();
    v.graphics = view.attribute.graphics();
    v.color_256 = view.attribute.color_256();
    v.chain4 = view.sequencer.chain4();

    // The counter is an int because a uint8_t would wrap at 255 and the loop would not end.
    for (int e = 0; e < 256; ++e) v.dac_rgb[static_cast<size_t>(e)] = view.dac.rgb888(static_cast<uint8_t>(e));
    v.dac_written = watch.dac;

    std::vector<RegisterWrite>& w = v.registers_written;
    // add_written appends, so entries of an earlier snapshot must go first. The order of the calls
    // below gives the list its order by unit.
    w.clear();
    add_written(w, VgaUnit::crtc, watch.crtc, VgaCrtc::register_count,
                [&](int i) { return crtc.reg(static_cast<VgaCrtc::Register>(i)); });
    add_written(w, VgaUnit::sequencer, watch.sequencer, VgaSequencer::register_count,
                [&](int i) { return view.sequencer.reg(static_cast<VgaSequencer::Register>(i)); });
    add_written(w, VgaUnit::graphics, watch.graphics, VgaGraphics::register_count,
                [&](int i) { return view.graphics.reg(static_cast<VgaGraphics::Register>(i)); });
    add_written(w, VgaUnit::attribute, watch.attribute, VgaAttribute::register_count,
                [&](int i) { return view.attribute.reg(static_cast<uint8_t>(i)); });
    // A single register rather than a group, so its flag becomes a one-bit mask and its index is
    // 0.
    add_written(w, VgaUnit::misc_output, watch.misc_output ? 1 : 0, 1, [&](int) { return vga.misc_output(); });
}

void take_time(Machine& m, TimeSnapshot& t) {
    t.pit0_period = m.pit().period(0);
    t.pit0_mode = m.pit().mode(0);
    // The cast comes before the division to keep the fraction: a period of 65536 gives about 18.2
    // Hz.
    t.pit0_hz = static_cast<double>(Pit::input_hz) / t.pit0_period;
    t.interrupts = m.pic().delivered();
    t.raster_wait_ps = m.raster_wait_ps();
}

// The buffer the card's DMA channel goes round, and where in it the card plays now.
void take_sound_blaster(Machine& m, SoundBlasterSnapshot& s) {
    SoundBlaster* card = m.sound_blaster();
    // Set before the early return, so a reused snapshot does not show an old buffer. The remaining
    // fields keep their earlier values without a card, so look at fitted first.
    s.fitted = card != nullptr;
    s.buffer.clear();
    s.playing = false;
    if (card == nullptr) return;
    const SbPlayback& playback = card->playback();
    const SbTransfer& transfer = playback.transfer();
    s.playing = playback.running();
    s.format = transfer.heard;
    s.sign_flipped = transfer.flip_sign;
    s.block_bytes = transfer.block_bytes;
    s.auto_initialise = transfer.auto_initialise;
    const int channel = playback.dma_channel();
    const Dma& dma = m.dma();
    // The DMA count register holds the length less one. FFFFh means 65536 bytes, which needs the
    // wider type, and the size is at least 1 for the modulo below.
    const uint32_t size = static_cast<uint32_t>(dma.base_count(channel)) + 1;
    const uint32_t page = static_cast<uint32_t>(dma.page(channel) & 0x0F) << 16;
    s.buffer.resize(size);
    for (uint32_t i = 0; i < size; ++i) {
        // The address wraps inside its 64 KiB page, with no carry into the page bits: base FFF0h
        // plus 20h reads offset 0010h of the same page.
        s.buffer[i] = m.memory().read_linear(page | ((dma.base_address(channel) + i) & 0xFFFF));
    }
    // The cast keeps the distance right across that wrap: current 0010h less base FFF0h is 20h.
    const uint32_t fetched = static_cast<uint16_t>(dma.current_address(channel) - dma.base_address(channel));
    // Playback fetches in batches, so the bytes due since the last fetch are added. With 4096
    // bytes, 4000 fetched and 200 due, the position is 4200 % 4096 = 104.
    s.play_position = (fetched + playback.bytes_due(m.now_ps())) % size;
}

void take_ultrasound(Machine& m, UltrasoundSnapshot& s) {
    const Ultrasound* card = m.ultrasound();
    s.fitted = card != nullptr;
    // Back to defaults before the check for a card, so no old voices remain. The loop below then
    // fills in all the voices, not just the active ones.
    s.voices = {};
    if (card == nullptr) return;
    s.sounding = card->sounding();
    s.active_voices = card->active_voices();
    s.output_hz = card->output_rate().hz();
    for (int i = 0; i < Ultrasound::voice_count; ++i) {
        const UltrasoundVoice& v = card->voice(i);
        UltrasoundVoiceSnapshot& out = s.voices[static_cast<size_t>(i)];
        out.running = v.running();
        // The card's logarithmic volume: (256 + mantissa) x 2^exponent of 2^24.
        const uint32_t scale = v.volume >> 4;
        // The low eight bits of scale are the mantissa, the bits above them the exponent. Volume
        // FFF0h gives 511 x 2^15 / 2^24, about 0.998; volume 0 gives a tiny level, not exactly 0.
        out.level = static_cast<double>((256u + (scale & 0xFF)) << (scale >> 8)) / (1u << 24);
        // The frequency has ten fraction bits: 512 is half a sample per output frame, or 22050 Hz
        // at an output of 44100 Hz. This needs output_hz set above.
        out.rate_hz = v.frequency / 1024.0 * s.output_hz;
        out.pan = v.pan;
    }
}
}  // namespace

std::string_view unit_prefix(VgaUnit unit) {
    switch (unit) {
    case VgaUnit::crtc:
        return "CR";
    case VgaUnit::sequencer:
        return "SR";
    case VgaUnit::graphics:
        return "GR";
    case VgaUnit::attribute:
        return "AR";
    case VgaUnit::misc_output:
        return "MISC";
    }
    // Reached only by a value that is none of the enumerators.
    return "";
}

// An index past the end of its table gives an empty name instead of a read out of bounds.
std::string_view register_name(VgaUnit unit, uint8_t index) {
    switch (unit) {
    case VgaUnit::crtc:
        return index < crtc_names.size() ? crtc_names[index] : "";
    case VgaUnit::sequencer:
        return index < sequencer_names.size() ? sequencer_names[index] : "";
    case VgaUnit::graphics:
        return index < graphics_names.size() ? graphics_names[index] : "";
    case VgaUnit::attribute:
        if (index < palette_names.size()) return palette_names[index];
        // The index is at least 16 here, so the subtraction cannot wrap: 13h becomes 3, "pel
        // panning".
        return index - palette_names.size() < attribute_names.size() ? attribute_names[index - palette_names.size()]
                                                                     : "";
    case VgaUnit::misc_output:
        return "misc output";
    }
    return "";
}

// Affects only the VGA's record of writes; the time and sound parts of a snapshot do not depend on
// it.
void Pc::watch(bool on) { machine_.vga().set_watched(on); }

void Pc::snapshot(Snapshot& s) {
    Machine& m = machine_;
    s.time_ps = m.now_ps();
    s.refreshes = m.vga().frames_shown();
    take_video(m.vga(), s.video);
    take_time(m, s.time);
    take_sound_blaster(m, s.sound_blaster);
    take_ultrasound(m, s.ultrasound);
}

}  // namespace pc
