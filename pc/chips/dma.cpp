#include "pc/chips/dma.h"

#include <algorithm>

#include "pc/core/far_ptr.h"
#include "pc/core/memory.h"

namespace pc {

namespace {
// Registers of the controller, at ports 08h-0Fh.
constexpr uint16_t status_command = 0x08;  // read: status; write: command
constexpr uint16_t request = 0x09;
constexpr uint16_t single_mask = 0x0A;
constexpr uint16_t mode_register = 0x0B;
constexpr uint16_t clear_flip_flop = 0x0C;
constexpr uint16_t master_clear_port = 0x0D;  // write; a read gives the temporary register
constexpr uint16_t clear_masks = 0x0E;
constexpr uint16_t all_masks = 0x0F;

constexpr uint16_t page_ports[Dma::channel_count] = {0x87, 0x83, 0x81, 0x82};
}  // namespace

Dma::Dma(PortBus& bus, Memory& memory) : bus_(bus), memory_(memory) {
    bus_.attach(0x00, all_masks, *this);
    bus_.attach(0x81, 0x83, *this);
    bus_.attach(0x87, 0x87, *this);
}

Dma::~Dma() { bus_.detach(*this); }

int Dma::page_channel(uint16_t port) {
    for (int channel = 0; channel < channel_count; ++channel) {
        if (page_ports[channel] == port) return channel;
    }
    return -1;
}

// Moves whole runs: up to the end of the count, of the 64 KiB page, or of
// the device's buffer, whichever comes first, each as one block read.
DmaFetch Dma::fetch(int channel, std::span<uint8_t> out) {
    DmaFetch result;
    if (channel < 0 || channel >= channel_count) return result;
    Channel& c = channels_[channel];
    if (masked(channel) || (command_ & command_disable) || (c.mode & mode_transfer_mask) != mode_read_transfer) {
        return result;
    }
    const bool down = c.mode & mode_decrement;
    // The page's low four bits reach the first megabyte; the address wraps inside the page.
    const auto segment = static_cast<uint16_t>((c.page & 0x0F) << 12);
    while (result.bytes < out.size()) {
        const uint32_t left_in_count = static_cast<uint32_t>(c.count) + 1;
        const uint32_t left_in_page = down ? static_cast<uint32_t>(c.address) + 1 : 0x10000u - c.address;
        const auto run =
            static_cast<uint32_t>(std::min<size_t>({out.size() - result.bytes, left_in_count, left_in_page}));
        const std::span<uint8_t> piece = out.subspan(result.bytes, run);
        if (down) {
            memory_.read_block(FarPtr(segment, static_cast<uint16_t>(c.address - (run - 1))), piece);
            std::reverse(piece.begin(), piece.end());
            c.address = static_cast<uint16_t>(c.address - run);
        } else {
            memory_.read_block(FarPtr(segment, c.address), piece);
            c.address = static_cast<uint16_t>(c.address + run);
        }
        result.bytes += run;
        c.count = static_cast<uint16_t>(c.count - run);
        if (run < left_in_count) continue;
        // The count has passed zero: terminal count.
        result.terminal_count = true;
        status_ |= static_cast<uint8_t>(1u << channel);
        if (c.mode & mode_auto_init) {
            c.address = c.base_address;
            c.count = c.base_count;
        } else {
            mask_ |= static_cast<uint8_t>(1u << channel);
        }
        break;
    }
    return result;
}

void Dma::write_word_half(uint16_t& base, uint16_t& current, uint8_t value) {
    base = high_byte_next_ ? static_cast<uint16_t>((base & 0x00FF) | value << 8)
                           : static_cast<uint16_t>((base & 0xFF00) | value);
    current = base;
    high_byte_next_ = !high_byte_next_;
}

uint8_t Dma::read_word_half(uint16_t value) {
    const auto half = static_cast<uint8_t>(high_byte_next_ ? value >> 8 : value);
    high_byte_next_ = !high_byte_next_;
    return half;
}

void Dma::master_clear() {
    high_byte_next_ = false;
    command_ = 0;
    status_ = 0;
    mask_ = 0x0F;
}

uint8_t Dma::read8(uint16_t port) {
    if (const int channel = page_channel(port); channel >= 0) return channels_[channel].page;
    if (port < status_command) {
        const Channel& c = channels_[port / 2];
        return read_word_half(port & 1 ? c.count : c.address);
    }
    switch (port) {
    case status_command: {
        const uint8_t status = status_;
        status_ = 0;
        return status;
    }
    case all_masks:
        return static_cast<uint8_t>(0xF0 | mask_);
    default:
        return 0xFF;
    }
}

void Dma::write8(uint16_t port, uint8_t value) {
    if (const int channel = page_channel(port); channel >= 0) {
        channels_[channel].page = value;
        return;
    }
    if (port < status_command) {
        Channel& c = channels_[port / 2];
        if (port & 1) {
            write_word_half(c.base_count, c.count, value);
        } else {
            write_word_half(c.base_address, c.address, value);
        }
        return;
    }
    const int channel = value & 3;
    const auto bit = static_cast<uint8_t>(1u << channel);
    switch (port) {
    case status_command:
        command_ = value;
        break;
    case request:  // software requests: no device here needs them
        break;
    case single_mask:
        mask_ = (value & 0x04) ? static_cast<uint8_t>(mask_ | bit) : static_cast<uint8_t>(mask_ & ~bit);
        break;
    case mode_register:
        channels_[channel].mode = static_cast<uint8_t>(value & ~3);
        break;
    case clear_flip_flop:
        high_byte_next_ = false;
        break;
    case master_clear_port:
        master_clear();
        break;
    case clear_masks:
        mask_ = 0;
        break;
    case all_masks:
        mask_ = value & 0x0F;
        break;
    default:
        break;
    }
}

}  // namespace pc
