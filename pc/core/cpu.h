#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "pc/core/clock.h"
#include "pc/core/code_registry.h"
#include "pc/core/far_heap.h"
#include "pc/core/far_ptr.h"
#include "pc/core/firmware.h"
#include "pc/core/interrupts.h"
#include "pc/core/memory.h"
#include "pc/core/port_bus.h"
#include "pc/core/timeline.h"

namespace pc {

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

// What a DOS program does with the PC: port I/O, the interrupt flag and
// software interrupts, far memory and far calls, its registered routines and
// data, the BIOS and DOS services, and waiting. The program is handed one of
// these and sees nothing of the devices behind the ports; the board that
// fits the devices is built on it.
//
// Hardware interrupts are delivered only at safe points: every port access,
// every service call and every wait, and at once when interrupts are enabled
// again. Time moves only at those points too.
class Cpu {
public:
    virtual ~Cpu();
    Cpu(const Cpu&) = delete;
    Cpu& operator=(const Cpu&) = delete;

    // --- what a DOS program does ---------------------------------------
    uint8_t inp(uint16_t port);
    // while ((inp(port) & mask) != value) {}: reads the port until the bits of
    // mask read as value, and returns the last byte read. Only those bits end
    // the loop, so time runs straight to the moment they can change, past
    // the changes of the others.
    uint8_t inp_until(uint16_t port, uint8_t mask, uint8_t value);
    uint16_t inpw(uint16_t port);
    // The drawing routines write ports by the million: these stay inline, to the device's own routed function.
    void outp(uint16_t port, uint8_t value) {
        safe_point();
        last_access_ = LastAccess::other;
        record(port, 8, IoDirection::write, value);
        bus_.write8(port, value);
    }
    void outpw(uint16_t port, uint16_t value) {
        safe_point();
        last_access_ = LastAccess::other;
        record(port, 16, IoDirection::write, value);
        bus_.write16(port, value);
    }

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
    // Every routine that has a far address: the firmware's and the program's.
    CodeRegistry& code() { return code_; }
    // The BIOS and DOS services as they are; see pc/services.h for the calls that are safe points.
    Firmware& firmware() { return *firmware_; }

    // An entry point of the program's own code, given a far address once.
    FarPtr program_routine(std::string name, CodeRegistry::Routine routine);
    // A static record in the program's data segment, zero at load; the same name gives the same block.
    FarPtr program_data(const std::string& name, uint16_t size_bytes);

    // --- time ------------------------------------------------------------
    int64_t now_ps() const { return timeline_.now_ps(); }
    // Lets emulated time run to `until_ps`, running events and interrupts on the way.
    void wait_until(int64_t until_ps);
    // Lets time run until something can have changed: the next event, or host input.
    void idle();
    // A service the program calls over and over to wait (a key check, the DOS
    // clock): the second call in a row lets time run to the next event first.
    void service_poll(int service_id);
    void service_call();  // any other service: a safe point that ends a poll
    // Emulated time the program has spent polling the VGA's input status 1 (the retrace and display bits).
    int64_t raster_wait_ps() const { return raster_wait_ps_; }

    // The state of a library linked into the program (the sound kit, the C
    // runtime), one per machine: made with T(Cpu&) on first use and destroyed
    // with the machine, before its devices, so that none of it outlives a run.
    template <class T>
    T& library() {
        std::shared_ptr<void>& slot = libraries_[std::type_index(typeid(T))];
        if (!slot) slot = std::make_shared<T>(*this);
        return *static_cast<T*>(slot.get());
    }

protected:
    // --- for the board that fits the devices ----------------------------
    // A CPU is built as part of a board, which connects its interrupt controller and firmware.
    Cpu(Clock& clock, uint32_t far_heap_bytes, int64_t time_limit_ps);
    PortBus& bus() { return bus_; }
    Timeline& timeline() { return timeline_; }
    void connect(InterruptController& controller, Firmware& firmware);
    // The libraries' state goes first, while the devices it talks to are still fitted.
    void release_libraries() { libraries_.clear(); }

    void set_io_trace(bool on) { tracing_ = on; }
    const std::vector<IoAccess>& io_trace() const { return trace_; }
    void clear_io_trace() { trace_.clear(); }

private:
    enum class LastAccess : uint8_t { other, port_read, service };

    uint8_t read_port(uint16_t port, uint8_t watched_bits);
    // Most safe points find nothing due and time where it was: they cost two comparisons.
    void safe_point() {
        const int64_t target = clock_ps_;
        if (target >= timeline_.next_event_ps() || target > timeline_.now_ps()) [[unlikely]]
            sync_to(target);
        if (intr_ && interrupt_flag_) [[unlikely]]
            deliver_interrupts();
    }
    // Out of line, so that a safe point that finds nothing to do saves no registers.
    [[gnu::noinline]] void sync_to(int64_t target_ps);
    void deliver_interrupts();
    void idle_until(int64_t until_ps);
    void check_time_limit();
    void record(uint16_t port, uint8_t width, IoDirection direction, uint16_t value) {
        if (tracing_) [[unlikely]]
            add_to_trace({port, width, direction, value, interrupt_flag_});
    }
    [[gnu::noinline]] void add_to_trace(const IoAccess& access);

    Clock& clock_;
    int64_t clock_ps_;       // the clock's now, which moves only when the CPU waits on it
    int64_t time_limit_ps_;  // >0: the run is stopped when emulated time reaches it
    Timeline timeline_;
    bool interrupt_flag_ = true;
    LastAccess last_access_ = LastAccess::other;
    uint16_t last_port_ = 0;
    int64_t raster_wait_ps_ = 0;
    int last_service_ = 0;
    bool tracing_ = false;
    std::vector<IoAccess> trace_;
    std::map<std::string, FarPtr> data_blocks_;
    uint32_t data_used_bytes_ = 0;
    InterruptController* controller_ = nullptr;
    bool intr_ = false;  // the controller's output: a request is waiting
    Firmware* firmware_ = nullptr;

    Memory memory_;
    FarHeap far_heap_;
    PortBus bus_;
    CodeRegistry code_;
    std::map<std::type_index, std::shared_ptr<void>> libraries_;
};

}  // namespace pc
