#pragma once

// What the program sees of the PC, and all it sees: the CPU (ports, the
// interrupt flag, software interrupts, far memory and far calls, registered
// routines and data, time, the libraries' state), the BIOS and DOS services,
// and the layout of the first megabyte. The devices behind the ports stay
// out of sight.
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/far_ptr.h"
#include "pc/core/fault.h"
#include "pc/core/firmware.h"
#include "pc/core/memory_map.h"
#include "pc/services.h"
