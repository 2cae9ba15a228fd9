#pragma once

// What the program sees of the PC, and all it sees: the CPU (ports, the
// interrupt flag, software interrupts, far memory and far calls, registered
// routines and data, time, the libraries' state), the BIOS and DOS services,
// the PC's fixed layout (its ports, its interrupt vectors, the BIOS data area
// and fonts, the first megabyte) and the jumpers a sound card offers. The
// devices behind the ports stay out of sight.
#include "pc/core/bios_data_area.h"
#include "pc/core/bios_fonts.h"
#include "pc/core/card_wiring.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/far_ptr.h"
#include "pc/core/fault.h"
#include "pc/core/firmware.h"
#include "pc/core/interrupt_vectors.h"
#include "pc/core/memory_map.h"
#include "pc/core/port_map.h"
#include "pc/core/program_image.h"
#include "pc/services.h"
