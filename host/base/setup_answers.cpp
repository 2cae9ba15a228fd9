/*
 * Turns a preset such as "sb16,22000" into the digits and newlines typed into the dialog. The rate
 * is read first, then the card is found by name and compared with what the PC has, and last the
 * card's wiring is looked up in the menus. A step that finds no match ends the call with a reason
 * in `error`, so the caller gets a whole set of answers or none.
 */
#include "host/base/setup_answers.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "common/output_writer.h"

namespace host {

namespace {
// The dialog's menus: the number typed is the entry's place in its list.
constexpr std::array<uint16_t, 8> menu_ports{0x210, 0x220, 0x230, 0x240, 0x250, 0x260, 0x270, 0x280};
constexpr std::array<uint8_t, 8> menu_irqs{2, 3, 5, 7, 10, 11, 12, 15};
constexpr std::array<uint8_t, 3> menu_dma_channels{0, 1, 3};
constexpr std::array<uint32_t, 8> menu_rates{8000, 12000, 16000, 20000, 22000, 28000, 36000, 44100};

struct Card {
    std::string_view name;
    char answer;  // in the sound source menu
    // The lowest model, in the enum's order, that this answer suits. It plays no part for gus,
    // which is decided by cards.ultrasound.
    pc::SoundBlasterModel least_model;
};

// The Pro's and the 2.0's commands play on the later models too, as on a PC.
constexpr std::array cards_by_name{
    Card{"sb", '1', pc::SoundBlasterModel::sound_blaster_2},
    Card{"sbpro", '2', pc::SoundBlasterModel::sound_blaster_pro},
    Card{"sb16", '3', pc::SoundBlasterModel::sound_blaster_16},
    Card{"gus", '4', pc::SoundBlasterModel::none},
};

// The digit is the value's index, counted from 0: IRQ 7 is the fourth entry of menu_irqs and gives
// '3'. A menu may have ten entries at most, as an eleventh would run past '9'.
template <typename T, size_t N>
std::optional<char> menu_answer(const std::array<T, N>& menu, uint32_t value) {
    const auto it = std::find(menu.begin(), menu.end(), value);
    if (it == menu.end()) return std::nullopt;
    return static_cast<char>('0' + (it - menu.begin()));
}

std::optional<uint32_t> parse_rate(std::string_view text) {
    uint32_t rate = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rate);
    // from_chars stops at the first character it cannot use, so the end is compared too: "22000x"
    // is refused, as are an empty text and a number too large for 32 bits.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return rate;
}
}  // namespace

std::optional<std::string> setup_answers(std::string_view setup, const pc::SoundCardSettings& cards,
                                         std::string& error) {
    const size_t comma = setup.find(',');
    // Without a comma this is substr(0, npos), the whole text.
    const std::string_view name = setup.substr(0, comma);
    uint32_t rate = 44100;
    if (comma != std::string_view::npos) {
        const auto parsed = parse_rate(setup.substr(comma + 1));
        // Checked even before the name is looked at. Since 44100 is on the menu as well, the
        // rate's lookup at the end always finds an entry.
        if (!parsed || !menu_answer(menu_rates, *parsed)) {
            error =
                "setup: the dialog offers the rates 8000, 12000, 16000, 20000, 22000, 28000, 36000 and 44100, not '" +
                common::shown_text(setup.substr(comma + 1)) + "'";
            return std::nullopt;
        }
        rate = *parsed;
    }
    if (name == "none") {
        // "none,8000" passes the rate check above and is refused here.
        if (comma != std::string_view::npos) {
            error = "setup: no sound has no rate";
            return std::nullopt;
        }
        return "0\n";
    }
    const auto card =
        std::find_if(cards_by_name.begin(), cards_by_name.end(), [&](const Card& c) { return c.name == name; });
    if (card == cards_by_name.end()) {
        error = "setup needs none, sb, sbpro, sb16 or gus, not '" + common::shown_text(name) + "'";
        return std::nullopt;
    }
    const bool ultrasound = card->name == "gus";
    // `none` is ruled out by itself; the other models are compared by their order in the enum.
    const bool fitted =
        ultrasound ? cards.ultrasound
                   : cards.sound_blaster != pc::SoundBlasterModel::none && cards.sound_blaster >= card->least_model;
    if (!fitted) {
        error = "setup: this PC has no card for '" + common::shown_text(name) + "'";
        return std::nullopt;
    }
    const pc::CardWiring& wiring = ultrasound ? cards.ultrasound_wiring : cards.sound_blaster_wiring;
    const auto port = menu_answer(menu_ports, wiring.io_port);
    const auto irq = menu_answer(menu_irqs, wiring.irq);
    const auto dma = menu_answer(menu_dma_channels, wiring.dma_channel);
    if (!port || !irq || !dma) {
        error = "setup: the card is wired where the dialog offers no answer";
        return std::nullopt;
    }
    // With "sb16,22000" and a card at port 0x240, IRQ 7 and DMA 3, the answers are 3, 3, 3, 2 and
    // 4.
    const char answers[] = {card->answer, '\n', *port, '\n', *irq, '\n', *dma, '\n', *menu_answer(menu_rates, rate),
                            '\n'};
    // The array has no terminating null, so its size is passed as the length.
    return std::string(answers, sizeof answers);
}

}  // namespace host
