#pragma once

#include <cstdint>
#include <memory>

#include "pc/pc.h"
#include "soundkit/setup_record.h"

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
    uint8_t card_type = 0;  // a card_type value; any other is none
    uint16_t io_port = 0;
    uint8_t irq = 0;
    uint8_t dma_channel = 0;
    uint16_t mix_rate_hz = 0;
};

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
