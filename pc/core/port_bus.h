#pragma once

#include <array>
#include <cstdint>
#include <vector>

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
// port reads 0xFF and ignores writes, like an empty ISA bus. A device may
// route the writes of a port it owns straight to a function of its own, past
// its write8's dispatch: the registers a program writes over and over.
class PortBus {
public:
    using WriteByte = void (*)(void* device, uint8_t value);
    using WriteWord = void (*)(void* device, uint16_t value);

    PortBus() {
        owners_.fill(nullptr);
        route_of_.fill(0);
    }

    void attach(uint16_t first, uint16_t last, PortDevice& device);
    void detach(PortDevice& device);
    PortDevice* owner(uint16_t port) const { return owners_[port]; }
    // Byte writes of `port`, which `device` owns, go to byte(self, value); a
    // word write there whose high byte goes to the same device goes to
    // word(self, value) when given, as its two bytes would otherwise.
    void route_writes(uint16_t port, PortDevice& device, void* self, WriteByte byte, WriteWord word = nullptr);

    uint8_t read8(uint16_t port) {
        PortDevice* device = owners_[port];
        return device != nullptr ? device->read8(port) : 0xFF;
    }
    void write8(uint16_t port, uint8_t value) {
        if (const uint8_t r = route_of_[port]) {
            routes_[r].byte(routes_[r].self, value);
            return;
        }
        if (PortDevice* device = owners_[port]) device->write8(port, value);
    }
    uint16_t read16(uint16_t port);
    void write16(uint16_t port, uint16_t value) {
        const auto next = static_cast<uint16_t>(port + 1);
        PortDevice* device = owners_[port];
        if (device != nullptr && owners_[next] == device) {
            const Route& route = routes_[route_of_[port]];
            if (route.word != nullptr) {
                route.word(route.self, value);
            } else {
                device->write16(port, value);
            }
            return;
        }
        write8(port, static_cast<uint8_t>(value));
        write8(next, static_cast<uint8_t>(value >> 8));
    }

private:
    struct Route {
        PortDevice* device = nullptr;  // null: a free slot
        void* self = nullptr;
        WriteByte byte = nullptr;
        WriteWord word = nullptr;
    };
    static constexpr int max_routes = 64;

    struct Attached {
        uint16_t first;
        uint16_t last;
        PortDevice* device;
    };

    std::array<PortDevice*, 0x10000> owners_;
    std::array<uint8_t, 0x10000> route_of_;   // 0: the owner's own write8
    std::vector<Attached> attached_;          // so that a device leaves without a look at every port
    std::array<Route, max_routes> routes_{};  // slot 0 stays empty
};

}  // namespace pc
