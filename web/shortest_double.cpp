/*
 * Writes a double as text into the caller's buffer. The digits are found by printing with growing
 * precision until the text reads back as the same value; they are then laid out in both notations
 * and the shorter text is kept. The sign, zero, infinities and NaN are dealt with first, so the
 * helpers see finite values above zero.
 */
#include "web/shortest_double.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace web {

namespace {
// The shortest decimal digits of |value| that read back as it, and the power of ten of the first.
void shortest_digits(double value, std::string& digits, int& exponent) {
    char text[40];
    // The precision counts digits after the point, so this tries 1 to 17 digits; 17 are enough for
    // any double. 0.1 stops at once with "1e-01".
    for (int precision = 0; precision < 17; ++precision) {
        std::snprintf(text, sizeof text, "%.*e", precision, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    const char* e = std::strchr(text, 'e');
    exponent = std::atoi(e + 1);
    digits.clear();
    // Leaves out the point: "1.25e+02" gives the digits "125" and the exponent 2.
    for (const char* p = text; p < e; ++p) {
        if (*p >= '0' && *p <= '9') digits.push_back(*p);
    }
}

std::string fixed(double value, const std::string& digits, int exponent) {
    const int count = static_cast<int>(digits.size());
    // For 0.005 the exponent is -3, so two zeros go between the point and the 5.
    if (exponent < 0) return "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    // A whole number is written with its exact digits, not the shortest ones padded with zeros.
    if (count <= exponent + 1) {
        // The largest double has 309 digits before the point, so this holds any of them.
        char text[320];
        std::snprintf(text, sizeof text, "%.0f", value);
        return text;
    }
    // The digits "125" with exponent 1 become "12.5".
    return digits.substr(0, static_cast<size_t>(exponent + 1)) + "." + digits.substr(static_cast<size_t>(exponent + 1));
}

std::string scientific(const std::string& digits, int exponent) {
    std::string text = digits.substr(0, 1);
    if (digits.size() > 1) text += "." + digits.substr(1);
    char power[16];
    // At least two digits of exponent, as printf writes it: "1e-05", "1e+100".
    std::snprintf(power, sizeof power, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return text + power;
}
}  // namespace

std::to_chars_result shortest_to_chars(char* first, char* last, double value) {
    std::string text;
    if (std::isnan(value)) {
        text = std::signbit(value) ? "-nan" : "nan";
    } else if (std::isinf(value)) {
        text = value < 0 ? "-inf" : "inf";
    } else {
        // The sign bit is asked, not value < 0, so that negative zero comes out as "-0".
        if (std::signbit(value)) text = "-";
        if (value == 0) {
            text += "0";
        } else {
            std::string digits;
            int exponent = 0;
            shortest_digits(std::fabs(value), digits, exponent);
            const std::string f = fixed(std::fabs(value), digits, exponent);
            const std::string s = scientific(digits, exponent);
            // 10000 ties with "1e+04" and stays fixed; 100000 is longer than "1e+05" and gives
            // way.
            text += f.size() <= s.size() ? f : s;
        }
    }
    // A text that does not fit leaves the buffer untouched. No terminating zero is written, so an
    // exact fit is enough.
    if (last - first < static_cast<std::ptrdiff_t>(text.size())) return {last, std::errc::value_too_large};
    std::memcpy(first, text.data(), text.size());
    return {first + text.size(), std::errc()};
}

}  // namespace web
