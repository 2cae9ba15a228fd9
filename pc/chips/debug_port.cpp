/*
 * Turns single port writes into whole host diagnostics, passing on each newline-ended line without
 * its newline.
 */
#include "pc/chips/debug_port.h"

namespace pc {

DebugPort::DebugPort(const DeviceContext& context) : bus_(context.ports), host_(context.host) {
    bus_.attach(port, port, *this);
}

DebugPort::~DebugPort() {
    // A last line that never got its newline is still reported.
    if (!line_.empty()) host_.diagnostic(line_);
    bus_.detach(*this);
}

void DebugPort::write8(uint16_t, uint8_t value) {
    if (value == '\n') {
        host_.diagnostic(line_);
        line_.clear();
        return;
    }
    line_.push_back(static_cast<char>(value));
}

}  // namespace pc
