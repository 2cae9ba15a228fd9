#pragma once

#include <cstdint>

#include "pc/pc.h"

namespace soundkit {

// A card's interrupt line as the kit takes it over: its vector pointed at
// the kit's handler and the line opened at the interrupt controllers, both
// given back as they were. A line of the slave controller (8-15) is served
// at vectors 70h-77h; IRQ 2 arrives as IRQ 9, whose BIOS handler
// acknowledges the slave and passes it on to vector 0Ah.
class IrqLine {
public:
    // The lines a card can be set to.
    static bool valid(int irq);

    void hook(pc::Cpu& m, int irq, pc::FarPtr handler);
    void release(pc::Cpu& m);
    // At the end of the handler: the controllers that still count the line in service.
    void end_of_interrupt(pc::Cpu& m) const;

private:
    int irq_ = -1;
    pc::FarPtr old_vector_;
    bool was_masked_ = true;
};

}  // namespace soundkit
