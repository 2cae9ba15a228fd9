#include "driver/entry_pictures.h"

#include "picture/error_reporter.h"

namespace korvax {

namespace {
constexpr int hundredths_per_day = 24 * 60 * 60 * 100;

// A status of construction, or a result of `load` other than 0 and 1, is
// told with its context; 1 leaves nothing held and still gives a usable
// picture, decoded from its file whenever it is shown.
bool construct_and_load_one(pc::Cpu& m, std::optional<Picture>& picture, const char* name) {
    picture.emplace(m, name);
    if (picture->status() != ErrorCode::none) {
        report_error(m, static_cast<uint8_t>(picture->status()), "object constructor");
        return false;
    }
    const ErrorCode loaded = picture->load(Picture::load_by_free_memory);
    if (loaded != ErrorCode::none && loaded != ErrorCode::not_enough_memory) {
        report_error(m, static_cast<uint8_t>(loaded), "pcx1.load()");
        return false;
    }
    return true;
}

int hundredths_of_day(const pc::DosTime& t) { return ((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths; }
}  // namespace

bool EntryPictures::construct_and_load() {
    return construct_and_load_one(m_, first_, "korvax.004") && construct_and_load_one(m_, second_, "korvax.002");
}

void EntryPictures::destroy() {
    second_.reset();
    first_.reset();
}

void wait_by_dos_clock(pc::Cpu& m, int seconds) {
    const int start = hundredths_of_day(pc::dos_get_time(m));
    auto elapsed = [&] {
        return (hundredths_of_day(pc::dos_get_time(m)) - start + hundredths_per_day) % hundredths_per_day;
    };
    while (elapsed() < seconds * 100) {
    }
}

}  // namespace korvax
