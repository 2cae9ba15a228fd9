/*
 * Passes what a host asks on to the board's devices through one machine reference, whether the
 * board is owned here or borrowed. A run first starts the interrupt and DMA records, which the
 * program's activity then fills. The sound report is worked out afterwards from those records and
 * the card settings.
 */
#include "pc/host_face.h"

#include "pc/bios/rom_fonts.h"
#include "pc/chips/keyboard.h"
#include "pc/core/fault.h"
#include "pc/core/interrupts.h"
#include "pc/core/program_image.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "pc/vga/vga.h"

namespace pc {

// The header declares owned_ before machine_, so the board exists by the time the reference binds
// to it.
Pc::Pc(const MachineSettings& settings, Clock& clock, HostLink& host)
    : owned_(std::make_unique<Machine>(settings, clock, host)), machine_(*owned_) {}

// owned_ stays null here, so destroying this object leaves the board alone.
Pc::Pc(Machine& board) : machine_(board) {}

// Defaulted here because unique_ptr needs the complete Machine type to delete it, and the header
// only declares it.
Pc::~Pc() = default;

int Pc::run(const Program& program) {
    program_image::load();
    machine_.pic().start_record();
    machine_.dma().start_record();
    try {
        return program(machine_);
    } catch (const ProgramExit& exit) {
        return exit.status();
    }
}

const MachineSettings& Pc::settings() const { return machine_.settings(); }

int64_t Pc::now_ps() const { return machine_.now_ps(); }

void Pc::at(int64_t at_ps, std::function<void()> fn) { machine_.at(at_ps, std::move(fn)); }

void Pc::press_key(uint16_t key_word) { machine_.keyboard().press(key_word); }

void Pc::type_key_at(int64_t at_ps, uint16_t key_word) { machine_.keyboard().type_at(at_ps, key_word); }

void Pc::drop_keys_to_come() { machine_.keyboard().drop_keys_to_come(); }

void Pc::picture_at(int64_t at_ps, std::function<void(const Frame&)> fn) { machine_.picture_at(at_ps, std::move(fn)); }

const Frame& Pc::last_frame() const { return machine_.vga().last_frame(); }

Frame Pc::picture() { return machine_.vga().picture(); }

void Pc::finish_audio() { machine_.audio().finish(machine_.now_ps()); }

const std::vector<std::string>& Pc::files_not_found() const { return machine_.dos().files_not_found(); }

namespace {
CardContact contact(bool fitted, const CardWiring& wiring, const Pic::LineRecord& lines,
                    const Dma::ChannelRecord& channels, bool uses_dma) {
    CardContact c;
    c.fitted = fitted;
    c.wiring = wiring;
    const auto line = static_cast<uint16_t>(1u << irq_line::arriving(wiring.irq));
    // One heard interrupt is enough to clear this, even if others on the line went unheard.
    c.irq_unheard = fitted && (lines.unheard & line) != 0 && (lines.heard & line) == 0;
    // Channels are bits of a mask: channel 1 tests bit value 2.
    const auto channel = static_cast<uint8_t>(1u << wiring.dma_channel);
    c.dma_unserved = fitted && uses_dma && (channels.unserved & channel) != 0 && (channels.served & channel) == 0;
    return c;
}
}  // namespace

SoundContact Pc::sound_contact() const {
    const Pic::LineRecord& lines = machine_.pic().record();
    const Dma::ChannelRecord& channels = machine_.dma().record();
    const SoundCardSettings& cards = machine_.settings().sound_cards;
    SoundContact s;
    s.sound_blaster = contact(machine_.sound_blaster() != nullptr, cards.sound_blaster_wiring, lines, channels, true);
    // The final false keeps dma_unserved false for this card, whatever the channel record says.
    s.ultrasound = contact(machine_.ultrasound() != nullptr, cards.ultrasound_wiring, lines, channels, false);
    // Starting at 3 skips the system's lines, and of_irq2 is left for the step below, which puts
    // it at the front under its jumper name. An opened mask of 0xA0 gives 5 and 7.
    for (int line = 3; line < 16; ++line) {
        if (line != irq_line::of_irq2 && (lines.opened >> line & 1) != 0) s.irqs_opened.push_back(line);
    }
    // Opening IRQ 9 is how a program listens to a card on IRQ 2.
    if ((lines.opened >> irq_line::of_irq2 & 1) != 0) s.irqs_opened.insert(s.irqs_opened.begin(), irq_line::cascade);
    for (int channel = 0; channel < Dma::channel_count; ++channel) {
        if ((channels.opened >> channel & 1) != 0) s.dma_channels_opened.push_back(channel);
    }
    return s;
}

std::span<const uint8_t> rom_font_8x8() { return rom_fonts::font_8x8; }

}  // namespace pc
