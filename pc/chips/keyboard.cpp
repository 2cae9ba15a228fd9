/*
 * Passes key words into the BIOS key buffer, at once or when the timeline reaches their scheduled
 * time, and counts those the full buffer refuses.
 */
#include "pc/chips/keyboard.h"

namespace pc {

Keyboard::Keyboard(const DeviceContext& context, KeyBuffer& buffer) : timeline_(context.timeline), buffer_(buffer) {
    timeline_.add(*this);
}

Keyboard::~Keyboard() { timeline_.remove(*this); }

void Keyboard::press(uint16_t key_word) {
    if (!buffer_.push_key(key_word)) ++dropped_;
}

void Keyboard::type_at(int64_t at_ps, uint16_t key_word) {
    scheduled_.emplace(at_ps, key_word);
    timeline_.reschedule();
}

void Keyboard::drop_keys_to_come() {
    scheduled_.clear();
    timeline_.reschedule();
}

int64_t Keyboard::next_event_ps() const { return scheduled_.empty() ? never_ps : scheduled_.begin()->first; }

void Keyboard::run_event(int64_t now_ps) {
    // One event takes every key due by now; keys sharing a time leave in the order they were
    // scheduled.
    while (!scheduled_.empty() && scheduled_.begin()->first <= now_ps) {
        press(scheduled_.begin()->second);
        scheduled_.erase(scheduled_.begin());
    }
}

}  // namespace pc
