#pragma once

#include <cstdint>
#include <optional>

#include "pc/core/cpu.h"
#include "pc/core/far_ptr.h"
#include "pc/core/firmware.h"

namespace pc {

// The BIOS and DOS services a program reaches by software interrupt, one
// function a service. Each is a safe point: time may pass and interrupts run.

// Keyboard BIOS, interrupt 16h.
uint16_t bios_read_key(Cpu& m);                 // function 00h: waits for a key and removes it
std::optional<uint16_t> bios_peek_key(Cpu& m);  // function 01h: the waiting key, left in the buffer

// Video BIOS, interrupt 10h.
void bios_set_video_mode(Cpu& m, uint8_t mode);        // function 00h: modes 03h and 13h
BiosFontInfo bios_get_font(Cpu& m, uint8_t selector);  // function 11h, subfunction 30h

// DOS, interrupt 21h.
FarPtr dos_get_vector(Cpu& m, uint8_t vector);                // 35h
void dos_set_vector(Cpu& m, uint8_t vector, FarPtr handler);  // 25h
DosDate dos_get_date(Cpu& m);                                 // 2Ah
bool dos_set_date(Cpu& m, int year, int month, int day);      // 2Bh: false when DOS refuses it
DosTime dos_get_time(Cpu& m);                                 // 2Ch
bool dos_set_time(Cpu& m, const DosTime& time);               // 2Dh

}  // namespace pc
