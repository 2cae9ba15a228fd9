/*
 * Gives software interrupts one interface to the machine's BIOS, video BIOS, DOS and console, and
 * passes each call on to the object that does the work. Only the key wait has logic of its own;
 * the other calls forward their arguments and hand back the result unchanged. The object keeps no
 * state beyond its references and the idle limit, so a rule about files, dates or vectors belongs
 * in the part that serves it.
 */
#pragma once

#include <cstdint>

#include "pc/bios/bios.h"
#include "pc/bios/video_bios.h"
#include "pc/chips/keyboard.h"
#include "pc/core/cpu.h"
#include "pc/core/firmware.h"
#include "pc/dos/console.h"
#include "pc/dos/dos.h"

namespace pc {

// The services of the board's BIOS and DOS, as the CPU's software interrupts reach them.
class BoardFirmware final : public Firmware {
public:
    // References only: the parts are owned elsewhere and must outlive the firmware object.
    struct Parts {
        Cpu& cpu;
        Bios& bios;
        Keyboard& keyboard;
        VideoBios& video_bios;
        Dos& dos;
        Console& console;
    };

    // idle_escape_ps > 0: a key wait with no key to come types Escape after that long.
    BoardFirmware(const Parts& parts, int64_t idle_escape_ps) : parts_(parts), idle_escape_ps_(idle_escape_ps) {}

    // Returns only once a key has been popped, so with the idle limit off it waits as long as none
    // arrives.
    uint16_t read_key() override;
    std::optional<uint16_t> peek_key() override { return parts_.bios.peek_key(); }

    void set_video_mode(uint8_t mode) override { parts_.video_bios.set_mode(mode); }
    BiosFontInfo font_info(uint8_t selector) override { return parts_.video_bios.font_info(selector); }

    FarPtr get_vector(uint8_t vector) override { return parts_.dos.get_vector(vector); }
    void set_vector(uint8_t vector, FarPtr handler) override { parts_.dos.set_vector(vector, handler); }
    DosDate get_date() override { return parts_.dos.get_date(); }
    bool set_date(int year, int month, int day) override { return parts_.dos.set_date(year, month, day); }
    DosTime get_time() override { return parts_.dos.get_time(); }
    bool set_time(const DosTime& time) override { return parts_.dos.set_time(time); }
    DosResult<uint16_t> create_file(std::string_view name) override { return parts_.dos.create(name); }
    DosResult<uint16_t> open_file(std::string_view name, DosOpenMode mode) override {
        return parts_.dos.open(name, mode);
    }
    DosError close_file(uint16_t handle) override { return parts_.dos.close(handle); }
    DosResult<uint16_t> read_file(uint16_t handle, FarPtr buffer, uint16_t count) override {
        return parts_.dos.read(handle, buffer, count);
    }
    // Fills host memory, where the overload above takes a far pointer.
    DosResult<uint16_t> read_file(uint16_t handle, std::span<uint8_t> out) override {
        return parts_.dos.read_host(handle, out);
    }
    DosResult<uint16_t> write_file(uint16_t handle, FarPtr buffer, uint16_t count) override {
        return parts_.dos.write(handle, buffer, count);
    }
    DosResult<uint32_t> seek_file(uint16_t handle, int32_t offset, DosSeek origin) override {
        return parts_.dos.seek(handle, offset, origin);
    }
    int run_command(std::string_view command_line) override { return parts_.dos.run_command(command_line); }

    void console_write(std::string_view text) override { parts_.console.write(text); }
    int console_read() override { return parts_.console.read(); }
    void console_unread(int byte) override { parts_.console.unread(byte); }
    void console_clear_screen() override { parts_.console.clear_screen(); }

private:
    // A copy of the struct, so the caller's Parts may be a temporary, though the objects it refers
    // to may not.
    Parts parts_;
    int64_t idle_escape_ps_;
};

}  // namespace pc
