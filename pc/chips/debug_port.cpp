#include "pc/chips/debug_port.h"

#include "pc/machine.h"

namespace pc {

DebugPort::DebugPort(Machine& machine) : machine_(machine) { machine_.bus().attach(port, port, *this); }

DebugPort::~DebugPort() {
    if (!line_.empty()) machine_.host().diagnostic(line_);
    machine_.bus().detach(*this);
}

void DebugPort::write8(uint16_t, uint8_t value) {
    if (value == '\n') {
        machine_.host().diagnostic(line_);
        line_.clear();
        return;
    }
    line_.push_back(static_cast<char>(value));
}

}  // namespace pc
