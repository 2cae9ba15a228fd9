#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "pc/host_face.h"

namespace host {

// What the host can add on standard error, once the program's own texts
// have been said as they are: which data file the program could not open,
// and where it was looked for; where the emulated cards are when the program
// could not start its sound; which line and channel a silent card used when
// the program listened on others.
class RunHints {
public:
    // Everything the program prints, as it prints it.
    void console_text(std::string_view text);
    // The hints for the run that has ended, one line each.
    void report(const pc::Pc& pc, std::FILE* err) const;

    static constexpr std::string_view sound_failure = "Error Initializing the Sound System.";

private:
    std::string tail_;  // the end of what was printed, for a message split across writes
    bool sound_failed_ = false;
};

// "a Sound Blaster 16 at port 220, IRQ 5, DMA 1 and a Gravis Ultrasound at
// port 240, IRQ 11", or "no sound card".
std::string fitted_cards(const pc::SoundCardSettings& cards);

}  // namespace host
