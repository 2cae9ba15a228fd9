#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pc/core/clock.h"
#include "pc/core/frame.h"
#include "pc/core/host_link.h"
#include "pc/core/key_words.h"
#include "pc/settings.h"
#include "pc/snapshot.h"

namespace pc {

class Cpu;
class Machine;

// Whether a sound card's interrupts and DMA requests reached the program.
struct CardContact {
    bool fitted = false;
    CardWiring wiring;
    bool irq_unheard = false;   // it raised its line, which the program never had unmasked when it did
    bool dma_unserved = false;  // it asked for bytes on its channel, which never moved any for it
};

// How the program and the sound cards met during a run: what each card got
// of the program, and what the program set up at the interrupt and DMA
// controllers (lines as a card's jumpers name them: IRQ 9 is IRQ 2).
struct SoundContact {
    CardContact sound_blaster;
    CardContact ultrasound;
    std::vector<int> irqs_opened;          // unmasked by the program, the system's own 0, 1 and 2 left out
    std::vector<int> dma_channels_opened;  // unmasked by the program
};

// A program that runs on the PC: its entry point, handed the CPU, returning its exit status.
using Program = std::function<int(Cpu&)>;

// The emulated PC as a host sees it, and all a host sees: built from the
// settings, a clock and the host's side of the link, it runs a program, takes
// keys, and tells what is on its screen. Frames, audio blocks and console
// text reach the host through its HostLink as the PC produces them; what a
// host asks for besides is asked here, never of a device.
class Pc {
public:
    Pc(const MachineSettings& settings, Clock& clock, HostLink& host);
    // The face of a board built elsewhere (a test's), which outlives it.
    explicit Pc(Machine& board);
    ~Pc();
    Pc(const Pc&) = delete;
    Pc& operator=(const Pc&) = delete;

    // Runs the program to its end and returns its exit status; the runtime's
    // exit ends it with that status, as DOS does. A run the host stops
    // (RunAborted) or the PC stops on a fault (MachineFault) throws on to the host.
    int run(const Program& program);

    const MachineSettings& settings() const;
    int64_t now_ps() const;
    // Runs fn when emulated time reaches at_ps, inside the run (a screenshot, a probe).
    void at(int64_t at_ps, std::function<void()> fn);

    // Keys in, as BIOS key words: now (a window's key), or at an emulated time (a key script).
    void press_key(uint16_t key_word);
    void type_key_at(int64_t at_ps, uint16_t key_word);
    // The keys typed for later times that have not reached the PC yet are let go.
    void drop_keys_to_come();

    // Hands fn the picture on screen when emulated time reaches at_ps: the
    // frame of the last retrace before then (the registers' picture before
    // the first). The VGA builds a frame only for someone who will look at
    // it, so ask before that retrace: before the run, or from the fn of an
    // earlier request; a late request gets the registers' picture at at_ps.
    // A host that wants every frame says so in its HostLink instead.
    void picture_at(int64_t at_ps, std::function<void(const Frame&)> fn);
    // The last frame the VGA built (empty before the first retrace); the
    // frame of every retrace while the host wants them all.
    const Frame& last_frame() const;
    // The picture the registers describe now, as the next retrace would show it.
    Frame picture();

    // The end of a run: everything the sound devices played up to now goes to the host.
    void finish_audio();

    // What the program asked of DOS: the files it could not open because they were not there, as it named them.
    const std::vector<std::string>& files_not_found() const;
    // How the program met the sound cards, since its run began.
    SoundContact sound_contact() const;
    // A view of the PC's insides. While watched, the PC notes what the program
    // writes to the VGA, for the snapshots to tell; unwatched it notes nothing.
    void watch(bool on);
    // The PC as it is now, with what was written since the last snapshot;
    // `into` keeps its buffers from one snapshot to the next.
    void snapshot(Snapshot& into);

private:
    std::unique_ptr<Machine> owned_;
    Machine& machine_;
};

// The video ROM's 8 x 8 characters 0-127, a byte per row with the leftmost pixel in bit 7, for a host's own text.
std::span<const uint8_t> rom_font_8x8();

}  // namespace pc
