#pragma once

#include <cstdint>
#include <optional>

namespace pc {

// The interrupt request lines of the bus, as the devices see them.
class InterruptLines {
public:
    virtual ~InterruptLines() = default;
    // An edge on an IRQ line.
    virtual void raise(int irq) = 0;
};

// What the CPU asks of the interrupt controller at its safe points: whether
// a request is waiting that the masks and priorities let through, and its
// vector. The controller keeps the answer to the first question up to date
// as requests, masks and services change, because it is asked at every port
// access.
class InterruptController : public InterruptLines {
public:
    bool has_deliverable() const { return deliverable_; }
    // The vector the CPU would fetch now, marking that request in service.
    virtual std::optional<uint8_t> acknowledge() = 0;

protected:
    void set_deliverable(bool deliverable) { deliverable_ = deliverable; }

private:
    bool deliverable_ = false;
};

}  // namespace pc
