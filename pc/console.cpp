/*
 * Passes text and keys between the program and the host, making each call a safe point first, so
 * that due events and interrupts run before it.
 */
#include "pc/console.h"

#include "pc/machine.h"

namespace pc {

void Console::write(std::string_view text) {
    machine_.service_call();
    machine_.host().console_write(text);
    if (screen_ != nullptr) screen_->put_text(text);
}

int Console::read() {
    machine_.service_call();
    // -2 marks an empty slot, so -1 can be pushed back too.
    if (pushed_back_ != -2) {
        const int byte = pushed_back_;
        pushed_back_ = -2;
        return byte;
    }
    return machine_.host().console_read();
}

void Console::clear_screen() {
    machine_.service_call();
    if (screen_ != nullptr) screen_->clear();
}

}  // namespace pc
