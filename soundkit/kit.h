#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "pc/far_ptr.h"
#include "soundkit/card_driver.h"

namespace pc {
class Machine;
}

namespace soundkit {

// The sound kit's state on one machine, reached through
// `m.library<soundkit::Kit>()`; the sound_kit_* operations are its
// program-facing side and shield it from interrupts.
class Kit {
public:
    explicit Kit(pc::Machine& m) : m_(m) {}

    // Runs the kit on a started card driver; non-zero (and the driver
    // dropped) when the kit is running already or there is no driver.
    int start(std::unique_ptr<CardDriver> driver);
    // Stops the card and forgets every sample; non-zero when not started.
    int stop();
    bool started() const { return driver_ != nullptr; }
    MemoryType memory_type() const;

    // Undoes the delta coding and makes the data signed, in place, then hands
    // the sample to the card. Non-zero when refused: kit not started, data
    // outside plain memory, or no room on the card.
    int upload_sample(pc::FarPtr sample);
    // Releases what the kit holds for the sample; non-zero when it holds nothing.
    int free_sample(pc::FarPtr sample);
    size_t samples_held() const { return samples_.size(); }

private:
    bool decode_in_place(pc::FarPtr sample);

    pc::Machine& m_;
    std::unique_ptr<CardDriver> driver_;
    std::vector<pc::FarPtr> samples_;  // uploaded and not yet freed, in upload order
};

}  // namespace soundkit
