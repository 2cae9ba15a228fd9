/*
 * Joins the program's text output and byte input to the host's console, the text screen and the
 * PC's keyboard. A read hands out a pushed-back byte first, then the rest of a finished keyboard
 * line, then asks the host; the BIOS keys are tried only while the host has nothing yet.
 */
#include "pc/dos/console.h"

namespace pc {

void Console::write(std::string_view text) {
    cpu_.service_call();
    host_.console_write(text);
    if (ConsoleScreen* screen = video_bios_.console_screen()) screen->put_text(text);
}

void Console::echo(std::string_view text) {
    if (ConsoleScreen* screen = video_bios_.console_screen()) screen->put_text(text);
}

void Console::echo_typed(std::string_view text) {
    echo(text);
    host_.console_echo(text);
}

int Console::read() {
    cpu_.service_call();
    if (pushed_back_ != -2) {
        const int byte = pushed_back_;
        pushed_back_ = -2;
        return byte;
    }
    for (;;) {
        if (!typed_.empty()) {
            const auto byte = static_cast<unsigned char>(typed_.front());
            typed_.erase(0, 1);
            return byte;
        }
        const int c = host_.console_read();
        if (c >= 0) {
            const char ch = static_cast<char>(c);
            echo(std::string_view(&ch, 1));
            return c;
        }
        // Other negative values end the input. Otherwise the CPU idles until Enter completes a
        // line, which the next pass hands out.
        if (c != console_nothing_yet) return -1;
        if (!take_keyboard_line()) cpu_.idle();
    }
}

bool Console::take_keyboard_line() {
    while (const auto key = bios_.pop_key()) {
        const auto ascii = static_cast<char>(*key & 0xFF);
        if (ascii == '\r') {
            echo_typed("\n");
            typed_ = editing_ + "\n";
            editing_.clear();
            host_.console_typed(typed_);
            return true;
        }
        if (ascii == '\b') {
            // Backspace stops at the start of the line, so it cannot rub out text printed before
            // it.
            if (!editing_.empty()) {
                editing_.pop_back();
                echo_typed("\b \b");
            }
        } else if (ascii >= 0x20 && ascii < 0x7F) {
            editing_.push_back(ascii);
            echo_typed(std::string_view(&ascii, 1));
        }
    }
    return false;
}

void Console::clear_screen() {
    cpu_.service_call();
    if (ConsoleScreen* screen = video_bios_.console_screen()) screen->clear();
}

}  // namespace pc
