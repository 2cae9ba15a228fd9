#pragma once

#include <cstdint>
#include <memory>

#include "pc/pc.h"

namespace soundkit {

class Engine;
class Music;
class SampleSource;

// Where the kit plays sample data from, as sound_kit_memory_type reports it.
enum class MemoryType : uint16_t {
    not_started = 0,
    host = 1,      // from the program's copy in conventional memory, which must stay
    own_copy = 2,  // from a copy of its own (card memory), or not at all (no sound): the program's copy may go
};

// The card the kit is started with, as the setup record gives it.
struct CardSettings {
    uint8_t card_type = 0;  // 0 none, 1 SB, 2 SB high-speed mono, 3 SB Pro, 4 SB16, 5 GUS; above 5 none
    uint16_t io_port = 0;
    uint8_t irq = 0;
    uint8_t dma_channel = 0;
    uint16_t mix_rate_hz = 0;
};

namespace card_type {
constexpr uint8_t none = 0;
constexpr uint8_t sound_blaster = 1;
constexpr uint8_t sound_blaster_high_speed = 2;
constexpr uint8_t sound_blaster_pro = 3;
constexpr uint8_t sound_blaster_16 = 4;
constexpr uint8_t ultrasound = 5;
}  // namespace card_type

CardSettings read_card_settings(pc::Memory& memory, pc::FarPtr setup_record);

// What the kit needs of the card it drives. A driver talks to its card only
// through ports, DMA and its interrupt line, as a DOS program does.
class CardDriver {
public:
    virtual ~CardDriver() = default;
    virtual MemoryType memory_type() const = 0;
    // The sample's data has been decoded in place; a card with memory of its
    // own copies it now. False: no room.
    virtual bool take_sample(pc::Cpu& m, pc::FarPtr sample) = 0;
    virtual void release_sample(pc::Cpu& m, pc::FarPtr sample) = 0;
    // Silences the card and removes the driver's interrupt handlers.
    virtual void stop(pc::Cpu& m) = 0;
    // The music and the effect on the card's voices; null when nothing is heard.
    virtual Music* music() { return nullptr; }
    // The software mixer's engine, for the cards the kit mixes for; null otherwise.
    virtual Engine* engine() { return nullptr; }
};

// The driver for the card the settings name, with the card started; null
// when that card does not answer where the settings say it is, or cannot be
// driven as they say. `samples` is the data of the samples the kit holds.
std::unique_ptr<CardDriver> make_card_driver(pc::Cpu& m, const CardSettings& settings, SampleSource& samples);

}  // namespace soundkit
