#pragma once

#include <cstdint>

// The 8-byte setup record the kit is started with, packed little-endian in
// far memory; the same bytes are the whole of SOUND.CFG.
namespace soundkit::setup_record {

constexpr uint16_t size_bytes = 8;

constexpr uint16_t card_type = 0;    // 8 bits: 0 none, 1 SB, 2 SB high-speed mono, 3 SB Pro, 4 SB16, 5 GUS
constexpr uint16_t reserved = 1;     // 8 bits, always 0
constexpr uint16_t io_port = 2;      // 16 bits
constexpr uint16_t irq = 4;          // 8 bits
constexpr uint16_t dma_channel = 5;  // 8 bits
constexpr uint16_t mix_rate = 6;     // 16 bits, Hz

}  // namespace soundkit::setup_record
