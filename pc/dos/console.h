#pragma once

#include <string>
#include <string_view>

#include "pc/bios/bios.h"
#include "pc/bios/video_bios.h"
#include "pc/core/cpu.h"
#include "pc/core/host_link.h"

namespace pc {

// DOS's standard input and output as the program uses them: text goes to
// the host's standard output (and to the text screen); input comes from the
// host's console, one byte at a time, or, while the host has none, from the
// PC's own keyboard as DOS reads a line: typed characters echoed on the text
// screen, Backspace taking the last one back, Enter ending the line.
class Console {
public:
    Console(Cpu& cpu, HostLink& host, Bios& bios, VideoBios& video_bios)
        : cpu_(cpu), host_(host), bios_(bios), video_bios_(video_bios) {}

    void write(std::string_view text);
    // The next input byte, or -1 at the end of the input.
    int read();
    void unread(int byte) { pushed_back_ = byte; }
    // Clears the text screen and homes its cursor; the host's copy keeps what was printed.
    void clear_screen();

private:
    void echo(std::string_view text);
    // A key typed on the keyboard, echoed on the screen and told to the host.
    void echo_typed(std::string_view text);
    // Takes keys from the BIOS buffer into the line being typed; true once Enter ends it.
    bool take_keyboard_line();

    Cpu& cpu_;
    HostLink& host_;
    Bios& bios_;
    VideoBios& video_bios_;
    std::string editing_;   // the line being typed on the keyboard
    std::string typed_;     // a finished line, handed out byte by byte
    int pushed_back_ = -2;  // -2: none
};

}  // namespace pc
