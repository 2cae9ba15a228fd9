#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "pc/chips/dma.h"
#include "pc/chips/pic.h"
#include "pc/chips/pit.h"
#include "pc/core/audio_bus.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/device_context.h"
#include "pc/core/host_link.h"
#include "pc/settings.h"

namespace pc {

class Bios;
class BoardFirmware;
class Console;
class DebugPort;
class Dos;
class Keyboard;
class Rtc;
class SoundBlaster;
class Speaker;
class SystemControlPort;
class Ultrasound;
class Vga;
class VideoBios;

// The emulated PC as a board: the CPU with its memory and port bus at the
// bottom, the chips, the VGA and the sound cards plugged into it through
// their device contexts, the BIOS and DOS above them. One is built per run
// (and per test); the program is handed its CPU, a host reaches it through
// its host face (pc/host_face.h), and the tests look at every part.
class Machine final : public Cpu {
public:
    Machine(const MachineSettings& settings, Clock& clock, HostLink& host);
    ~Machine() override;

    // What a program leaves when it ends, taken away so that the same board
    // can run the next one (a fuzzing loop's next input): the libraries'
    // state, every far-heap block, every open file and what it wrote. The
    // devices stay as they are.
    void end_program();

    // Runs fn when emulated time reaches at_ps (screenshots, test probes).
    void at(int64_t at_ps, std::function<void()> fn);
    // Hands fn the picture on screen when emulated time reaches at_ps; see Pc::picture_at.
    void picture_at(int64_t at_ps, std::function<void(const Frame&)> fn);
    void raise_irq(int irq) { pic_.raise(irq); }

    using Cpu::bus;
    using Cpu::clear_io_trace;
    using Cpu::io_trace;
    using Cpu::set_io_trace;
    using Cpu::timeline;

    const MachineSettings& settings() const { return settings_; }
    HostLink& host() { return host_; }
    Pic& pic() { return pic_; }
    Pit& pit() { return pit_; }
    Dma& dma() { return dma_; }
    Bios& bios() { return *bios_; }
    Keyboard& keyboard() { return *keyboard_; }
    Dos& dos() { return *dos_; }
    Console& console() { return *console_; }
    Vga& vga() { return *vga_; }
    VideoBios& video_bios() { return *video_bios_; }
    Rtc& rtc() { return *rtc_; }
    SystemControlPort& system_control_port() { return *system_control_port_; }
    AudioBus& audio() { return audio_; }
    Speaker& speaker() { return *speaker_; }
    // The cards fitted; null where the settings fit none.
    SoundBlaster* sound_blaster() { return sound_blaster_.get(); }
    Ultrasound* ultrasound() { return ultrasound_.get(); }

private:
    class HostEvents;

    // The files the settings give the DOS folder's layer, as if written there.
    void put_start_files();

    MachineSettings settings_;
    HostLink& host_;
    AudioBus audio_;
    Pic pic_;
    DeviceContext context_;
    Pit pit_;
    std::unique_ptr<HostEvents> host_events_;
    std::unique_ptr<Bios> bios_;
    std::unique_ptr<Keyboard> keyboard_;
    std::unique_ptr<DebugPort> debug_port_;
    std::unique_ptr<Rtc> rtc_;
    std::unique_ptr<SystemControlPort> system_control_port_;
    std::unique_ptr<Vga> vga_;
    std::unique_ptr<VideoBios> video_bios_;
    std::unique_ptr<Console> console_;
    std::unique_ptr<Dos> dos_;
    Dma dma_;
    std::unique_ptr<Speaker> speaker_;
    std::unique_ptr<SoundBlaster> sound_blaster_;
    std::unique_ptr<Ultrasound> ultrasound_;
    std::unique_ptr<BoardFirmware> firmware_;
};

}  // namespace pc
