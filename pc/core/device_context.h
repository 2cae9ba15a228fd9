#pragma once

#include "pc/core/audio_bus.h"
#include "pc/core/host_link.h"
#include "pc/core/interrupts.h"
#include "pc/core/memory.h"
#include "pc/core/port_bus.h"
#include "pc/core/timeline.h"

namespace pc {

// The board's wiring as a device is plugged into it: the port bus, the
// timeline for its timed work, the interrupt lines, memory, the audio bus
// and the host's side for what leaves the PC. Each device keeps what it uses.
struct DeviceContext {
    PortBus& ports;
    Timeline& timeline;
    InterruptLines& irqs;
    Memory& memory;
    AudioBus& audio;
    HostLink& host;
};

}  // namespace pc
