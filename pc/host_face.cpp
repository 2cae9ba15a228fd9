#include "pc/host_face.h"

#include "pc/bios/rom_fonts.h"
#include "pc/chips/keyboard.h"
#include "pc/core/fault.h"
#include "pc/machine.h"
#include "pc/vga/vga.h"

namespace pc {

Pc::Pc(const MachineSettings& settings, Clock& clock, HostLink& host)
    : owned_(std::make_unique<Machine>(settings, clock, host)), machine_(*owned_) {}

Pc::Pc(Machine& board) : machine_(board) {}

Pc::~Pc() = default;

int Pc::run(const Program& program) {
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

void Pc::picture_at(int64_t at_ps, std::function<void(const Frame&)> fn) { machine_.picture_at(at_ps, std::move(fn)); }

const Frame& Pc::last_frame() const { return machine_.vga().last_frame(); }

Frame Pc::picture() { return machine_.vga().picture(); }

void Pc::finish_audio() { machine_.audio().finish(machine_.now_ps()); }

std::span<const uint8_t> rom_font_8x8() { return rom_fonts::font_8x8; }

}  // namespace pc
