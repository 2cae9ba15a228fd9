#pragma once

#include <cstdint>
#include <memory>

#include "pc/far_ptr.h"

namespace pc {
class Machine;
class Memory;
}  // namespace pc

namespace soundkit {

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

CardSettings read_card_settings(pc::Memory& memory, pc::FarPtr setup_record);

// The samples of a card the kit mixes for: the Sound Blaster family.
enum class SampleFormat : uint8_t {
    unsigned8_mono,    // Sound Blaster
    unsigned8_stereo,  // Sound Blaster Pro: left and right interleaved, the card at twice the rate
    signed16_stereo,   // Sound Blaster 16
};
struct MixFormat {
    uint32_t rate_hz = 0;  // frames a second; 0: the kit mixes nothing (no sound, or a card that mixes itself)
    SampleFormat format = SampleFormat::signed16_stereo;
};

// What the kit needs of the card it drives.
class CardDriver {
public:
    virtual ~CardDriver() = default;
    virtual MemoryType memory_type() const = 0;
    // The sample's data has been decoded in place; a card with memory of its
    // own copies it now (and may point `sample_data` at its copy). False: no room.
    virtual bool take_sample(pc::Machine& m, pc::FarPtr sample) = 0;
    virtual void release_sample(pc::Machine& m, pc::FarPtr sample) = 0;
    // Silences the card and removes the driver's interrupt handlers.
    virtual void stop(pc::Machine& m) = 0;
    // What the kit's mixer must deliver to the card.
    virtual MixFormat mix_format() const { return {}; }
};

// The driver for the card the settings name, started; null when that card
// cannot be driven.
std::unique_ptr<CardDriver> make_card_driver(pc::Machine& m, const CardSettings& settings);

}  // namespace soundkit
