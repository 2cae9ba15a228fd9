#pragma once

#include <array>
#include <cstdint>

// The PC's fixed I/O ports, and the register indexes and commands that
// programs write through them, as devices and programs both know them.
namespace pc::ports {

// The first 8237 DMA controller: channel n's address at 2n and its count at
// 2n + 1, then the controller's registers.
constexpr uint16_t dma_channel_registers = 0x00;
constexpr uint16_t dma_status_command = 0x08;  // read: status; write: command
constexpr uint16_t dma_request = 0x09;
constexpr uint16_t dma_single_mask = 0x0A;
constexpr uint16_t dma_mode = 0x0B;
constexpr uint16_t dma_clear_flip_flop = 0x0C;
constexpr uint16_t dma_master_clear = 0x0D;  // write; a read gives the temporary register
constexpr uint16_t dma_clear_masks = 0x0E;
constexpr uint16_t dma_all_masks = 0x0F;
constexpr std::array<uint16_t, 4> dma_page{0x87, 0x83, 0x81, 0x82};  // of channels 0-3
constexpr uint16_t dma_address(int channel) { return static_cast<uint16_t>(dma_channel_registers + 2 * channel); }
constexpr uint16_t dma_count(int channel) { return static_cast<uint16_t>(dma_address(channel) + 1); }

// The two 8259A interrupt controllers.
constexpr uint16_t pic_master_command = 0x20;
constexpr uint16_t pic_master_data = 0x21;  // the mask register, or the next ICW
constexpr uint16_t pic_slave_command = 0xA0;
constexpr uint16_t pic_slave_data = 0xA1;

// The 8254 timer.
constexpr uint16_t pit_channel0 = 0x40;
constexpr uint16_t pit_channel1 = 0x41;
constexpr uint16_t pit_channel2 = 0x42;
constexpr uint16_t pit_control = 0x43;

constexpr uint16_t system_control = 0x61;  // the speaker's gate and data, timer 2's output

// The real-time clock.
constexpr uint16_t rtc_index = 0x70;  // write-only; bit 7 masks the NMI
constexpr uint16_t rtc_data = 0x71;

// The VGA, its colour addresses.
constexpr uint16_t vga_attribute = 0x3C0;       // address and data written through one flip-flop
constexpr uint16_t vga_attribute_read = 0x3C1;  // the addressed register read back
constexpr uint16_t vga_misc_output_write = 0x3C2;
constexpr uint16_t vga_input_status_0 = 0x3C2;  // read
constexpr uint16_t vga_sequencer_index = 0x3C4;
constexpr uint16_t vga_sequencer_data = 0x3C5;
constexpr uint16_t vga_pel_mask = 0x3C6;
constexpr uint16_t vga_dac_read_index = 0x3C7;  // write; a read gives the DAC state
constexpr uint16_t vga_dac_state = 0x3C7;
constexpr uint16_t vga_dac_write_index = 0x3C8;
constexpr uint16_t vga_dac_data = 0x3C9;
constexpr uint16_t vga_misc_output_read = 0x3CC;
constexpr uint16_t vga_graphics_index = 0x3CE;
constexpr uint16_t vga_graphics_data = 0x3CF;
constexpr uint16_t vga_crtc_index = 0x3D4;
constexpr uint16_t vga_crtc_data = 0x3D5;
constexpr uint16_t vga_input_status_1 = 0x3DA;  // read; written, it is feature control

}  // namespace pc::ports

namespace pc::pic_command {
constexpr uint8_t end_of_interrupt = 0x20;  // OCW2: the highest priority in service ends
}  // namespace pc::pic_command

// The real-time clock's registers, written to the index port.
namespace pc::rtc_register {
constexpr uint8_t seconds = 0x00;
constexpr uint8_t minutes = 0x02;
constexpr uint8_t hours = 0x04;
constexpr uint8_t weekday = 0x06;
constexpr uint8_t day = 0x07;
constexpr uint8_t month = 0x08;
constexpr uint8_t year = 0x09;  // of the century
constexpr uint8_t status_a = 0x0A;
constexpr uint8_t status_b = 0x0B;
constexpr uint8_t status_c = 0x0C;
constexpr uint8_t status_d = 0x0D;
constexpr uint8_t century = 0x32;
}  // namespace pc::rtc_register
