/*
 * Emulates the PC's four-channel DMA controller: port writes set up a channel's page, address,
 * count and mode, and a device then pulls bytes from memory through fetch. Address and count each
 * have a base and a current value; fetch advances the current one and auto-init restores it from
 * the base. One flip-flop, shared by all channels, picks the half of a word that the next port
 * access touches, so a program clears it before writing low byte, then high byte.
 */
#include "pc/chips/dma.h"

#include <algorithm>

#include "pc/core/far_ptr.h"
#include "pc/core/memory.h"
#include "pc/core/port_map.h"

namespace pc {

namespace {
constexpr uint8_t single_mask_set = 0x04;  // else the channel's mask is cleared
constexpr uint8_t channel_bits = 0x03;     // of the mask and mode registers
constexpr uint8_t all_channels = 0x0F;
}  // namespace

Dma::Dma(const DeviceContext& context) : bus_(context.ports), memory_(context.memory) {
    bus_.attach(ports::dma_channel_registers, ports::dma_all_masks, *this);
    for (const uint16_t page : ports::dma_page) bus_.attach(page, page, *this);
}

Dma::~Dma() { bus_.detach(*this); }

int Dma::page_channel(uint16_t port) {
    for (int channel = 0; channel < channel_count; ++channel) {
        if (ports::dma_page[channel] == port) return channel;
    }
    return -1;
}

// Moves whole runs: up to the end of the count, of the 64 KiB page, or of
// the device's buffer, whichever comes first, each as one block read.
DmaFetch Dma::fetch(int channel, std::span<uint8_t> out) {
    DmaFetch result;
    if (channel < 0 || channel >= channel_count) return result;
    Channel& c = channels_[channel];
    const auto bit = static_cast<uint8_t>(1u << channel);
    // A masked channel, a disabled controller or a mode other than memory to device yields no
    // bytes; the refusal is recorded unless the request was empty.
    if (masked(channel) || (command_ & command_disable) || (c.mode & mode_transfer_mask) != mode_read_transfer) {
        if (!out.empty()) record_.unserved |= bit;
        return result;
    }
    if (!out.empty()) record_.served |= bit;
    const bool down = c.mode & mode_decrement;
    // The page's low four bits reach the first megabyte; the address wraps inside the page.
    const auto segment = static_cast<uint16_t>((c.page & 0x0F) << 12);
    while (result.bytes < out.size()) {
        // The count register holds one less than the bytes left, so 0 means 1 and FFFFh means
        // 65536. Each limit here is therefore at least 1, and the loop always advances.
        const uint32_t left_in_count = static_cast<uint32_t>(c.count) + 1;
        const uint32_t left_in_page = down ? static_cast<uint32_t>(c.address) + 1 : 0x10000u - c.address;
        const auto run =
            static_cast<uint32_t>(std::min<size_t>({out.size() - result.bytes, left_in_count, left_in_page}));
        const std::span<uint8_t> piece = out.subspan(result.bytes, run);
        if (down) {
            // Memory is read upwards and then reversed: address 0105h with a run of 4 reads 0102h
            // to 0105h and delivers 0105h first.
            memory_.read_block(FarPtr(segment, static_cast<uint16_t>(c.address - (run - 1))), piece);
            std::reverse(piece.begin(), piece.end());
            c.address = static_cast<uint16_t>(c.address - run);
        } else {
            memory_.read_block(FarPtr(segment, c.address), piece);
            c.address = static_cast<uint16_t>(c.address + run);
        }
        result.bytes += run;
        c.count = static_cast<uint16_t>(c.count - run);
        // A shorter run ended at the page or the buffer: the loop goes on from the wrapped
        // address, or stops because the buffer is full.
        if (run < left_in_count) continue;
        // The count has passed zero: terminal count.
        result.terminal_count = true;
        status_ |= static_cast<uint8_t>(1u << channel);
        // Auto-init rearms the channel from its base values; otherwise the channel masks itself
        // and must be opened again. Either way the fetch ends here, so it can return fewer bytes
        // than asked, as result.bytes tells.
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
    // Base and current change together: with the flip-flop clear, 78h then 56h gives 5678h, and
    // even a single half write puts current back to base.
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
    set_mask(all_channels);
}

void Dma::set_mask(uint8_t mask) {
    // Only channels going from masked to open are noted: a change from 0Fh to 0Dh records 02h.
    record_.opened |= static_cast<uint8_t>(mask_ & ~mask & all_channels);
    mask_ = mask;
}

uint8_t Dma::read8(uint16_t port) {
    if (const int channel = page_channel(port); channel >= 0) return channels_[channel].page;
    if (port < ports::dma_status_command) {
        // Even ports are addresses and odd ones counts: port 5 is the count of channel 2.
        const Channel& c = channels_[port / 2];
        return read_word_half(port & 1 ? c.count : c.address);
    }
    switch (port) {
    case ports::dma_status_command: {
        // Reading takes the terminal-count bits away, so a second read finds only those set since.
        const uint8_t status = status_;
        status_ = 0;
        return status;
    }
    case ports::dma_all_masks:
        return static_cast<uint8_t>(~all_channels | mask_);
    default:
        return 0xFF;
    }
}

void Dma::write8(uint16_t port, uint8_t value) {
    if (const int channel = page_channel(port); channel >= 0) {
        channels_[channel].page = value;
        return;
    }
    if (port < ports::dma_status_command) {
        Channel& c = channels_[port / 2];
        if (port & 1) {
            write_word_half(c.base_count, c.count, value);
        } else {
            write_word_half(c.base_address, c.address, value);
        }
        return;
    }
    const int channel = value & channel_bits;
    const auto bit = static_cast<uint8_t>(1u << channel);
    switch (port) {
    case ports::dma_status_command:
        command_ = value;
        break;
    case ports::dma_request:  // software requests: no device here needs them
        break;
    case ports::dma_single_mask:
        set_mask((value & single_mask_set) ? static_cast<uint8_t>(mask_ | bit) : static_cast<uint8_t>(mask_ & ~bit));
        break;
    case ports::dma_mode:
        channels_[channel].mode = static_cast<uint8_t>(value & ~channel_bits);
        break;
    case ports::dma_clear_flip_flop:
        high_byte_next_ = false;
        break;
    case ports::dma_master_clear:
        master_clear();
        break;
    case ports::dma_clear_masks:
        set_mask(0);
        break;
    case ports::dma_all_masks:
        set_mask(value & all_channels);
        break;
    default:
        break;
    }
}

}  // namespace pc
