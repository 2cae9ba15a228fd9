#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pc/settings.h"

namespace web {

// What a user types into the program's sound setup dialog for CARD[,RATE]
// (CARD none, sb, sbpro, sb16 or gus; RATE in Hz, one the dialog offers,
// 44100 when left out), for the card as it is wired in this PC: with the
// default wiring "sb16" is "3\n1\n2\n1\n7\n". Nothing, with the reason in
// `error`, for an unknown card, one that is not fitted, or a rate the dialog
// does not offer.
std::optional<std::string> setup_answers(std::string_view setup, const pc::SoundCardSettings& cards,
                                         std::string& error);

}  // namespace web
