#include "pc/machine.h"

#include <map>

#include "pc/bios/bios.h"
#include "pc/bios/video_bios.h"
#include "pc/board_firmware.h"
#include "pc/chips/debug_port.h"
#include "pc/chips/keyboard.h"
#include "pc/chips/rtc.h"
#include "pc/chips/speaker.h"
#include "pc/chips/system_control_port.h"
#include "pc/dos/console.h"
#include "pc/dos/dos.h"
#include "pc/sound/sound_blaster.h"
#include "pc/sound/ultrasound.h"
#include "pc/vga/vga.h"

namespace pc {

// Callbacks the host asks for at emulated times.
class Machine::HostEvents final : public TimedDevice {
public:
    // Callbacks asked for at the same time are all kept, and run in the order they were added.
    void add(int64_t at_ps, std::function<void()> fn) { events_.emplace(at_ps, std::move(fn)); }
    int64_t next_event_ps() const override { return events_.empty() ? never_ps : events_.begin()->first; }
    void run_event(int64_t now_ps) override {
        while (!events_.empty() && events_.begin()->first <= now_ps) {
            // The callback leaves the queue before it runs, so it may add others itself; one
            // already due is picked up by this same loop.
            auto fn = std::move(events_.begin()->second);
            events_.erase(events_.begin());
            fn();
        }
    }

private:
    std::multimap<int64_t, std::function<void()>> events_;
};

// The order in which devices join the timeline is the order in which those
// due at the same moment run; it and the ports are fixed here, as on a board.
Machine::Machine(const MachineSettings& settings, Clock& clock, HostLink& host)
    : Cpu(clock, settings.far_heap_bytes, settings.time_limit_ps),
      settings_(settings),
      host_(host),
      audio_(host),
      pic_(bus()),
      context_{bus(), timeline(), pic_, memory(), audio_, host},
      pit_(context_),
      host_events_(std::make_unique<HostEvents>()),
      dma_(context_) {
    timeline().add(pit_);
    timeline().add(*host_events_);
    bios_ = std::make_unique<Bios>(*this);
    keyboard_ = std::make_unique<Keyboard>(context_, *bios_);
    debug_port_ = std::make_unique<DebugPort>(context_);
    rtc_ = std::make_unique<Rtc>(context_, settings_.start_time);
    system_control_port_ = std::make_unique<SystemControlPort>(context_, pit_);
    vga_ = std::make_unique<Vga>(context_);
    video_bios_ = std::make_unique<VideoBios>(context_);
    console_ = std::make_unique<Console>(*this, host_, *bios_, *video_bios_);
    dos_ = std::make_unique<Dos>(memory(), *bios_, *console_, host_, settings_.dos_directory, settings_.start_time,
                                 settings_.dos_writes_through ? DosWrites::through : DosWrites::layered);
    put_start_files();
    timeline().add(audio_);
    speaker_ = std::make_unique<Speaker>(context_, pit_, *system_control_port_);
    pit_.watch_channel2(speaker_.get());
    system_control_port_->watch_speaker(speaker_.get());
    const SoundCardSettings& cards = settings_.sound_cards;
    if (cards.sound_blaster != SoundBlasterModel::none) {
        sound_blaster_ =
            std::make_unique<SoundBlaster>(context_, dma_, cards.sound_blaster, cards.sound_blaster_wiring);
    }
    if (cards.ultrasound) ultrasound_ = std::make_unique<Ultrasound>(context_, cards.ultrasound_wiring);
    firmware_ = std::make_unique<BoardFirmware>(
        BoardFirmware::Parts{*this, *bios_, *keyboard_, *video_bios_, *dos_, *console_}, settings_.idle_escape_ps);
    connect(pic_, *firmware_);
}

// The audio bus leaves the timeline before the libraries go, as the
// devices leave it as they are destroyed.
Machine::~Machine() {
    timeline().remove(audio_);
    release_libraries();
}

void Machine::end_program() {
    release_libraries();
    far_heap().release_all();
    dos_->close_all();
    dos_->drop_writes();
    put_start_files();  // the next program finds the files the board was given, as the first did
}

void Machine::put_start_files() {
    for (const auto& [name, bytes] : settings_.dos_files) dos_->put_file(name, bytes);
}

void Machine::at(int64_t at_ps, std::function<void()> fn) {
    host_events_->add(at_ps, std::move(fn));
    // The new callback may be due before the event the timeline was heading for, so the next event
    // has to be found again.
    timeline().reschedule();
}

void Machine::picture_at(int64_t at_ps, std::function<void(const Frame&)> fn) {
    // The request is announced now, not when it falls due, so that the VGA knows to build the
    // frame in between. The callback fetches the picture while the request still counts, then
    // withdraws it before calling fn, so the count is balanced even if fn throws.
    vga_->expect_requests(1);
    at(at_ps, [this, fn = std::move(fn)] {
        const Frame& shown = vga_->on_screen();
        vga_->expect_requests(-1);
        fn(shown);
    });
}

}  // namespace pc
