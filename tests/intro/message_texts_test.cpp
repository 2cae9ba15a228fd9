/*
 * Pins down the wording and lengths of the intro's messages and title, and ties the credit
 * messages to the names held in the credits header. Both tests fetch messages by their number in
 * the show, counted from 1.
 */
#include "intro/message_texts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "driver/credits.h"

namespace {

// The number must be at least 1: 0 would turn into a huge index in the conversion to size_t.
std::string text(int number) { return korvax::message_texts[static_cast<size_t>(number - 1)]; }

std::vector<std::string> split(const std::string& line, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(line);
    // An empty part between two separators is kept, but getline yields none after a final
    // separator: "a//b" gives three parts, "a/b/" two.
    for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
    return parts;
}

TEST(MessageTexts, HaveTheirExactLengthsAndTheGivenWords) {
    constexpr size_t lengths[] = {35, 35, 38, 38, 39, 40, 40, 38, 38, 40, 41};
    // Needs a length for each message up to message_count. Blanks count too: message 1 is six
    // blanks and 29 further characters, 35 in all.
    for (int n = 1; n <= korvax::message_count; ++n) EXPECT_EQ(text(n).size(), lengths[n - 1]) << "message " << n;
    EXPECT_EQ(text(1), "      Hello, Welcome to the Korvax.");
    EXPECT_EQ(text(2), "      I hope this is a good intro. ");
    EXPECT_EQ(text(3), "   Oh, I'm sorry, did you want greets?");
    EXPECT_EQ(text(4), "      You want them? Here they are.   ");
    EXPECT_EQ(text(7), "Okay, there you go, and now a few Creds!");
    EXPECT_EQ(text(11), "Goodbye, happy peanuts, have a nice life!");
    EXPECT_STREQ(korvax::title_text, "V E L T R A N E  P R O D U C T I O N S");
    EXPECT_EQ(std::strlen(korvax::title_text), 38u);
}

TEST(MessageTexts, OursGreetSevenGroupsEachAndCreditTheEndTextsHandles) {
    for (int n : {5, 6}) {
        const std::vector<std::string> names = split(text(n), '/');
        EXPECT_EQ(names.size(), 7u) << "message " << n;
        for (const std::string& name : names) {
            EXPECT_FALSE(name.empty());
            EXPECT_EQ(name.find(' '), std::string::npos) << name;
        }
    }
    // The credits: one leading blank on both, one trailing on the second.
    EXPECT_EQ(text(8).front(), ' ');
    EXPECT_NE(text(8)[1], ' ');
    EXPECT_NE(text(8).back(), ' ');
    EXPECT_EQ(text(9).front(), ' ');
    EXPECT_EQ(text(9).back(), ' ');
    // With the check above, this proves that exactly one blank ends the text.
    EXPECT_NE(text(9)[text(9).size() - 2], ' ');
    // Searching for the shared constants makes a handle changed in only one of the two places fail
    // here.
    EXPECT_NE(text(8).find(korvax::credits::coder), std::string::npos);
    EXPECT_NE(text(8).find(korvax::credits::musician), std::string::npos);
    EXPECT_NE(text(9).find(korvax::credits::font_artist), std::string::npos);
    EXPECT_NE(text(9).find(korvax::credits::end_screen_artist), std::string::npos);
    // The joke's number is one of those kept for fiction.
    EXPECT_NE(text(10).find("555-01"), std::string::npos);
}

}  // namespace
