#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "pc/chips/dma.h"
#include "pc/chips/pic.h"
#include "pc/chips/pit.h"
#include "pc/core/civil_time.h"
#include "pc/core/clock.h"
#include "pc/core/code_registry.h"
#include "pc/core/far_heap.h"
#include "pc/core/far_ptr.h"
#include "pc/core/host_link.h"
#include "pc/core/memory.h"
#include "pc/core/memory_map.h"
#include "pc/core/port_bus.h"
#include "pc/core/timed_device.h"
#include "pc/sound/sound_cards.h"

namespace pc {

class AudioBus;
class Bios;
class Console;
class DebugPort;
class Dos;
class Ultrasound;
class Keyboard;
class Rtc;
class SoundBlaster;
class Speaker;
class SystemControlPort;
class Vga;
class VideoBios;

// How the emulated PC is fitted out: set by the host's options.
struct MachineSettings {
    uint32_t far_heap_bytes = memory_map::default_far_heap_bytes;
    std::filesystem::path dos_directory = ".";  // the DOS current directory
    CivilTime start_time;                       // what the battery clock reads at power-on
    int64_t idle_escape_ps = 0;                 // >0: Escape is typed after a key wait this long with no key to come
    int64_t time_limit_ps = 0;                  // >0: the run is stopped when emulated time reaches it
    SoundCardSettings sound_cards;
};

enum class IoDirection : uint8_t { read, write };

// One port access as the I/O trace records it.
struct IoAccess {
    uint16_t port;
    uint8_t width_bits;  // 8 or 16
    IoDirection direction;
    uint16_t value;
    bool interrupts_enabled;

    friend bool operator==(const IoAccess&, const IoAccess&) = default;
};

// The emulated PC: memory, ports, the interrupt flag and vector table, the
// chips, BIOS and DOS. One is built per run (and per test) and passed by
// reference to everything that runs on it.
//
// Hardware interrupts are delivered only at safe points: every port access,
// every service call and every wait, and at once when interrupts are enabled
// again. Time moves only at those points too.
class Machine {
public:
    Machine(const MachineSettings& settings, Clock& clock, HostLink& host);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // --- what a DOS program does ---------------------------------------
    uint8_t inp(uint16_t port);
    uint16_t inpw(uint16_t port);
    void outp(uint16_t port, uint8_t value);
    void outpw(uint16_t port, uint16_t value);

    void disable() { interrupt_flag_ = false; }  // cli
    void enable();                               // sti
    bool interrupts_enabled() const { return interrupt_flag_; }

    // int n: through the vector table, with interrupts off until the handler returns.
    void interrupt(uint8_t vector);
    void call_far(FarPtr routine);
    // pushf; call far: how a handler chains to the one it replaced.
    void call_far_as_interrupt(FarPtr routine);

    Memory& memory() { return memory_; }
    FarHeap& far_heap() { return far_heap_; }

    // An entry point of the program's own code, given a far address once.
    FarPtr program_routine(std::string name, CodeRegistry::Routine routine);
    // A static record in the program's data segment, zero at load; the same name gives the same block.
    FarPtr program_data(const std::string& name, uint16_t size_bytes);

    // --- time ------------------------------------------------------------
    int64_t now_ps() const { return time_ps_; }
    // Lets emulated time run to `until_ps`, running events and interrupts on the way.
    void wait_until(int64_t until_ps);
    // Lets time run until something can have changed: the next event, or host input.
    void idle();
    // A service the program calls over and over to wait (a key check, the DOS
    // clock): the second call in a row lets time run to the next event first.
    void service_poll(int service_id);
    void service_call();  // any other service: a safe point that ends a poll

    // --- for devices and hosts ------------------------------------------
    void raise_irq(int irq);
    void reschedule();  // a device's next event has moved
    void add_timed_device(TimedDevice& device);
    void remove_timed_device(TimedDevice& device);
    // Runs fn when emulated time reaches at_ps (screenshots, test probes).
    void at(int64_t at_ps, std::function<void()> fn);

    void set_io_trace(bool on) { tracing_ = on; }
    const std::vector<IoAccess>& io_trace() const { return trace_; }
    void clear_io_trace() { trace_.clear(); }

    const MachineSettings& settings() const { return settings_; }
    PortBus& bus() { return bus_; }
    CodeRegistry& code() { return code_; }
    Pic& pic() { return pic_; }
    Pit& pit() { return pit_; }
    Bios& bios() { return *bios_; }
    Keyboard& keyboard() { return *keyboard_; }
    Dos& dos() { return *dos_; }
    Console& console() { return *console_; }
    HostLink& host() { return host_; }
    Vga& vga() { return *vga_; }
    VideoBios& video_bios() { return *video_bios_; }
    Dma& dma() { return dma_; }
    Rtc& rtc() { return *rtc_; }
    SystemControlPort& system_control_port() { return *system_control_port_; }
    AudioBus& audio() { return *audio_; }
    Speaker& speaker() { return *speaker_; }
    // The cards fitted; null where the settings fit none.
    SoundBlaster* sound_blaster() { return sound_blaster_.get(); }
    Ultrasound* ultrasound() { return ultrasound_.get(); }
    // Port 61h or timer channel 2 is about to change what the speaker does.
    void speaker_changing();

    // The state of a library linked into the program (the sound kit), one
    // per machine: made with T(Machine&) on first use and destroyed with the
    // machine, before its devices, so that none of it outlives a run.
    template <class T>
    T& library() {
        std::shared_ptr<void>& slot = libraries_[std::type_index(typeid(T))];
        if (!slot) slot = std::make_shared<T>(*this);
        return *static_cast<T*>(slot.get());
    }

private:
    class HostEvents;
    enum class LastAccess : uint8_t { other, port_read, service };

    void safe_point();
    void sync();
    void deliver_interrupts();
    void idle_until(int64_t until_ps);
    void check_time_limit();
    void record(uint16_t port, uint8_t width, IoDirection direction, uint16_t value);

    MachineSettings settings_;
    Clock& clock_;
    HostLink& host_;
    int64_t time_ps_ = 0;
    int64_t next_event_ps_ = never_ps;
    bool interrupt_flag_ = true;
    LastAccess last_access_ = LastAccess::other;
    uint16_t last_port_ = 0;
    int last_service_ = 0;
    bool tracing_ = false;
    std::vector<IoAccess> trace_;
    std::vector<TimedDevice*> timed_devices_;
    std::map<std::string, FarPtr> data_blocks_;
    uint32_t data_used_bytes_ = 0;

    Memory memory_;
    FarHeap far_heap_;
    PortBus bus_;
    CodeRegistry code_;
    Pic pic_;
    Pit pit_;
    std::unique_ptr<HostEvents> host_events_;
    std::unique_ptr<Bios> bios_;
    std::unique_ptr<Keyboard> keyboard_;
    std::unique_ptr<Dos> dos_;
    std::unique_ptr<Console> console_;
    std::unique_ptr<DebugPort> debug_port_;
    std::unique_ptr<Vga> vga_;
    std::unique_ptr<VideoBios> video_bios_;
    Dma dma_;
    std::unique_ptr<Rtc> rtc_;
    std::unique_ptr<SystemControlPort> system_control_port_;
    std::unique_ptr<AudioBus> audio_;  // before the devices that play into it
    std::unique_ptr<Speaker> speaker_;
    std::unique_ptr<SoundBlaster> sound_blaster_;
    std::unique_ptr<Ultrasound> ultrasound_;
    std::map<std::type_index, std::shared_ptr<void>> libraries_;  // last: destroyed first
};

}  // namespace pc
