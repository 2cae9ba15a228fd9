#pragma once

#include <cstdint>
#include <string_view>

namespace pc {

struct AudioBlock;
struct Frame;

// A console_read answer: the host has no byte ready now, and the machine
// should let time pass (keys may arrive on the PC's own keyboard meanwhile).
constexpr int console_nothing_yet = -2;

// What the emulated PC needs from whichever host runs it, beyond the clock.
// Hosts see only this side: console text, diagnostics, frames and audio.
class HostLink {
public:
    virtual ~HostLink() = default;
    // The console's copy of everything the program prints (the host's standard output).
    virtual void console_write(std::string_view text) = 0;
    // The next byte typed at the console; -1 once the input has ended;
    // console_nothing_yet from a host that cannot wait for it here.
    virtual int console_read() = 0;
    // A line typed on the PC's own keyboard that the console hands to the
    // program, with its newline: with the bytes console_read gave, all the
    // program read at its console (a host that starts the run again types them).
    virtual void console_typed(std::string_view /*line*/) {}
    // What the console echoes on the text screen of a line typed on the PC's
    // own keyboard, as it is typed (a backspace as "\b \b"): a host whose
    // console copy is a terminal may show it there too.
    virtual void console_echo(std::string_view) {}
    // A line from the machine's debug port (port E9h), for the host's standard error.
    virtual void diagnostic(std::string_view line) = 0;
    // Whether the host wants the frame of this retrace (asked at each one); a
    // host that does not spares the VGA its scan-out. Pictures wanted only at
    // some times are asked for through the host face (Pc::picture_at).
    virtual bool wants_frames() const { return false; }
    // Whether the frames need their pixel_hash; a window that only shows them spares the VGA hashing them.
    virtual bool wants_pixel_hashes() const { return true; }
    // The frame of every retrace the host wanted, at that retrace.
    virtual void frame(const Frame&) {}
    // Whether the host listens at all; a host that does not spares the machine its audio.
    virtual bool wants_audio() const { return false; }
    // What a sound card or the speaker played, in the device's own format, in time order per source.
    virtual void audio(const AudioBlock&) {}
    // Every source has handed over all it played before this emulated time;
    // what a source did not hand over for that time was silence.
    virtual void play_until(int64_t) {}
};

}  // namespace pc
