#include "pc/chips/pic.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "pc/core/port_bus.h"

namespace {

// The two controllers on a bus of their own, answering as the CPU would see them.
struct Controllers {
    Controllers() : pic(bus) {
        bus.write8(0x21, 0x00);  // every line open
        bus.write8(0xA1, 0x00);
    }
    std::vector<int> deliver_all() {
        std::vector<int> vectors;
        while (const auto v = pic.acknowledge()) vectors.push_back(*v);
        return vectors;
    }
    pc::PortBus bus;
    pc::Pic pic;
};

TEST(Pic, PowersOnWithTheTimerKeyboardClockAndIrqNineOpenAndEveryOtherCardLineClosed) {
    pc::PortBus bus;
    pc::Pic pic(bus);
    EXPECT_EQ(bus.read8(0x21) & 0x07, 0x00);  // IRQ 0, 1 and the cascade
    EXPECT_EQ(bus.read8(0x21) & 0xA8, 0xA8);  // IRQ 3, 5, 7
    EXPECT_EQ(bus.read8(0xA1), 0xFC);         // IRQ 8, and 9 where IRQ 2 cards arrive
    pic.raise(5);
    pic.raise(10);
    EXPECT_FALSE(pic.has_deliverable());
    pic.raise(2);
    EXPECT_EQ(pic.acknowledge(), 0x71);
}

TEST(Pic, ServesTheHighestPriorityFirstAndHoldsLowerOnesUntilItsEnd) {
    Controllers c;
    c.pic.raise(3);
    c.pic.raise(1);
    EXPECT_EQ(c.deliver_all(), std::vector<int>{0x09});  // IRQ 1 in service holds IRQ 3 back
    c.pic.raise(0);
    EXPECT_EQ(c.deliver_all(), std::vector<int>{0x08});  // a higher priority still gets through
    c.bus.write8(0x20, 0x20);                            // ends IRQ 0, the highest in service
    EXPECT_EQ(c.deliver_all(), std::vector<int>{});
    c.bus.write8(0x20, 0x20);
    EXPECT_EQ(c.deliver_all(), std::vector<int>{0x0B});
}

TEST(Pic, ARequestRaisedWhileInServiceIsDeliveredOnceAfterTheEnd) {
    Controllers c;
    c.pic.raise(0);
    EXPECT_EQ(c.deliver_all(), std::vector<int>{0x08});
    c.pic.raise(0);
    c.pic.raise(0);
    EXPECT_EQ(c.deliver_all(), std::vector<int>{});
    c.bus.write8(0x20, 0x20);
    EXPECT_EQ(c.deliver_all(), std::vector<int>{0x08});
    c.bus.write8(0x20, 0x20);
    EXPECT_EQ(c.deliver_all(), std::vector<int>{});
}

TEST(Pic, AMaskedRequestWaitsAndArrivesWhenItsLineOpens) {
    Controllers c;
    c.bus.write8(0x21, 0x20);  // IRQ 5 closed
    c.pic.raise(5);
    EXPECT_FALSE(c.pic.has_deliverable());
    EXPECT_EQ(c.pic.requests(0), 0x20);
    c.bus.write8(0x21, 0x00);
    EXPECT_EQ(c.deliver_all(), std::vector<int>{0x0D});
}

TEST(Pic, TheSlaveNeedsAnEndOfInterruptOnBothControllers) {
    Controllers c;
    c.pic.raise(10);
    c.pic.raise(4);
    EXPECT_EQ(c.deliver_all(), std::vector<int>{0x72});  // through the cascade, ahead of IRQ 4
    EXPECT_EQ(c.pic.in_service(0), 0x04);
    EXPECT_EQ(c.pic.in_service(1), 0x04);
    c.bus.write8(0xA0, 0x20);
    EXPECT_EQ(c.deliver_all(), std::vector<int>{});  // the master still serves its input 2
    c.pic.raise(1);
    EXPECT_EQ(c.deliver_all(), std::vector<int>{0x09});
    c.bus.write8(0x20, 0x20);  // ends IRQ 1
    c.bus.write8(0x20, 0x20);  // ends the cascade
    EXPECT_EQ(c.deliver_all(), std::vector<int>{0x0C});
    EXPECT_EQ(c.pic.in_service(1), 0);
}

TEST(Pic, ReadsRequestsOrInServiceAsOcw3SelectsAndTakesANewVectorBase) {
    Controllers c;
    c.pic.raise(6);
    c.pic.raise(7);
    ASSERT_EQ(c.pic.acknowledge(), std::optional<uint8_t>(0x0E));
    EXPECT_EQ(c.bus.read8(0x20), 0x80);  // IRR by default
    c.bus.write8(0x20, 0x0B);            // OCW3: read ISR
    EXPECT_EQ(c.bus.read8(0x20), 0x40);
    c.bus.write8(0x20, 0x67);  // specific end of interrupt for IRQ 7... which is not in service
    EXPECT_EQ(c.bus.read8(0x20), 0x40);
    c.bus.write8(0x20, 0x66);  // specific end of interrupt for IRQ 6
    EXPECT_EQ(c.bus.read8(0x20), 0x00);

    // ICW1 to ICW4: vectors from 50h, everything cleared, every line open.
    for (uint16_t port : {0x20, 0x21, 0x21, 0x21}) c.bus.write8(port, port == 0x20 ? 0x11 : 0x50);
    EXPECT_EQ(c.bus.read8(0x21), 0x00);
    c.pic.raise(3);
    EXPECT_EQ(c.deliver_all(), std::vector<int>{0x53});
}

}  // namespace
