#pragma once

#include <array>
#include <charconv>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/base/seconds.h"

namespace host {

// How an option's value is written: its name in --help ("HEX"), what the
// option needs (said when a value is not that), and how it is read and shown.
// A form whose reader knows better says why itself: `why` is then the whole
// message, option's name and all.
template <typename T>
struct ValueForm {
    using Value = T;
    std::string name;
    std::string needs;
    std::function<std::optional<T>(const std::string& text, std::string& why)> read;
    std::function<std::string(const T&)> show;
};

// "2, 3, 5 or 7".
std::string or_list(const std::vector<std::string>& items);
std::optional<uint32_t> parse_unsigned(const std::string& text);
std::string show_hex(unsigned value);
std::string show_seconds(double seconds);
// A flag's value: yes, true, on or 1, or no, false, off or 0.
std::optional<bool> parse_yes_no(const std::string& text);

// Whole numbers from `lo` to `hi`: "a size in KiB from 0 to 591".
template <typename T>
ValueForm<T> range_form(std::string name, const std::string& what, T lo, T hi) {
    return {std::move(name), what + " from " + std::to_string(lo) + " to " + std::to_string(hi),
            [lo, hi](const std::string& text, std::string&) -> std::optional<T> {
                const auto value = parse_unsigned(text);
                if (!value || *value < static_cast<uint32_t>(lo) || *value > static_cast<uint32_t>(hi)) {
                    return std::nullopt;
                }
                return static_cast<T>(*value);
            },
            [](const T& value) { return std::to_string(value); }};
}

// "2, 3, 5 or 7".
template <typename T, size_t N>
std::string number_list(const std::array<T, N>& numbers) {
    std::vector<std::string> items;
    for (const T n : numbers) items.push_back(std::to_string(n));
    return or_list(items);
}

// One of a few numbers: "an interrupt line 2, 3, 5, 7, 10, 11, 12 or 15".
template <typename T, size_t N>
ValueForm<T> number_set_form(std::string name, const std::string& what, const std::array<T, N>& numbers) {
    return {std::move(name), what + " " + number_list(numbers),
            [numbers](const std::string& text, std::string&) -> std::optional<T> {
                const auto value = parse_unsigned(text);
                for (const T n : numbers) {
                    if (value && *value == n) return n;
                }
                return std::nullopt;
            },
            [](const T& value) { return std::to_string(value); }};
}

// One of a set of names: "sharp|nearest|linear" in --help unless `name` says otherwise.
template <typename T>
ValueForm<T> name_set_form(std::vector<std::pair<std::string, T>> names, std::string name = {}) {
    std::vector<std::string> items;
    for (const auto& [text, value] : names) items.push_back(text);
    if (name.empty()) {
        for (const std::string& item : items) name += (name.empty() ? "" : "|") + item;
    }
    return {std::move(name), or_list(items),
            [names](const std::string& text, std::string&) -> std::optional<T> {
                for (const auto& [candidate, value] : names) {
                    if (text == candidate) return value;
                }
                return std::nullopt;
            },
            [names](const T& value) {
                for (const auto& [text, candidate] : names) {
                    if (value == candidate) return text;
                }
                return std::string();
            }};
}

// A number of seconds of emulated time in the options' range; `above_zero` refuses 0.
ValueForm<double> seconds_form(bool above_zero = false);

// A sound card's I/O port, in hexadecimal: "220", "0x220" or "220h".
ValueForm<uint16_t> port_form();
// The ports a card may be wired to: "210 to 280 in steps of 10".
std::string port_range();

// A name of a file or a folder that is not empty.
ValueForm<std::filesystem::path> path_form(std::string name, std::string needs);

// A form whose value may be unset: shown empty then, read as set.
template <typename T>
ValueForm<std::optional<T>> optional_form(const ValueForm<T>& form) {
    return {form.name, form.needs,
            [read = form.read](const std::string& text, std::string& why) -> std::optional<std::optional<T>> {
                std::optional<T> value = read(text, why);
                if (!value) return std::nullopt;
                return std::make_optional(std::move(value));
            },
            [show = form.show](const std::optional<T>& value) { return value ? show(*value) : std::string(); }};
}

// A form whose `unset` value stands for the option not given: shown empty.
template <typename T>
ValueForm<T> unset_at(ValueForm<T> form, T unset) {
    form.show = [show = std::move(form.show), unset](const T& value) {
        return value == unset ? std::string() : show(value);
    };
    return form;
}

}  // namespace host
