/*
 * Reads option values from text and shows them again. Each form function returns a ValueForm
 * pairing a reader, which gives nothing for a value it refuses, with a function that shows a
 * value. The port form takes both its range text and its check from one list, io_ports, so a
 * change there reaches the two together.
 */
#include "host/base/option_forms.h"

#include <cstdio>

#include "pc/core/card_wiring.h"

namespace host {

namespace {
using pc::card_wiring::io_ports;

// The subtractions are done in int, so uint16_t values in falling order do not wrap. Fewer than
// three values pass, having one step at most.
constexpr bool evenly_spaced(const std::array<uint16_t, io_ports.size()>& values) {
    for (size_t i = 2; i < values.size(); ++i) {
        if (values[i] - values[i - 1] != values[1] - values[0]) return false;
    }
    return true;
}
static_assert(evenly_spaced(io_ports), "the port range is told as a first, a last and a step");
}  // namespace

std::string or_list(const std::vector<std::string>& items) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        // Three items give "2, 3 or 5", two give "2 or 3", and one stands alone.
        if (i > 0) text += i + 1 == items.size() ? " or " : ", ";
        text += items[i];
    }
    return text;
}

std::optional<uint32_t> parse_unsigned(const std::string& text) {
    uint32_t value = 0;
    // from_chars takes no leading space or plus sign and reports a value beyond 32 bits as an
    // error; comparing `end` refuses trailing text such as "12x".
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string show_hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

std::string show_seconds(double seconds) {
    char text[32];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // so 0.1 stays "0.1".
    const auto [end, error] = std::to_chars(text, text + sizeof text, seconds);
    return error == std::errc() ? std::string(text, end) : std::string();
}

std::optional<bool> parse_yes_no(const std::string& text) {
    if (text == "yes" || text == "true" || text == "on" || text == "1") return true;
    if (text == "no" || text == "false" || text == "off" || text == "0") return false;
    return std::nullopt;
}

ValueForm<double> seconds_form(bool above_zero) {
    const std::string range = above_zero ? std::string(" from ") + least_option_seconds_text + " to " +
                                               max_option_seconds_text
                                         : std::string(" from 0 to ") + max_option_seconds_text + " (0, or at least " +
                                               least_option_seconds_text + ")";
    return {"SECS", "a number of seconds" + range,
            [above_zero](const std::string& text, std::string&) { return parse_seconds(text, above_zero); },
            show_seconds};
}

// The step is printed in hexadecimal too: 16 comes out as "10".
std::string port_range() {
    return show_hex(io_ports.front()) + " to " + show_hex(io_ports.back()) + " in steps of " +
           show_hex(io_ports[1] - io_ports[0]);
}

ValueForm<uint16_t> port_form() {
    return {"HEX", "a port from " + port_range() + " (hexadecimal)",
            [](const std::string& text, std::string&) -> std::optional<uint16_t> {
                std::string digits = text;
                // from_chars knows no 0x prefix in base 16, so it is cut off first; h is no
                // hexadecimal digit, so cutting it loses nothing. "0x220" and "220h" both become
                // "220", and a lone "h" becomes empty and is refused.
                if (digits.starts_with("0x") || digits.starts_with("0X")) digits = digits.substr(2);
                if (!digits.empty() && (digits.back() == 'h' || digits.back() == 'H')) digits.pop_back();
                uint32_t value = 0;
                const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
                if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
                    return std::nullopt;
                }
                if (!pc::card_wiring::offers(io_ports, value)) return std::nullopt;
                return static_cast<uint16_t>(value);
            },
            [](const uint16_t& port) { return show_hex(port); }};
}

ValueForm<std::filesystem::path> path_form(std::string name, std::string needs) {
    return {std::move(name), std::move(needs),
            [](const std::string& text, std::string&) -> std::optional<std::filesystem::path> {
                if (text.empty()) return std::nullopt;
                return text;
            },
            [](const std::filesystem::path& path) { return path.string(); }};
}

}  // namespace host
