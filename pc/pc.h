#pragma once

// What the program sees of the PC: the machine (ports, the interrupt flag,
// far memory and calls), the BIOS and DOS services, the PC's fixed layout
// (its ports, its interrupt vectors, the BIOS data area and fonts) and the
// jumpers a sound card offers.
#include "pc/core/bios_data_area.h"
#include "pc/core/bios_fonts.h"
#include "pc/core/card_wiring.h"
#include "pc/core/far_ptr.h"
#include "pc/core/interrupt_vectors.h"
#include "pc/core/port_map.h"
#include "pc/machine.h"
#include "pc/services.h"
