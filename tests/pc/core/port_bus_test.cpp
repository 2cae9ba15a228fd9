#include <gtest/gtest.h>

#include <vector>

#include "pc/core/fault.h"
#include "pc/machine.h"
#include "support/test_machine.h"

namespace {

using pc::IoAccess;
using pc::IoDirection;

// Answers its two ports with what was last written to each, and counts.
class Latch final : public pc::PortDevice {
public:
    // The low bit picks the slot: 300h is slot 0, 301h is slot 1.
    uint8_t read8(uint16_t port) override { return values[port & 1]; }
    void write8(uint16_t port, uint8_t value) override {
        values[port & 1] = value;
        ++byte_writes;
    }
    uint8_t values[2] = {0, 0};
    int byte_writes = 0;
};

TEST(PortBus, DispatchesToTheOwnerAndSplitsWordsIntoBytes) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    Latch latch;
    m.bus().attach(0x300, 0x301, latch);

    m.outpw(0x300, 0xBEEF);
    EXPECT_EQ(latch.values[0], 0xEF);  // low byte at the port, high byte at port + 1
    EXPECT_EQ(latch.values[1], 0xBE);
    EXPECT_EQ(latch.byte_writes, 2);
    EXPECT_EQ(m.inpw(0x300), 0xBEEF);
    EXPECT_EQ(m.inp(0x302), 0xFF);  // nobody there
    m.outp(0x302, 1);               // and nothing happens

    Latch other;
    // The ranges share only 301h, and that is enough to refuse the whole attachment.
    EXPECT_THROW(m.bus().attach(0x301, 0x302, other), pc::MachineFault);  // one owner a port
    m.bus().detach(latch);
    EXPECT_EQ(m.inp(0x300), 0xFF);
}

// Routes the writes of its first port to functions of its own, counting what arrives where.
class Routed final : public pc::PortDevice {
public:
    uint8_t read8(uint16_t) override { return 0; }
    void write8(uint16_t port, uint8_t value) override { dispatched.push_back({port, value}); }
    struct Write {
        uint16_t port;
        uint16_t value;
        friend bool operator==(const Write&, const Write&) = default;
    };
    std::vector<Write> dispatched;  // through write8
    std::vector<Write> routed;      // through the routed functions, port 0 for a word
};

TEST(PortBus, RoutedWritesReachTheirFunctionAndAWordOnlyWhereTheDeviceOwnsBothPorts) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    Routed device;
    m.bus().attach(0x300, 0x301, device);
    Routed other;
    m.bus().attach(0x310, 0x310, other);
    Routed lone;
    m.bus().attach(0x30F, 0x30F, lone);
    const auto byte = [](void* self, uint8_t value) { static_cast<Routed*>(self)->routed.push_back({1, value}); };
    const auto word = [](void* self, uint16_t value) { static_cast<Routed*>(self)->routed.push_back({0, value}); };
    m.bus().route_writes(0x300, device, &device, byte, word);
    m.bus().route_writes(0x30F, lone, &lone, byte, word);
    EXPECT_THROW(m.bus().route_writes(0x302, device, &device, byte), pc::MachineFault);  // not its port

    m.outp(0x300, 0x12);
    m.outp(0x301, 0x34);     // not routed: write8 as before
    m.outpw(0x300, 0x5678);  // both bytes the device's: the word function
    m.outpw(0x30F, 0x9ABC);  // the high byte is another device's: two byte writes
    EXPECT_EQ(device.routed, (std::vector<Routed::Write>{{1, 0x12}, {0, 0x5678}}));
    EXPECT_EQ(device.dispatched, (std::vector<Routed::Write>{{0x301, 0x34}}));
    EXPECT_EQ(lone.routed, (std::vector<Routed::Write>{{1, 0xBC}}));
    EXPECT_EQ(other.dispatched, (std::vector<Routed::Write>{{0x310, 0x9A}}));

    m.bus().detach(device);  // its routes go with it
    m.outp(0x300, 0x55);
    EXPECT_EQ(device.routed.size(), 2u);
    Routed next;
    m.bus().attach(0x300, 0x301, next);
    m.outp(0x300, 0x66);
    EXPECT_EQ(next.dispatched, (std::vector<Routed::Write>{{0x300, 0x66}}));
}

TEST(PortBus, TheTraceRecordsEveryAccessInOrderWithTheInterruptFlag) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    Latch latch;
    m.bus().attach(0x300, 0x301, latch);
    m.set_io_trace(true);

    m.outp(0x300, 0x12);
    m.disable();
    m.outpw(0x300, 0x3456);
    m.enable();
    const uint8_t value = m.inp(0x301);

    // Each entry holds port, width in bits, direction, value and interrupt flag. The word write is
    // one 16-bit entry, though the device receives two bytes.
    const std::vector<IoAccess> expected{
        {0x300, 8, IoDirection::write, 0x12, true},
        {0x300, 16, IoDirection::write, 0x3456, false},
        {0x301, 8, IoDirection::read, value, true},
    };
    EXPECT_EQ(m.io_trace(), expected);
}

}  // namespace
