/*
 * Works out the date and time from emulated time instead of ticking: base_ is the civil time at
 * timeline moment base_ps_, and current adds the whole seconds passed since. A write to the index
 * port selects a register, which stays selected for the data accesses that follow. Time registers
 * are converted from and to that base on access, while the general ones are plain bytes in ram_.
 * Setting b_set freezes the time in base_, and clearing it counts on from there.
 */
#include "pc/chips/rtc.h"

#include "pc/core/clock.h"
#include "pc/core/port_map.h"

namespace pc {

namespace {
using namespace std::chrono;

constexpr uint8_t nmi_mask = 0x80;  // of the index port

constexpr uint8_t a_update_in_progress = 0x80;
constexpr uint8_t a_power_on = 0x26;  // 32.768 kHz time base, 1024 Hz periodic rate
constexpr uint8_t b_set = 0x80;
constexpr uint8_t b_binary = 0x04;
constexpr uint8_t b_24_hour = 0x02;
constexpr uint8_t d_valid_ram = 0x80;
constexpr uint8_t hour_pm = 0x80;

constexpr int64_t update_warning_ps = 244 * ps_per_us;

// The alarm registers lie between seconds, minutes and hours, so those three are tested singly and
// the alarms stay plain RAM.
bool time_register(uint8_t index) {
    return index == rtc_register::seconds || index == rtc_register::minutes || index == rtc_register::hours ||
           (index >= rtc_register::weekday && index <= rtc_register::year) || index == rtc_register::century;
}

CivilTime civil(sys_seconds t) {
    const sys_days day = floor<days>(t);
    const year_month_day ymd(day);
    const hh_mm_ss<seconds> clock(t - day);
    return {static_cast<int>(ymd.year()),
            static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day())),
            static_cast<int>(clock.hours().count()),
            static_cast<int>(clock.minutes().count()),
            static_cast<int>(clock.seconds().count())};
}

// The inverse of civil. Ranges are checked first because the sum below would carry an hour of 25
// into the next day instead of failing.
std::optional<sys_seconds> from_civil(const CivilTime& t) {
    if (!valid_date(t.year, t.month, t.day) || t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 ||
        t.second < 0 || t.second > 59) {
        return std::nullopt;
    }
    const sys_days day = year_month_day{year(t.year), month(static_cast<unsigned>(t.month)),
                                        std::chrono::day(static_cast<unsigned>(t.day))};
    return day + hours(t.hour) + minutes(t.minute) + seconds(t.second);
}
}  // namespace

Rtc::Rtc(const DeviceContext& context, const CivilTime& power_on)
    : bus_(context.ports), timeline_(context.timeline), base_ps_(timeline_.now_ps()) {
    // An impossible power-on time falls back to the start of 1970.
    base_ = from_civil(power_on).value_or(sys_seconds{});
    ram_[rtc_register::status_a] = a_power_on;
    ram_[rtc_register::status_b] = b_24_hour;  // BCD, 24-hour, as the BIOS sets it
    ram_[rtc_register::status_d] = d_valid_ram;
    bus_.attach(ports::rtc_index, ports::rtc_data, *this);
}

Rtc::~Rtc() { bus_.detach(*this); }

Rtc::Seconds Rtc::current() const {
    // While halted, base_ps_ is out of date and must not be used; base_ alone holds the time.
    if (halted_) return base_;
    return base_ + seconds((timeline_.now_ps() - base_ps_) / ps_per_second);
}

CivilTime Rtc::now() { return civil(current()); }

// The mode bit is looked up on each access, so changing it alters how the same time reads: 59 is
// 59h in BCD and 3Bh in binary.
uint8_t Rtc::encode(int value) const {
    if (ram_[rtc_register::status_b] & b_binary) return static_cast<uint8_t>(value);
    return static_cast<uint8_t>((value / 10) << 4 | value % 10);
}

int Rtc::decode(uint8_t value) const {
    if (ram_[rtc_register::status_b] & b_binary) return value;
    return (value >> 4) * 10 + (value & 0x0F);
}

// Strictly later than now_ps, even on a boundary: with base_ps_ at 0, both 2.0 s and 2.5 s give 3
// s.
int64_t Rtc::next_second_ps(int64_t now_ps) const {
    return base_ps_ + ((now_ps - base_ps_) / ps_per_second + 1) * ps_per_second;
}

