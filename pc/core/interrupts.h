#pragma once

#include <cstdint>
#include <optional>

namespace pc {

// An AT's two interrupt controllers are cascaded through the master's input
// 2, so a card jumpered to IRQ 2 (a PC/XT's line) drives IRQ 9 on the slave.
namespace irq_line {
constexpr int cascade = 2;
constexpr int of_irq2 = 9;

// The line a card's request arrives on.
constexpr int arriving(int irq) { return irq == cascade ? of_irq2 : irq; }
}  // namespace irq_line

// The interrupt request lines of the bus, as the devices see them.
class InterruptLines {
public:
    virtual ~InterruptLines() = default;
    // An edge on an IRQ line.
    virtual void raise(int irq) = 0;
};

// The interrupt controller as the CPU sees it: it drives the CPU's INTR
// input while a request is waiting that the masks and priorities let
// through, and answers the acknowledge with its vector. The line is kept up
// to date as requests, masks and services change, because the CPU looks at
// it at every port access.
class InterruptController : public InterruptLines {
public:
    bool has_deliverable() const { return deliverable_; }
    // The vector the CPU would fetch now, marking that request in service.
    virtual std::optional<uint8_t> acknowledge() = 0;
    // Wires the controller's output to the CPU's INTR input.
    void connect_intr(bool& intr) {
        intr_ = &intr;
        *intr_ = deliverable_;
    }

protected:
    void set_deliverable(bool deliverable) {
        deliverable_ = deliverable;
        if (intr_ != nullptr) *intr_ = deliverable;
    }

private:
    bool deliverable_ = false;
    bool* intr_ = nullptr;
};

}  // namespace pc
