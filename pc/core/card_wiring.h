#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace pc {

// How a card is jumpered: its I/O base, interrupt line and DMA channel.
struct CardWiring {
    uint16_t io_port = 0;
    uint8_t irq = 0;
    uint8_t dma_channel = 0;
};

// What a sound card's jumpers offer, in the order a setup program lists them.
namespace card_wiring {

inline constexpr std::array<uint16_t, 8> io_ports{0x210, 0x220, 0x230, 0x240, 0x250, 0x260, 0x270, 0x280};
inline constexpr std::array<uint8_t, 8> irqs{2, 3, 5, 7, 10, 11, 12, 15};
inline constexpr std::array<uint8_t, 3> dma_channels{0, 1, 3};

template <typename T, size_t N>
constexpr bool offers(const std::array<T, N>& choices, long value) {
    return std::find(choices.begin(), choices.end(), value) != choices.end();
}

}  // namespace card_wiring

}  // namespace pc
