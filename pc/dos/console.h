#pragma once

#include <string>
#include <string_view>

namespace pc {

class Machine;

// Where the console's text also appears: the text screen of the video
// adapter, once one is fitted.
class ConsoleScreen {
public:
    virtual ~ConsoleScreen() = default;
    virtual void put_text(std::string_view text) = 0;  // "\n" is a new line, as DOS writes it
    virtual void clear() = 0;
};

// DOS's standard input and output as the program uses them: text goes to
// the host's standard output (and to the text screen); input comes from the
// host's console, one byte at a time, or, while the host has none, from the
// PC's own keyboard as DOS reads a line: typed characters echoed on the text
// screen, Backspace taking the last one back, Enter ending the line.
class Console {
public:
    explicit Console(Machine& machine) : machine_(machine) {}

    void write(std::string_view text);
    // The next input byte, or -1 at the end of the input.
    int read();
    void unread(int byte) { pushed_back_ = byte; }
    // Clears the text screen and homes its cursor; the host's copy keeps what was printed.
    void clear_screen();

    void set_screen(ConsoleScreen* screen) { screen_ = screen; }

private:
    void echo(std::string_view text);
    // Takes keys from the BIOS buffer into the line being typed; true once Enter ends it.
    bool take_keyboard_line();

    Machine& machine_;
    std::string editing_;  // the line being typed on the keyboard
    std::string typed_;    // a finished line, handed out byte by byte
    ConsoleScreen* screen_ = nullptr;
    int pushed_back_ = -2;  // -2: none
};

}  // namespace pc
