/*
 * Fills in the word accesses a device does not define itself, and keeps the bus's record of who
 * owns which port and which writes are routed. A device attaches its range first, since a route is
 * accepted only for a port it already owns. The owner table, the route table and the list of
 * attached ranges describe one state, so attach, detach and route_writes have to keep them in
 * step.
 */
#include "pc/core/port_bus.h"

#include <cstdio>

#include "pc/core/fault.h"

namespace pc {

uint16_t PortDevice::read16(uint16_t port) {
    const uint8_t low = read8(port);
    return static_cast<uint16_t>(low | read8(static_cast<uint16_t>(port + 1)) << 8);
}

void PortDevice::write16(uint16_t port, uint16_t value) {
    write8(port, static_cast<uint8_t>(value));
    write8(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

int64_t PortDevice::next_change_ps(uint16_t, int64_t now_ps) { return now_ps; }

int64_t PortDevice::next_bits_change_ps(uint16_t port, int64_t now_ps, uint8_t) { return next_change_ps(port, now_ps); }

void PortBus::attach(uint16_t first, uint16_t last, PortDevice& device) {
    // The counter has 32 bits so that a range ending at FFFFh ends; 16 bits would wrap to 0. The
    // conflict check finishes before the first port is claimed.
    for (uint32_t port = first; port <= last; ++port) {
        if (owners_[port] != nullptr && owners_[port] != &device) {
            char text[64];
            std::snprintf(text, sizeof text, "port %04Xh is already owned by another device", port);
            throw MachineFault(text);
        }
    }
    for (uint32_t port = first; port <= last; ++port) owners_[port] = &device;
    attached_.push_back({first, last, &device});
}

void PortBus::detach(PortDevice& device) {
    for (const Attached& range : attached_) {
        if (range.device != &device) continue;
        for (uint32_t port = range.first; port <= range.last; ++port) {
            owners_[port] = nullptr;
            route_of_[port] = 0;
        }
    }
    std::erase_if(attached_, [&device](const Attached& range) { return range.device == &device; });
    for (Route& route : routes_) {
        if (route.device == &device) route = Route{};
    }
}

void PortBus::route_writes(uint16_t port, PortDevice& device, void* self, WriteByte byte, WriteWord word) {
    if (owners_[port] != &device) throw MachineFault("a device routes the writes of a port it does not own");
    // A port routed before reuses its slot. Otherwise the search starts at 1, because slot 0 means
    // no route.
    int slot = route_of_[port];
    for (int i = 1; slot == 0 && i < max_routes; ++i) {
        if (routes_[static_cast<size_t>(i)].device == nullptr) slot = i;
    }
    if (slot == 0) throw MachineFault("no room for another routed port");
    routes_[static_cast<size_t>(slot)] = Route{&device, self, byte, word};
    route_of_[port] = static_cast<uint8_t>(slot);
}

uint16_t PortBus::read16(uint16_t port) {
    const auto next = static_cast<uint16_t>(port + 1);
    PortDevice* device = owners_[port];
    // The device answers as a word only when it owns both ports.
    if (device != nullptr && owners_[next] == device) return device->read16(port);
    const uint8_t low = read8(port);
    return static_cast<uint16_t>(low | read8(next) << 8);
}

}  // namespace pc
