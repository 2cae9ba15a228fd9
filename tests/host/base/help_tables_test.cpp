/*
 * Holds the README and the man page against the tables the program itself uses for its exit
 * statuses and its window keys. Each text is read whole, split into lines, narrowed to one
 * paragraph, table or section, and reduced to a set of numbers or key words. The same kind of set
 * is built from the host's tables and compared with it. Order and repetition therefore do not
 * matter, but the headings searched for must match the texts exactly.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/base/exit_status.h"
#include "host/base/host_keys.h"

namespace {

// A file that cannot be opened gives an empty text, which then fails the tests as a missing
// paragraph, table or section would.
std::string slurp(const char* path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Blank lines are kept as empty strings; the README's exit status paragraph is ended by one.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The words of a key's name cell, "Ctrl+-, Ctrl+= (or Ctrl++)": each a key as the host's table names it.
std::set<std::string> key_words(const std::string& text) {
    std::set<std::string> words;
    std::string word;
    // The added space ends the last word, which would otherwise never be stored. The example above
    // gives Ctrl+-, Ctrl+= and Ctrl++, as a plus is no separator and "or" is dropped.
    for (const char c : text + " ") {
        if (c == ' ' || c == ',' || c == '(' || c == ')' || c == '"') {
            if (!word.empty() && word != "or") words.insert(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

std::set<std::string> chord_names() {
    std::set<std::string> names;
    for (const host::HostKeyRow& row : host::host_keys()) {
        for (const host::KeyChord& chord : row.chords) names.insert(chord.name());
    }
    return names;
}

std::set<int> statuses() {
    std::set<int> all;
    for (const host::ExitStatusMeaning& m : host::exit_statuses()) all.insert(m.statuses.begin(), m.statuses.end());
    return all;
}

std::set<int> numbers_in(const std::string& text) {
    std::set<int> numbers;
    // Whole words of digits only: "2, 3" gives 2 and 3, while the digits in "v2" are passed over.
    // A range such as "3-5" gives its two ends, not the 4 between.
    const std::regex number("\\b[0-9]+\\b");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it) {
        numbers.insert(std::stoi(it->str()));
    }
    return numbers;
}

// The man page's tags (the line after each .TP) in a section, its escapes and macro names taken out.
std::vector<std::string> man_tags(const std::string& section) {
    const std::vector<std::string> lines = lines_of(slurp(KORVAX_MAN_PAGE_SOURCE));
    std::vector<std::string> tags;
    bool inside = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Every section heading turns the flag on or off, so the section ends at the next .SH. The
        // name must be passed as the source writes it, quotes included.
        if (lines[i].starts_with(".SH")) inside = lines[i] == ".SH " + section;
        if (!inside || lines[i] != ".TP" || i + 1 == lines.size()) continue;
        // Takes the backslash from an escaped hyphen, then the macro from the start: ".B Ctrl+\-"
        // becomes ".B Ctrl+-" and then "Ctrl+-".
        std::string tag = std::regex_replace(lines[i + 1], std::regex("\\\\-"), "-");
        tags.push_back(std::regex_replace(tag, std::regex("^\\.[A-Z]+ "), ""));
    }
    return tags;
}

// Each status --help names, the help's table's, and no other.
TEST(HelpTables, TheReadmeAndTheManPageSayEveryExitStatus) {
    for (const host::ExitStatusMeaning& m : host::exit_statuses()) {
        for (const int status : m.statuses) EXPECT_TRUE(numbers_in(m.help).count(status)) << m.help;
    }

    const std::vector<std::string> readme = lines_of(slurp(KORVAX_README));
    std::string paragraph;
    for (size_t i = 0; i < readme.size(); ++i) {
        if (!readme[i].starts_with("Exit status:")) continue;
        // Moves the outer loop's own index up to the blank line. The newline put after each line
        // keeps a number at its end from joining one at the start of the next.
        for (; i < readme.size() && !readme[i].empty(); ++i) paragraph += readme[i] + "\n";
        break;
    }
    ASSERT_FALSE(paragraph.empty()) << "no exit status paragraph in the README";
    EXPECT_EQ(numbers_in(paragraph), statuses()) << paragraph;

    std::set<int> in_man_page;
    for (const std::string& tag : man_tags("\"EXIT STATUS\"")) {
        const std::set<int> numbers = numbers_in(tag);
        in_man_page.insert(numbers.begin(), numbers.end());
    }
    EXPECT_EQ(in_man_page, statuses());
}

// Every chord of the host's keys is in the README's table of them and in the
// man page's WINDOW KEYS; the README names no key the host does not keep.
TEST(HelpTables, TheReadmeAndTheManPageSayEveryHostKey) {
    const std::vector<std::string> readme = lines_of(slurp(KORVAX_README));
    std::set<std::string> in_readme;
    for (size_t i = 0; i < readme.size(); ++i) {
        if (readme[i] != "| Key | What it does |") continue;
        // Skips the heading and the rule below it, then takes rows up to the first line that is
        // not one.
        for (i += 2; i < readme.size() && readme[i].starts_with("| "); ++i) {
            // The first cell without its borders: in "| F11 | Full screen |" the " | " is found at
            // 5, so 3 characters from 2 give "F11".
            const std::set<std::string> words = key_words(readme[i].substr(2, readme[i].find(" | ") - 2));
            in_readme.insert(words.begin(), words.end());
        }
        break;
    }
    ASSERT_FALSE(in_readme.empty()) << "no table of keys in the README";
    EXPECT_EQ(in_readme, chord_names());

    std::set<std::string> in_man_page;
    for (const std::string& tag : man_tags("\"WINDOW KEYS\"")) {
        const std::set<std::string> words = key_words(tag);
        in_man_page.insert(words.begin(), words.end());
    }
    // Checked one way only: other words in the man page's tags do not fail the test, unlike in the
    // README's table.
    for (const std::string& chord : chord_names()) EXPECT_TRUE(in_man_page.count(chord)) << chord;
}

}  // namespace
