#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pc/settings.h"

namespace host {

// A setup preset, CARD[,RATE]: what a user types into the program's sound
// setup dialog for that card as it is wired in this PC (CARD none, sb,
// sbpro, sb16 or gus; RATE in Hz, one the dialog offers, 44100 when left
// out). With the default wiring "sb16" is "3\n1\n2\n1\n7\n". Every host that
// answers the dialog for the user (the page's address, korvax's options)
// takes its answers from here. Nothing, with the reason in `error`, for an
// unknown card, one that is not fitted, or a rate the dialog does not offer.
std::optional<std::string> setup_answers(std::string_view setup, const pc::SoundCardSettings& cards,
                                         std::string& error);

// The answers typed at the console before anything the user types: they
// stand in for standard input until they are used up.
class TypedAnswers {
public:
    explicit TypedAnswers(std::string text) : text_(std::move(text)) {}
    // The next byte, or nothing once they are used up.
    std::optional<int> next() {
        if (used_ >= text_.size()) return std::nullopt;
        return static_cast<unsigned char>(text_[used_++]);
    }

private:
    std::string text_;
    size_t used_ = 0;
};

}  // namespace host
