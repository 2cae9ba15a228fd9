/*
 * Checks the way of a port access from the machine over the bus to the device that owns the port,
 * and the trace kept of it. A Latch attached at 300h and 301h shows what arrived. It lives on the
 * test's stack, and the bus works on that object itself.
 */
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
