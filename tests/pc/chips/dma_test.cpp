#include "pc/chips/dma.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/core/memory.h"
#include "pc/core/port_bus.h"
#include "support/lone_device.h"

namespace {

struct Controller {
    Controller() : dma(lone.context) {
        for (uint32_t i = 0; i < 0x100; ++i) memory.write_linear(0x2FF80 + i, static_cast<uint8_t>(i));
    }
    // How a sound card's driver sets up a channel: mask it, clear the
    // flip-flop, mode, address and count low then high, page, unmask.
    void program(int channel, uint8_t mode, uint32_t linear, uint16_t count) {
        bus.write8(0x0A, static_cast<uint8_t>(0x04 | channel));
        bus.write8(0x0C, 0);
        bus.write8(0x0B, static_cast<uint8_t>(mode | channel));
        const auto address_port = static_cast<uint16_t>(channel * 2);
        bus.write8(address_port, static_cast<uint8_t>(linear));
        bus.write8(address_port, static_cast<uint8_t>(linear >> 8));
        bus.write8(static_cast<uint16_t>(address_port + 1), static_cast<uint8_t>(count));
        bus.write8(static_cast<uint16_t>(address_port + 1), static_cast<uint8_t>(count >> 8));
        const uint16_t page_ports[] = {0x87, 0x83, 0x81, 0x82};
        bus.write8(page_ports[channel], static_cast<uint8_t>(linear >> 16));
        bus.write8(0x0A, static_cast<uint8_t>(channel));
    }
    std::vector<uint8_t> fetch(int channel, size_t wanted, pc::DmaFetch* result = nullptr) {
        std::vector<uint8_t> out(wanted);
        const pc::DmaFetch got = dma.fetch(channel, out);
        out.resize(got.bytes);
        if (result != nullptr) *result = got;
        return out;
    }
    test::LoneDevice lone;
    pc::PortBus& bus = lone.ports;
    pc::Memory& memory = lone.memory;
    pc::Dma dma;
};

TEST(Dma, AnAutoInitialisedChannelReloadsAtTerminalCount) {
    Controller c;
    c.program(1, 0x58, 0x2FF90, 5);  // single, auto-initialise, read: six bytes a round
    pc::DmaFetch got;
    EXPECT_EQ(c.fetch(1, 4, &got), (std::vector<uint8_t>{0x10, 0x11, 0x12, 0x13}));
    EXPECT_FALSE(got.terminal_count);
    EXPECT_EQ(c.fetch(1, 4, &got), (std::vector<uint8_t>{0x14, 0x15}));  // stops at the end of the block
    EXPECT_TRUE(got.terminal_count);
    EXPECT_EQ(c.bus.read8(0x08) & 0x0F, 0x02);  // terminal count of channel 1, cleared by the read
    EXPECT_EQ(c.bus.read8(0x08) & 0x0F, 0x00);
    EXPECT_FALSE(c.dma.masked(1));
    EXPECT_EQ(c.fetch(1, 3), (std::vector<uint8_t>{0x10, 0x11, 0x12}));
    // The current address and count read back through the flip-flop.
    c.bus.write8(0x0C, 0);
    EXPECT_EQ(c.bus.read8(0x02) | c.bus.read8(0x02) << 8, 0xFF93);
    EXPECT_EQ(c.bus.read8(0x03) | c.bus.read8(0x03) << 8, 2);
}

TEST(Dma, ASingleBlockMasksItsChannelAtTerminalCount) {
    Controller c;
    c.program(3, 0x48, 0x2FF80, 2);
    EXPECT_EQ(c.fetch(3, 10), (std::vector<uint8_t>{0x00, 0x01, 0x02}));
    EXPECT_TRUE(c.dma.masked(3));
    EXPECT_TRUE(c.fetch(3, 10).empty());
    c.bus.write8(0x0A, 3);  // unmasked again, it runs on from where it stopped, past terminal count
    EXPECT_EQ(c.fetch(3, 2), (std::vector<uint8_t>{0x03, 0x04}));
}

TEST(Dma, TheAddressWrapsInsideItsPageBothWays) {
    Controller c;
    c.memory.write_linear(0x20000, 0xAA);
    c.memory.write_linear(0x20001, 0xBB);
    c.program(0, 0x48, 0x2FFFE, 2);
    EXPECT_EQ(c.fetch(0, 3), (std::vector<uint8_t>{0x7E, 0x7F, 0xAA}));
    c.program(0, 0x68, 0x20001, 3);  // decrementing
    EXPECT_EQ(c.fetch(0, 4), (std::vector<uint8_t>{0xBB, 0xAA, 0x7F, 0x7E}));
    c.program(0, 0x48, 0x12FFFE, 1);  // a page past the first megabyte reaches into it again
    EXPECT_EQ(c.fetch(0, 2), (std::vector<uint8_t>{0x7E, 0x7F}));
}

TEST(Dma, NothingMovesUnlessTheChannelIsOpenAndSetForAReadTransfer) {
    struct Case {
        const char* name;
        uint8_t mode;
        void (*after)(pc::PortBus&);
    };
    const Case cases[] = {
        {"masked by a single mask write", 0x48, [](pc::PortBus& b) { b.write8(0x0A, 0x05); }},
        {"masked by the all-mask register", 0x48, [](pc::PortBus& b) { b.write8(0x0F, 0x02); }},
        {"master clear masks everything", 0x48, [](pc::PortBus& b) { b.write8(0x0D, 0); }},
        {"controller disabled", 0x48, [](pc::PortBus& b) { b.write8(0x08, 0x04); }},
        {"write transfer", 0x44, [](pc::PortBus&) {}},
        {"verify transfer", 0x40, [](pc::PortBus&) {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Controller c;
        c.program(1, k.mode, 0x2FF80, 9);
        k.after(c.bus);
        EXPECT_TRUE(c.fetch(1, 4).empty());
        EXPECT_TRUE(c.fetch(2, 4).empty());  // a channel never programmed is masked
    }
    Controller c;
    c.program(1, 0x48, 0x2FF80, 9);
    c.bus.write8(0x0F, 0x0F);
    c.bus.write8(0x0E, 0);  // clear every mask
    EXPECT_EQ(c.fetch(1, 2).size(), 2u);
}

TEST(Dma, ADecrementingChannelReadsDownwards) {
    Controller c;
    c.program(2, 0x68, 0x2FF85, 3);
    EXPECT_EQ(c.fetch(2, 8), (std::vector<uint8_t>{0x05, 0x04, 0x03, 0x02}));
}

}  // namespace
