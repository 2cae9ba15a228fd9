#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "pc/core/interrupts.h"
#include "pc/core/port_bus.h"

namespace pc {

// The two cascaded 8259A interrupt controllers of an AT: the master at ports
// 20h/21h serves IRQ 0-7 at vectors 08h-0Fh, the slave at A0h/A1h serves
// IRQ 8-15 at vectors 70h-77h through the master's input 2. As on the AT
// bus, a card wired to IRQ 2 really drives IRQ 9.
//
// The one device not built from a DeviceContext: it is the context's
// interrupt lines, so it is built before the context, on the port bus alone.
class Pic final : public PortDevice, public InterruptController {
public:
    explicit Pic(PortBus& bus);
    ~Pic() override;
    Pic(const Pic&) = delete;
    Pic& operator=(const Pic&) = delete;

    // An edge on an IRQ line; a request already pending stays one request.
    void raise(int irq) override;
    std::optional<uint8_t> acknowledge() override;

    // What became of the requests on each line (bit n: IRQ n, 9 for a card on
    // IRQ 2), and which lines were unmasked, since the record was started.
    struct LineRecord {
        uint16_t heard = 0;    // raised while unmasked
        uint16_t unheard = 0;  // raised while masked, here or at the master's cascade input
        uint16_t opened = 0;   // unmasked by a write of the mask
    };
    const LineRecord& record() const { return record_; }
    void start_record() { record_ = {}; }

    uint8_t mask(int chip) const { return chips_[chip].imr; }
    uint8_t in_service(int chip) const { return chips_[chip].isr; }
    uint8_t requests(int chip) const { return chips_[chip].irr; }
    // Interrupts acknowledged on each IRQ line since power-on.
    const std::array<uint64_t, 16>& delivered() const { return delivered_; }

    uint8_t read8(uint16_t port) override;
    void write8(uint16_t port, uint8_t value) override;

private:
    struct Chip {
        uint8_t irr = 0;
        uint8_t isr = 0;
        uint8_t imr = 0;
        uint8_t vector_base = 0;
        bool read_isr = false;
        int init_step = 0;  // 0: running; 2..4: the next ICW expected
        bool expect_icw4 = false;
    };

    static std::optional<int> highest_deliverable(const Chip& chip, uint8_t requests);
    uint8_t master_requests() const;
    void update_deliverable();
    void command(Chip& chip, uint8_t value);
    void data(Chip& chip, uint8_t value);

    PortBus& bus_;
    Chip chips_[2];  // 0 master, 1 slave
    LineRecord record_;
    std::array<uint64_t, 16> delivered_{};
};

}  // namespace pc
