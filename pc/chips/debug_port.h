#pragma once

#include <string>

#include "pc/core/device_context.h"

namespace pc {

// Port E9h, the debug console that PC emulators offer: bytes written there
// are collected into lines for the host's diagnostics. Nothing on a real PC
// answers there, so a program that uses it runs the same on one.
class DebugPort final : public PortDevice {
public:
    static constexpr uint16_t port = 0xE9;

    explicit DebugPort(const DeviceContext& context);
    ~DebugPort() override;
    DebugPort(const DebugPort&) = delete;
    DebugPort& operator=(const DebugPort&) = delete;

    uint8_t read8(uint16_t) override { return 0xFF; }
    void write8(uint16_t, uint8_t value) override;

private:
    PortBus& bus_;
    HostLink& host_;
    std::string line_;
};

}  // namespace pc
