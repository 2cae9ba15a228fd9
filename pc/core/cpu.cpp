#include "pc/core/cpu.h"

#include <algorithm>
#include <cstdio>

#include "pc/core/fault.h"
#include "pc/core/interrupt_vectors.h"
#include "pc/core/memory_map.h"
#include "pc/core/port_map.h"

namespace pc {

namespace {
// Restores the interrupt flag as iret pops it from the stack.
class FlagRestore {
public:
    explicit FlagRestore(bool& flag) : flag_(flag), saved_(flag) {}
    ~FlagRestore() { flag_ = saved_; }
    FlagRestore(const FlagRestore&) = delete;
    FlagRestore& operator=(const FlagRestore&) = delete;

private:
    bool& flag_;
    bool saved_;
};

std::string far_text(FarPtr p) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", p.segment(), p.offset());
    return text;
}
}  // namespace

Cpu::Cpu(Clock& clock, uint32_t far_heap_bytes, int64_t time_limit_ps)
    : clock_(clock),
      clock_ps_(clock.now_ps()),
      time_limit_ps_(time_limit_ps),
      timeline_(clock.now_ps()),
      far_heap_(memory_map::conventional_end_segment, std::min(far_heap_bytes, memory_map::max_far_heap_bytes)) {}

Cpu::~Cpu() { release_libraries(); }

void Cpu::connect(InterruptController& controller, Firmware& firmware) {
    controller_ = &controller;
    controller.connect_intr(intr_);
    firmware_ = &firmware;
}

void Cpu::add_to_trace(const IoAccess& access) { trace_.push_back(access); }

uint8_t Cpu::inp(uint16_t port) { return read_port(port, 0xFF); }

uint8_t Cpu::inp_until(uint16_t port, uint8_t mask, uint8_t value) {
    for (;;) {
        const uint8_t read = read_port(port, mask);
        if ((read & mask) == value) return read;
    }
}

// A read of the port that was read last is a poll: time runs to the next
// moment a watched bit can change, or to the next event, before it.
uint8_t Cpu::read_port(uint16_t port, uint8_t watched_bits) {
    safe_point();
    if (last_access_ == LastAccess::port_read && last_port_ == port) {
        PortDevice* device = bus_.owner(port);
        const int64_t now = timeline_.now_ps();
        int64_t change = never_ps;
        if (device != nullptr) {
            change = device->next_bits_change_ps(port, now, watched_bits);
            // A run stops at the first wake at or past its limit: from there on
            // the poll wakes where a loop watching every bit would.
            if (time_limit_ps_ > 0 && change > time_limit_ps_) change = device->next_change_ps(port, now);
        }
        if (change > now) {
            idle_until(std::min(change, timeline_.next_event_ps()));
            if (port == ports::vga_input_status_1) raster_wait_ps_ += timeline_.now_ps() - now;
        }
    }
    const uint8_t value = bus_.read8(port);
    last_access_ = LastAccess::port_read;
    last_port_ = port;
    record(port, 8, IoDirection::read, value);
    return value;
}

uint16_t Cpu::inpw(uint16_t port) {
    safe_point();
    const uint16_t value = bus_.read16(port);
    last_access_ = LastAccess::other;
    record(port, 16, IoDirection::read, value);
    return value;
}

void Cpu::enable() {
    interrupt_flag_ = true;
    deliver_interrupts();
}

void Cpu::interrupt(uint8_t vector) {
    const FarPtr handler = memory_.read_far(interrupt_vector::slot(vector));
    FlagRestore restore(interrupt_flag_);
    interrupt_flag_ = false;
    call_far(handler);
}

void Cpu::call_far(FarPtr routine) {
    const CodeRegistry::Routine* code = code_.find(routine);
    if (code == nullptr || !*code) throw MachineFault("call to " + far_text(routine) + ", where there is no code");
    (*code)();
}

void Cpu::call_far_as_interrupt(FarPtr routine) {
    FlagRestore restore(interrupt_flag_);
    call_far(routine);
}

FarPtr Cpu::program_routine(std::string name, CodeRegistry::Routine routine) {
    return code_.add(memory_map::program_code_segment, memory_map::program_code_limit, std::move(name),
                     std::move(routine));
}

FarPtr Cpu::program_data(const std::string& name, uint16_t size_bytes) {
    if (auto it = data_blocks_.find(name); it != data_blocks_.end()) return it->second;
    const uint32_t start = (data_used_bytes_ + 15) & ~15u;  // paragraph-aligned, like a compiler's data
    if (start + size_bytes > memory_map::program_data_size_bytes) {
        throw MachineFault("program data segment full at " + name);
    }
    data_used_bytes_ = start + size_bytes;
    const FarPtr block(memory_map::program_data_segment, static_cast<uint16_t>(start));
    data_blocks_.emplace(name, block);
    return block;
}

void Cpu::check_time_limit() {
    if (time_limit_ps_ > 0 && timeline_.now_ps() >= time_limit_ps_) {
        abort_run(RunAborted::Reason::time_limit, "the run reached its emulated time limit");
    }
}

// A time limit already reached has stopped the run at the safe point that
// reached it, so a safe point at which time stays where it is has none to check.
void Cpu::sync_to(int64_t target) {
    // This runs again inside interrupt handlers delivered below: a handler that
    // waits lets time and the events after it run, as on the PC.
    while (timeline_.next_event_ps() <= target) {
        timeline_.run_next_event();
        deliver_interrupts();
        check_time_limit();
    }
    timeline_.advance_to(target);
    check_time_limit();
}

void Cpu::deliver_interrupts() {
    while (interrupt_flag_ && intr_) {
        const auto vector = controller_->acknowledge();
        if (!vector) break;
        interrupt(*vector);
    }
}

void Cpu::idle_until(int64_t until_ps) {
    if (until_ps == never_ps) {
        if (time_limit_ps_ <= 0) throw MachineFault("the program waits for an event that can never come");
        until_ps = time_limit_ps_;
    }
    clock_.wait_until(until_ps);
    clock_ps_ = clock_.now_ps();
    safe_point();
}

void Cpu::wait_until(int64_t until_ps) {
    last_access_ = LastAccess::other;
    safe_point();
    while (timeline_.now_ps() < until_ps) idle_until(std::min(until_ps, timeline_.next_event_ps()));
}

void Cpu::idle() {
    last_access_ = LastAccess::other;
    idle_until(timeline_.next_event_ps());
}

void Cpu::service_poll(int service_id) {
    const bool again = last_access_ == LastAccess::service && last_service_ == service_id;
    safe_point();
    if (again) idle_until(timeline_.next_event_ps());
    last_access_ = LastAccess::service;
    last_service_ = service_id;
}

void Cpu::service_call() {
    safe_point();
    last_access_ = LastAccess::other;
}

}  // namespace pc
