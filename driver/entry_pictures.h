#pragma once

#include <optional>

#include "pc/pc.h"
#include "picture/picture.h"

namespace korvax {

// The entry's two pictures: the first from "korvax.004", shown at the end,
// the second from "korvax.002", shown before the main show. Once
// constructed they are destroyed on every way out, the last constructed
// first (the second, then the first), whether or not construction succeeded.
class EntryPictures {
public:
    explicit EntryPictures(pc::Cpu& m) : m_(m) {}
    ~EntryPictures() { destroy(); }
    EntryPictures(const EntryPictures&) = delete;
    EntryPictures& operator=(const EntryPictures&) = delete;

    // Constructs and loads the first picture, then the second. False after
    // the first failure, which report_error has put on the text screen.
    bool construct_and_load();
    void destroy();

    Picture& first() { return *first_; }
    Picture& second() { return *second_; }

private:
    pc::Cpu& m_;
    std::optional<Picture> first_;
    std::optional<Picture> second_;
};

// Polls the DOS clock until it has moved on by `seconds`; the clock keeps
// its pace whatever rate the system timer runs at.
void wait_by_dos_clock(pc::Cpu& m, int seconds);

}  // namespace korvax
