#pragma once

#include <cstdint>
#include <span>

#include "pc/core/device_context.h"
#include "pc/core/port_bus.h"

namespace pc {

class Memory;

// What a device got from one fetch on a DMA channel.
struct DmaFetch {
    uint32_t bytes = 0;           // moved into the device's buffer
    bool terminal_count = false;  // the last of them ended the channel's count
};

// The first 8237 DMA controller of an AT: channels 0-3, byte transfers.
// Ports 00h-07h hold each channel's address and count (through the shared
// byte flip-flop), 08h-0Fh the command, status, request, mask and mode
// registers; 87h, 83h, 81h and 82h are the page registers of channels 0-3.
//
// A device on a channel fetches bytes when it wants them, as its DMA
// requests would: from page:address on, the address stepping inside its
// 64 KiB page. After the byte that ends the count (count + 1 bytes in all)
// the channel reaches terminal count: an auto-initialising channel reloads
// its base address and count, any other masks itself.
class Dma final : public PortDevice {
public:
    static constexpr int channel_count = 4;

    explicit Dma(const DeviceContext& context);
    ~Dma() override;
    Dma(const Dma&) = delete;
    Dma& operator=(const Dma&) = delete;

    // Memory-to-device transfer into `out`, stopping early at terminal count.
    // Nothing moves while the channel is masked, the controller is disabled,
    // or the channel is not programmed for a read (memory to device) transfer.
    DmaFetch fetch(int channel, std::span<uint8_t> out);

    // Which channels moved bytes for their device, which were asked for bytes while they could move none,
    // and which were unmasked, since the record was started (bit n: channel n).
    struct ChannelRecord {
        uint8_t served = 0;
        uint8_t unserved = 0;
        uint8_t opened = 0;
    };
    const ChannelRecord& record() const { return record_; }
    void start_record() { record_ = {}; }

    bool masked(int channel) const { return (mask_ >> channel) & 1; }
    bool auto_initialise(int channel) const { return channels_[channel].mode & mode_auto_init; }
    uint8_t mode(int channel) const { return channels_[channel].mode; }
    uint8_t page(int channel) const { return channels_[channel].page; }
    uint16_t current_count(int channel) const { return channels_[channel].count; }
    uint16_t current_address(int channel) const { return channels_[channel].address; }
    uint16_t base_address(int channel) const { return channels_[channel].base_address; }
    uint16_t base_count(int channel) const { return channels_[channel].base_count; }

    uint8_t read8(uint16_t port) override;
    void write8(uint16_t port, uint8_t value) override;

private:
    static constexpr uint8_t mode_transfer_mask = 0x0C;
    static constexpr uint8_t mode_read_transfer = 0x08;  // memory to device
    static constexpr uint8_t mode_auto_init = 0x10;
    static constexpr uint8_t mode_decrement = 0x20;
    static constexpr uint8_t command_disable = 0x04;

    struct Channel {
        uint16_t base_address = 0;
        uint16_t base_count = 0;
        uint16_t address = 0;
        uint16_t count = 0;
        uint8_t mode = 0;
        uint8_t page = 0;
    };

    static int page_channel(uint16_t port);
    void write_word_half(uint16_t& base, uint16_t& current, uint8_t value);
    uint8_t read_word_half(uint16_t value);
    void master_clear();
    void set_mask(uint8_t mask);

    PortBus& bus_;
    Memory& memory_;
    Channel channels_[channel_count];
    bool high_byte_next_ = false;  // the byte flip-flop
    uint8_t command_ = 0;
    uint8_t status_ = 0;  // bits 0-3: terminal count reached, cleared by reading
    uint8_t mask_ = 0x0F;
    ChannelRecord record_;
};

}  // namespace pc
