#pragma once

#include <cstdint>

// The 8-byte setup record the kit is started with, packed little-endian in
// far memory; the same bytes are the whole of SOUND.CFG.
namespace soundkit::setup_record {

constexpr uint16_t size_bytes = 8;

constexpr uint16_t card_type = 0;    // 8 bits, a card_type value
constexpr uint16_t reserved = 1;     // 8 bits, always 0
constexpr uint16_t io_port = 2;      // 16 bits
constexpr uint16_t irq = 4;          // 8 bits
constexpr uint16_t dma_channel = 5;  // 8 bits
constexpr uint16_t mix_rate = 6;     // 16 bits, Hz

}  // namespace soundkit::setup_record

// The cards of the record's card_type field.
namespace soundkit::card_type {

constexpr uint8_t none = 0;
constexpr uint8_t sound_blaster = 1;
constexpr uint8_t sound_blaster_high_speed = 2;  // mono; no menu entry leads to it
constexpr uint8_t sound_blaster_pro = 3;
constexpr uint8_t sound_blaster_16 = 4;
constexpr uint8_t ultrasound = 5;  // the Gravis Ultrasound; any value above it is none

}  // namespace soundkit::card_type
