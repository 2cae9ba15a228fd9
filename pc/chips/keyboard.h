#pragma once

#include <cstdint>
#include <map>

#include "pc/core/device_context.h"
#include "pc/core/key_words.h"

namespace pc {

// Where typed keys go: the BIOS's keyboard buffer, as its keyboard interrupt fills it.
class KeyBuffer {
public:
    virtual ~KeyBuffer() = default;
    // False when the buffer is full and the key is lost.
    virtual bool push_key(uint16_t key_word) = 0;
};

// Keys arriving from the host. Keys typed at a given emulated time (a
// headless key script) enter the BIOS buffer exactly then, as the keyboard
// interrupt would put them there.
class Keyboard final : public TimedDevice {
public:
    Keyboard(const DeviceContext& context, KeyBuffer& buffer);
    ~Keyboard() override;
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    void press(uint16_t key_word);  // now
    void type_at(int64_t at_ps, uint16_t key_word);
    bool keys_to_come() const { return !scheduled_.empty(); }
    // The keys typed for later are let go (a replay that goes on live).
    void drop_keys_to_come();
    int dropped_keys() const { return dropped_; }

    int64_t next_event_ps() const override;
    void run_event(int64_t now_ps) override;

private:
    Timeline& timeline_;
    KeyBuffer& buffer_;
    std::multimap<int64_t, uint16_t> scheduled_;
    int dropped_ = 0;
};

}  // namespace pc
