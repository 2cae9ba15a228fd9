#pragma once

#include <string_view>

namespace pc {

// What the emulated PC needs from whichever host runs it, beyond the clock.
// Hosts see only this side: console text, diagnostics and (later) frames and audio.
class HostLink {
public:
    virtual ~HostLink() = default;
    // The console's copy of everything the program prints (the host's standard output).
    virtual void console_write(std::string_view text) = 0;
    // The next byte typed at the console; -1 once the input has ended.
    virtual int console_read() = 0;
    // A line from the machine's debug port (port E9h), for the host's standard error.
    virtual void diagnostic(std::string_view line) = 0;
};

}  // namespace pc
