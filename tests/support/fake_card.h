#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "pc/machine.h"
#include "soundkit/card_driver.h"
#include "soundkit/kit.h"

namespace test {

// A card driver that keeps nothing and says what it was given, with the
// memory type of choice: type 1 stands in for the Sound Blaster family,
// which plays from the program's own copy of the data.
class FakeCard final : public soundkit::CardDriver {
public:
    struct Log {
        std::vector<pc::FarPtr> taken;
        std::vector<pc::FarPtr> released;
        std::vector<bool> interrupts_enabled;  // at each call
        bool stopped = false;
    };

    // `room`: how many samples the card takes before it is full.
    FakeCard(soundkit::MemoryType type, std::shared_ptr<Log> log, int room)
        : type_(type), log_(std::move(log)), room_(room) {}

    soundkit::MemoryType memory_type() const override { return type_; }
    bool take_sample(pc::Cpu& m, pc::FarPtr sample) override {
        log_->interrupts_enabled.push_back(m.interrupts_enabled());
        if (room_ == 0) return false;
        --room_;
        log_->taken.push_back(sample);
        return true;
    }
    void release_sample(pc::Cpu& m, pc::FarPtr sample) override {
        log_->interrupts_enabled.push_back(m.interrupts_enabled());
        log_->released.push_back(sample);
    }
    void stop(pc::Cpu&) override { log_->stopped = true; }

private:
    soundkit::MemoryType type_;
    std::shared_ptr<Log> log_;
    int room_;
};

// Starts the machine's kit on a fake card; the log tells what the card saw.
inline std::shared_ptr<FakeCard::Log> start_fake_card(pc::Cpu& m, soundkit::MemoryType type, int room = 1 << 30) {
    auto log = std::make_shared<FakeCard::Log>();
    m.library<soundkit::Kit>().start(std::make_unique<FakeCard>(type, log, room));
    return log;
}

}  // namespace test
