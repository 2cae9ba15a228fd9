#pragma once

#include <string_view>

#include "pc/core/audio_bus.h"
#include "pc/core/device_context.h"
#include "pc/core/host_link.h"
#include "pc/core/interrupts.h"
#include "pc/core/memory.h"
#include "pc/core/port_bus.h"
#include "pc/core/timeline.h"

namespace test {

// The wiring for a device tested on its own, without a board: its own port
// bus, memory and timeline, lines that go nowhere and a host that takes nothing.
struct LoneDevice {
    struct NoLines final : pc::InterruptLines {
        void raise(int) override {}
    };
    struct NoHost final : pc::HostLink {
        void console_write(std::string_view) override {}
        int console_read() override { return -1; }
        void diagnostic(std::string_view) override {}
    };

    pc::PortBus ports;
    pc::Timeline timeline{0};
    NoLines irqs;
    pc::Memory memory;
    NoHost host;
    pc::AudioBus audio{host};
    pc::DeviceContext context{ports, timeline, irqs, memory, audio, host};
};

}  // namespace test
