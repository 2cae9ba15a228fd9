#pragma once

#include <array>
#include <cstdint>

#include "pc/core/clock.h"

namespace pc {

// A device that owns some I/O ports. Word accesses fall back to two byte
// accesses, low byte at the port and high byte at port + 1, unless a device
// knows better.
class PortDevice {
public:
    virtual ~PortDevice() = default;
    virtual uint8_t read8(uint16_t port) = 0;
    virtual void write8(uint16_t port, uint8_t value) = 0;
    virtual uint16_t read16(uint16_t port);
    virtual void write16(uint16_t port, uint16_t value);
    // The earliest emulated time at which a read of this port could answer
    // differently than it just did. A program reading it again before then is
    // polling, and the machine lets time run to that moment. The default says
    // "at once": reads may change state (a DAC read advances its index).
    virtual int64_t next_change_ps(uint16_t port, int64_t now_ps);
    // The same for the bits of `bits` alone, for a poll that looks at no
    // others; a device that cannot tell them apart answers for all of them.
    virtual int64_t next_bits_change_ps(uint16_t port, int64_t now_ps, uint8_t bits);
};

// Dispatches port accesses to the device that owns each port; an unowned
// port reads 0xFF and ignores writes, like an empty ISA bus.
class PortBus {
public:
    PortBus() { owners_.fill(nullptr); }

    void attach(uint16_t first, uint16_t last, PortDevice& device);
    void detach(PortDevice& device);
    PortDevice* owner(uint16_t port) const { return owners_[port]; }

    uint8_t read8(uint16_t port) {
        PortDevice* device = owners_[port];
        return device != nullptr ? device->read8(port) : 0xFF;
    }
    void write8(uint16_t port, uint8_t value) {
        if (PortDevice* device = owners_[port]) device->write8(port, value);
    }
    uint16_t read16(uint16_t port);
    void write16(uint16_t port, uint16_t value);

private:
    std::array<PortDevice*, 0x10000> owners_;
};

}  // namespace pc
