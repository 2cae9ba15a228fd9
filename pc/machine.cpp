#include "pc/machine.h"

#include <algorithm>
#include <cstdio>

#include "pc/bios/bios.h"
#include "pc/bios/video_bios.h"
#include "pc/chips/debug_port.h"
#include "pc/chips/keyboard.h"
#include "pc/chips/rtc.h"
#include "pc/chips/speaker.h"
#include "pc/chips/system_control_port.h"
#include "pc/core/audio_bus.h"
#include "pc/core/fault.h"
#include "pc/core/interrupt_vectors.h"
#include "pc/dos/console.h"
#include "pc/dos/dos.h"
#include "pc/sound/sound_blaster.h"
#include "pc/sound/ultrasound.h"
#include "pc/vga/vga.h"

namespace pc {

// Callbacks the host asks for at emulated times.
class Machine::HostEvents final : public TimedDevice {
public:
    void add(int64_t at_ps, std::function<void()> fn) { events_.emplace(at_ps, std::move(fn)); }
    int64_t next_event_ps() const override { return events_.empty() ? never_ps : events_.begin()->first; }
    void run_event(int64_t now_ps) override {
        while (!events_.empty() && events_.begin()->first <= now_ps) {
            auto fn = std::move(events_.begin()->second);
            events_.erase(events_.begin());
            fn();
        }
    }

private:
    std::multimap<int64_t, std::function<void()>> events_;
};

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

Machine::Machine(const MachineSettings& settings, Clock& clock, HostLink& host)
    : settings_(settings),
      clock_(clock),
      host_(host),
      time_ps_(clock.now_ps()),
      far_heap_(memory_map::conventional_end_segment,
                std::min(settings.far_heap_bytes, memory_map::max_far_heap_bytes)),
      pic_(bus_),
      pit_(*this),
      host_events_(std::make_unique<HostEvents>()),
      dma_(bus_, memory_) {
    add_timed_device(pit_);
    add_timed_device(*host_events_);
    bios_ = std::make_unique<Bios>(*this);
    keyboard_ = std::make_unique<Keyboard>(*this);
    dos_ = std::make_unique<Dos>(*this, settings_.dos_directory, settings_.start_time);
    console_ = std::make_unique<Console>(*this);
    debug_port_ = std::make_unique<DebugPort>(*this);
    rtc_ = std::make_unique<Rtc>(*this, settings_.start_time);
    system_control_port_ = std::make_unique<SystemControlPort>(*this);
    vga_ = std::make_unique<Vga>(*this);
    video_bios_ = std::make_unique<VideoBios>(*this);
    audio_ = std::make_unique<AudioBus>(host_);
    add_timed_device(*audio_);
    speaker_ = std::make_unique<Speaker>(*this);
    const SoundCardSettings& cards = settings_.sound_cards;
    if (cards.sound_blaster != SoundBlasterModel::none) {
        sound_blaster_ = std::make_unique<SoundBlaster>(*this, cards.sound_blaster, cards.sound_blaster_wiring);
    }
    if (cards.ultrasound) ultrasound_ = std::make_unique<Ultrasound>(*this, cards.ultrasound_wiring);
}

// Devices leave the timeline as they go; the audio bus, made after some of them, leaves first.
Machine::~Machine() { remove_timed_device(*audio_); }

void Machine::speaker_changing() {
    if (speaker_) speaker_->before_change();
}

void Machine::record(uint16_t port, uint8_t width, IoDirection direction, uint16_t value) {
    if (tracing_) trace_.push_back({port, width, direction, value, interrupt_flag_});
}

uint8_t Machine::inp(uint16_t port) {
    safe_point();
    if (last_access_ == LastAccess::port_read && last_port_ == port) {
        PortDevice* device = bus_.owner(port);
        const int64_t change = device != nullptr ? device->next_change_ps(port, time_ps_) : never_ps;
        if (change > time_ps_) idle_until(std::min(change, next_event_ps_));
    }
    const uint8_t value = bus_.read8(port);
    last_access_ = LastAccess::port_read;
    last_port_ = port;
    record(port, 8, IoDirection::read, value);
    return value;
}

uint16_t Machine::inpw(uint16_t port) {
    safe_point();
    const uint16_t value = bus_.read16(port);
    last_access_ = LastAccess::other;
    record(port, 16, IoDirection::read, value);
    return value;
}

void Machine::outp(uint16_t port, uint8_t value) {
    safe_point();
    last_access_ = LastAccess::other;
    record(port, 8, IoDirection::write, value);
    bus_.write8(port, value);
}

void Machine::outpw(uint16_t port, uint16_t value) {
    safe_point();
    last_access_ = LastAccess::other;
    record(port, 16, IoDirection::write, value);
    bus_.write16(port, value);
}

void Machine::enable() {
    interrupt_flag_ = true;
    deliver_interrupts();
}

void Machine::interrupt(uint8_t vector) {
    const FarPtr handler = memory_.read_far(interrupt_vector::slot(vector));
    FlagRestore restore(interrupt_flag_);
    interrupt_flag_ = false;
    call_far(handler);
}

void Machine::call_far(FarPtr routine) {
    const CodeRegistry::Routine* code = code_.find(routine);
    if (code == nullptr || !*code) throw MachineFault("call to " + far_text(routine) + ", where there is no code");
    (*code)();
}

void Machine::call_far_as_interrupt(FarPtr routine) {
    FlagRestore restore(interrupt_flag_);
    call_far(routine);
}

FarPtr Machine::program_routine(std::string name, CodeRegistry::Routine routine) {
    return code_.add(memory_map::program_code_segment, memory_map::program_code_limit, std::move(name),
                     std::move(routine));
}

FarPtr Machine::program_data(const std::string& name, uint16_t size_bytes) {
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

void Machine::safe_point() {
    sync();
    deliver_interrupts();
}

void Machine::check_time_limit() {
    if (settings_.time_limit_ps > 0 && time_ps_ >= settings_.time_limit_ps) {
        abort_run(RunAborted::Reason::time_limit, "the run reached its emulated time limit");
    }
}

void Machine::sync() {
    // This runs again inside interrupt handlers delivered below: a handler that
    // waits lets time and the events after it run, as on the PC.
    const int64_t target = clock_.now_ps();
    while (next_event_ps_ <= target) {
        time_ps_ = std::max(time_ps_, next_event_ps_);
        for (size_t i = 0; i < timed_devices_.size(); ++i) {
            TimedDevice* device = timed_devices_[i];
            if (device->next_event_ps() <= time_ps_) device->run_event(time_ps_);
        }
        reschedule();
        deliver_interrupts();
        check_time_limit();
    }
    time_ps_ = std::max(time_ps_, target);
    check_time_limit();
}

void Machine::deliver_interrupts() {
    while (interrupt_flag_ && pic_.has_deliverable()) {
        const auto vector = pic_.acknowledge();
        if (!vector) break;
        interrupt(*vector);
    }
}

void Machine::idle_until(int64_t until_ps) {
    if (until_ps == never_ps) {
        if (settings_.time_limit_ps <= 0) throw MachineFault("the program waits for an event that can never come");
        until_ps = settings_.time_limit_ps;
    }
    clock_.wait_until(until_ps);
    safe_point();
}

void Machine::wait_until(int64_t until_ps) {
    last_access_ = LastAccess::other;
    safe_point();
    while (time_ps_ < until_ps) idle_until(std::min(until_ps, next_event_ps_));
}

void Machine::idle() {
    last_access_ = LastAccess::other;
    idle_until(next_event_ps_);
}

void Machine::service_poll(int service_id) {
    const bool again = last_access_ == LastAccess::service && last_service_ == service_id;
    safe_point();
    if (again) idle_until(next_event_ps_);
    last_access_ = LastAccess::service;
    last_service_ = service_id;
}

void Machine::service_call() {
    safe_point();
    last_access_ = LastAccess::other;
}

void Machine::raise_irq(int irq) { pic_.raise(irq); }

void Machine::reschedule() {
    int64_t next = never_ps;
    for (const TimedDevice* device : timed_devices_) next = std::min(next, device->next_event_ps());
    next_event_ps_ = next;
}

void Machine::add_timed_device(TimedDevice& device) {
    timed_devices_.push_back(&device);
    reschedule();
}

void Machine::remove_timed_device(TimedDevice& device) {
    std::erase(timed_devices_, &device);
    reschedule();
}

void Machine::at(int64_t at_ps, std::function<void()> fn) {
    host_events_->add(at_ps, std::move(fn));
    reschedule();
}

}  // namespace pc
