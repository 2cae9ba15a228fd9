#pragma once

// What the program sees of the PC: the machine (ports, the interrupt flag,
// far memory and calls), the BIOS and DOS services, and the jumpers a sound
// card offers.
#include "pc/core/card_wiring.h"
#include "pc/core/far_ptr.h"
#include "pc/machine.h"
#include "pc/services.h"