uint8_t Rtc::read_register(uint8_t index) {
    const CivilTime t = now();
    switch (index) {
    case rtc_register::seconds:
        return encode(t.second);
    case rtc_register::minutes:
        return encode(t.minute);
    case rtc_register::hours: {
        if (ram_[rtc_register::status_b] & b_24_hour) return encode(t.hour);
        // Hours 0 and 12 both read as 12, told apart by the PM bit: in BCD, midnight is 12h, noon
        // 92h and 13:00 is 81h.
        const int twelve = t.hour % 12 == 0 ? 12 : t.hour % 12;
        return static_cast<uint8_t>(encode(twelve) | (t.hour >= 12 ? hour_pm : 0));
    }
    case rtc_register::weekday:
        return encode(static_cast<int>(weekday(floor<days>(current())).c_encoding()) + 1);  // Sunday is 1
    case rtc_register::day:
        return encode(t.day);
    case rtc_register::month:
        return encode(t.month);
    case rtc_register::year:
        return encode(t.year % 100);
    case rtc_register::century:
        return encode(t.year / 100);
    case rtc_register::status_a: {
        const int64_t now_ps = timeline_.now_ps();
        // The flag is up for the last 244 us before each second turns, and stays down while halted
        // because no update is coming.
        const bool updating = !halted_ && next_second_ps(now_ps) - now_ps <= update_warning_ps;
        return static_cast<uint8_t>((ram_[rtc_register::status_a] & ~a_update_in_progress) |
                                    (updating ? a_update_in_progress : 0));
    }
    case rtc_register::status_c:
        return 0;  // no interrupt flags: the clock raises none
    default:
        return ram_[index];
    }
}

// Takes the whole present time apart, replaces one field and puts it together again, so the other
// fields keep the values they have at this moment.
void Rtc::set_field(uint8_t index, int value) {
    CivilTime t = now();
    switch (index) {
    case rtc_register::seconds:
        t.second = value;
        break;
    case rtc_register::minutes:
        t.minute = value;
        break;
    case rtc_register::hours:
        t.hour = value;
        break;
    case rtc_register::day:
        t.day = value;
        break;
    case rtc_register::month:
        t.month = value;
        break;
    case rtc_register::year:
        // Only the last two digits change: 1999 with 5 written becomes 1905, until the century
        // register is written too.
        t.year = t.year / 100 * 100 + value;
        break;
    case rtc_register::century:
        t.year = value * 100 + t.year % 100;
        break;
    default:
        return;  // the day of the week follows from the date
    }
    // Keep the phase of the seconds; an impossible date or time is not taken.
    if (const auto set = from_civil(t)) {
        // Moves the base on by whole seconds only: with base_ps_ at 0 and now at 2.7 s it becomes
        // 2 s, so the next second still turns at 3 s. While halted there is nothing to move, as
        // clearing b_set sets base_ps_ anew.
        if (!halted_) {
            const int64_t whole = (timeline_.now_ps() - base_ps_) / ps_per_second;
            base_ps_ += whole * ps_per_second;
        }
        base_ = *set;
    }
}

void Rtc::write_register(uint8_t index, uint8_t value) {
    if (time_register(index)) {
        int decoded = 0;
        if (index == rtc_register::hours && !(ram_[rtc_register::status_b] & b_24_hour)) {
            // The remainder turns 12 into 0 before the PM half is added: 12h gives hour 0, and 92h
            // gives 0 + 12 = 12.
            const int twelve = decode(value & ~hour_pm) % 12;
            decoded = twelve + (value & hour_pm ? 12 : 0);
        } else {
            decoded = decode(value);
        }
        set_field(index, decoded);
        return;
    }
    switch (index) {
    case rtc_register::status_a:
        ram_[rtc_register::status_a] = value & ~a_update_in_progress;
        return;
    case rtc_register::status_b:
        // Acts only when the bit changes. current must be read before halted_ is set, since
        // afterwards it would return the old base_.
        if ((value & b_set) && !halted_) {
            base_ = current();
            halted_ = true;
        } else if (!(value & b_set) && halted_) {
            // Time spent halted is not counted, and the first second after the restart lasts a
            // full second.
            base_ps_ = timeline_.now_ps();
            halted_ = false;
        }
        ram_[rtc_register::status_b] = value;
        return;
    case rtc_register::status_c:
    case rtc_register::status_d:
        return;  // read-only
    default:
        ram_[index] = value;
    }
}

uint8_t Rtc::read8(uint16_t port) {
    if (port == ports::rtc_index) return 0xFF;  // write-only
    return read_register(index_);
}

void Rtc::write8(uint16_t port, uint8_t value) {
    if (port == ports::rtc_index) {
        index_ = static_cast<uint8_t>(value & ~nmi_mask);
        return;
    }
    write_register(index_, value);
}

// Tells when a read of the port could next give another value, which for the data port depends on
// the selected register.
int64_t Rtc::next_change_ps(uint16_t port, int64_t now_ps) {
    if (port == ports::rtc_index || halted_) return never_ps;
    if (index_ == rtc_register::status_a) {
        const int64_t next = next_second_ps(now_ps);
        // Status A changes twice a second: the flag falls when the second turns and rises 244 us
        // before. Inside that window the next change is the fall, otherwise the rise.
        return next - now_ps <= update_warning_ps ? next : next - update_warning_ps;
    }
    return time_register(index_) ? next_second_ps(now_ps) : never_ps;
}

}  // namespace pc
