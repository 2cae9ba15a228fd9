/*
 * Turns settings files into command-line arguments and options back into settings files. On the
 * way in, the text is read whole, split into named values that are each tried on their option, and
 * put as `--name=value` in front of the real arguments, so that one parser handles both. On the
 * way out, the same option table gives the lines, quoted where the reader would otherwise change a
 * value. Reader and writer must therefore agree on blanks, quotes and escapes.
 */
#include "host/base/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <span>
#include <sstream>

#include "common/output_writer.h"
#include "host/base/exit_status.h"
#include "host/base/user_folders.h"

namespace host {

namespace {
// The carriage return counts as a blank so that lines ending in CR LF read the same as those
// ending in LF alone.
constexpr const char* blanks = " \t\r";
constexpr size_t most_settings_bytes = 1 << 20;  // a settings file is a few lines: this is far more

// A value in double quotes, with \" \\ \n \r \t and \xHH: the whole
// value, its quotes and escapes taken away. False with what is wrong.
bool unquoted(const std::string& quoted, std::string& value, std::string& error) {
    // The size is checked first because a lone quote is both the first and the last character, and
    // would pass for a closed value.
    if (quoted.size() < 2 || quoted.back() != '"') {
        error = "a value that starts with \" needs its closing quote at the end of the line";
        return false;
    }
    value.clear();
    // Runs over what is between the outer quotes: both ends are left out.
    for (size_t i = 1; i + 1 < quoted.size(); ++i) {
        const char c = quoted[i];
        if (c == '"') {
            error = "a quote inside a quoted value is written \\\"";
            return false;
        }
        if (c != '\\') {
            value += c;
            continue;
        }
        // The character after the backslash must come before the closing quote. In the four
        // characters "a\" the backslash is at 2, and 2 + 2 reaches the size: the last quote would
        // be taken as escaped and nothing would close the value.
        if (i + 2 >= quoted.size()) {
            error = "a quoted value ends in the middle of an escape";
            return false;
        }
        const char e = quoted[++i];
        if (e == '"' || e == '\\') {
            value += e;
        } else if (e == 'n' || e == 'r' || e == 't') {
            value += e == 'n' ? '\n' : e == 'r' ? '\r' : '\t';
        } else if (e == 'x' && i + 3 < quoted.size() && std::isxdigit(static_cast<unsigned char>(quoted[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(quoted[i + 2]))) {
            // Both digits were checked above, so stoi cannot throw and the result is at most 255:
            // \x41 gives the byte 0x41. `i` is then left on the second digit, and the loop steps
            // past it.
            value += static_cast<char>(std::stoi(quoted.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            error = "a quoted value knows the escapes \\\" \\\\ \\n \\r \\t and \\xHH, not '\\" +
                    common::shown_text(std::string(1, e)) + "'";
            return false;
        }
    }
    return true;
}

// Whether a value must be quoted to read back the same: blanks at either end
// (which the reader takes away), a control character (a line's end among
// them) or a quote at its start (which the reader would take for quoting).
bool needs_quotes(const std::string& value) {
    // An empty value is written as nothing after the equals sign, which reads back as empty;
    // front() and back() below also need at least one character.
    if (value.empty()) return false;
    if (std::string_view(blanks).find(value.front()) != std::string_view::npos ||
        std::string_view(blanks).find(value.back()) != std::string_view::npos || value.front() == '"') {
        return true;
    }
    // A backslash alone asks for no quotes, since the reader looks for escapes only in a value
    // that starts with a quote.
    for (const char c : value) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    }
    return false;
}

// The inverse of unquoted(): each escape written here is one that it knows. Bytes from 0x80 up go
// out as they are, so UTF-8 text stays readable.
std::string quoted(const std::string& value) {
    std::string out = "\"";
    for (const char c : value) {
        // Where char is signed, a byte from 0x80 up is negative and would pass for a control
        // character in the test below.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n' || c == '\r' || c == '\t') {
            out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
        } else if (u < 0x20 || u == 0x7F) {
            // Room for the backslash, the x, two digits and the closing zero: the byte 0x1B
            // becomes \x1B.
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02X", u);
            out += code;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A text as comment lines of at most 79 characters, each starting with `mark`.
std::string comment_lines(const std::string& text, const std::string& mark) {
    constexpr size_t width = 79;
    std::string lines;
    std::istringstream paragraphs(text);
    for (std::string paragraph; std::getline(paragraphs, paragraph);) {
        std::istringstream words(paragraph);
        std::string line = mark;
        for (std::string word; words >> word;) {
            // The 1 is the space before the word: a line of 70 takes a word of 8 (79 in all),
            // while one of 9 starts a new line. The first test lets a line that holds only the
            // mark take any word, so a long one leaves no empty line before it.
            if (line.size() > mark.size() && line.size() + 1 + word.size() > width) {
                lines += line + "\n";
                line = mark;
            }
            line += (line.size() > mark.size() ? " " : "") + word;
        }
        // Also reached for an empty paragraph, which comes out as the mark alone and keeps the
        // paragraphs apart.
        lines += line + "\n";
    }
    return lines;
}

// The text of a settings file: a regular file, or a pipe read to its end
// (--config <(...)), at most most_settings_bytes; a folder or a device is
// refused. False with what is wrong.
bool read_settings_file(const std::filesystem::path& file, std::string& text, std::string& error) {
    const std::string name = common::shown_text(file.string(), 0);
    struct stat info {};
    // The kind is looked at before the open, as opening a device can already act on it or block.
    // stat follows symbolic links, so a link to a regular file passes.
    if (::stat(file.c_str(), &info) != 0) {
        error = "cannot read the settings file " + name + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        error = "the settings file " + name + " is a folder; name a file of settings lines";
        return false;
    }
    if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode)) {
        error = "the settings file " + name + " is a device, not a file; name a file of settings lines";
        return false;
    }
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read the settings file " + name + ": " + std::strerror(errno);
        return false;
    }
    text.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal that interrupts the read has taken no data: the read is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read the settings file " + name + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
        // Checked after each piece, since a pipe has no size to ask for beforehand; exactly 1 MiB
        // still passes, and memory use stays within one buffer of the limit.
        if (text.size() > most_settings_bytes) {
            error = "the settings file " + name + " is longer than 1 MiB; a settings file is a few lines";
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    return true;
}

// The text without the blanks at its ends; those inside stay. Text of blanks alone gives an empty
// string, which also keeps npos out of the length below.
std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Finds the option's row by its name without dashes; null both for an unknown name and for an
// option that a settings file may not set.
const OptionRow* settable(const std::string& name) {
    for (const OptionRow& row : option_table()) {
        if (row.in_settings && row.name == "--" + name) return &row;
    }
    return nullptr;
}

// An option's own message ("--sb-irq needs ...") speaks of the setting by its name in the file.
std::string as_setting(std::string message, const std::string& name) {
    if (message.starts_with("--" + name)) message.erase(0, 2);
    return message;
}

// The file's settings as arguments: a flag's yes or no is the flag or its --no- form.
std::vector<std::string> as_arguments(const std::vector<Setting>& settings, const std::set<std::string>& overridden) {
    std::vector<std::string> arguments;
    for (const Setting& s : settings) {
        if (overridden.count(s.name) != 0) continue;
        // Not checked for null: the settings must come from read_settings, which refuses each name
        // that settable() does not find.
        const OptionRow& row = *settable(s.name);
        arguments.push_back(row.name + "=" + s.value);
    }
    return arguments;
}

// The list options the command line gives: their values replace the file's.
std::set<std::string> lists_given(const std::vector<std::string>& arguments) {
    std::set<std::string> given;
    for (const OptionRow& row : option_table()) {
        if (!row.show_each) continue;
        for (const std::string& argument : arguments) {
            // Both spellings count, `--name value` and `--name=value`. The dashes are cut off so
            // that the names compare equal to those in Setting.
            if (argument == row.name || argument.starts_with(row.name + "=")) given.insert(row.name.substr(2));
        }
    }
    return given;
}
}  // namespace

std::filesystem::path default_settings_file() {
    const std::filesystem::path folder = user_folder(UserFolder::settings);
    // An empty folder is passed on as it is: joined with the name it would become a korvax.conf in
    // the current folder.
    return folder.empty() ? folder : folder / "korvax.conf";
}

// Stops at the first wrong line, so the caller gets either all the settings, in the file's order,
// or one message.
std::optional<std::vector<Setting>> read_settings(const std::string& text, const std::string& file_name,
                                                  std::string& error) {
    std::vector<Setting> settings;
    std::istringstream lines(text);
    std::string line;
    // The number goes up for blank and comment lines too, so that a message names the line as an
    // editor counts it.
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::string content = trimmed(line);
        if (content.empty() || content.front() == '#') continue;
        const auto fail = [&](const std::string& what) {
            error = common::shown_text(file_name, 0) + ":" + std::to_string(number) + ": " + what;
            return std::nullopt;
        };
        // Only the first equals sign splits: `a = b=c` sets a to b=c. A # after the value is part
        // of it, as comments take whole lines.
        const size_t equals = content.find('=');
        if (equals == std::string::npos) {
            return fail("needs the form name = value, not '" + common::shown_text(content) + "'");
        }
        Setting s{number, trimmed(content.substr(0, equals)), trimmed(content.substr(equals + 1))};
        const OptionRow* row = settable(s.name);
        if (row == nullptr) return fail("unknown setting '" + common::shown_text(s.name) + "'");
        // Unquoting comes after trimming, so blanks inside the quotes are kept.
        if (s.value.starts_with('"')) {
            std::string value, wrong;
            if (!unquoted(s.value, value, wrong)) return fail(wrong);
            s.value = std::move(value);
        }
        // The value is tried on options that are thrown away, so that a wrong one is reported
        // here, with its line; the options of the run are set later, from the merged arguments.
        HostOptions scratch;
        if (std::string wrong = row->set(scratch, s.value); !wrong.empty()) return fail(as_setting(wrong, s.name));
        settings.push_back(std::move(s));
    }
    return settings;
}

ParseResult parse_options_and_settings(const std::vector<std::string>& arguments,
                                       const std::filesystem::path& default_file) {
    // A first pass over the command line alone, needed to learn which settings file to read before
    // its settings can be merged.
    ParseResult command_line = parse_arguments_only(arguments);
    // Help, the version and the defaults' file read no settings, which a broken file would stand in the way of.
    const HostOptions& said = command_line.options;
    if (!command_line.error.empty() || said.help || said.version || said.write_config) return command_line;
    if (said.print_all && !said.print_config) {
        command_line.error = "--all goes with --print-config";
        return command_line;
    }
    const bool named = !command_line.options.config_file.empty();
    const std::filesystem::path file = named ? command_line.options.config_file : default_file;
    std::vector<Setting> settings;
    std::error_code exists_error;
    // A file named on the command line is read without asking whether it exists, so that a missing
    // one is an error; a missing default file just leaves `settings` empty.
    if (named || (!file.empty() && std::filesystem::exists(file, exists_error))) {
        std::string text, error;
        if (!read_settings_file(file, text, error)) {
            command_line.error = error;
            return command_line;
        }
        auto read = read_settings(text, file.string(), error);
        if (!read) {
            command_line.error = error;
            return command_line;
        }
        settings = std::move(*read);
    }
    // The file's values go first and the command line's after them, so that the latter override.
    // Order is not enough for options whose values add up: with `--keys` on the command line, the
    // file's keys lines are left out altogether.
    std::vector<std::string> merged = as_arguments(settings, lists_given(arguments));
    merged.insert(merged.end(), arguments.begin(), arguments.end());
    return parse_options(merged);
}

std::string settings_text(const HostOptions& options, SettingsLines lines) {
    std::string text;
    std::string group;
    for (const OptionRow& row : option_table()) {
        if (!row.in_settings) continue;
        const std::string name = row.name.substr(2);
        std::vector<std::string> values;
        // A list option gives one value per entry and so one line each. Any other gives at most
        // one, and an empty text, or a row without `show`, counts as having no value.
        if (row.show_each) {
            values = row.show_each(options);
        } else if (const std::string value = row.show ? row.show(options) : std::string(); !value.empty()) {
            values.push_back(value);
        }
        if (lines == SettingsLines::with_values && values.empty()) continue;
        if (lines == SettingsLines::described) {
            // The heading is written when the group changes from the previous row, so rows of one
            // group must stand together in the table to share one.
            if (row.group != group) text += (text.empty() ? "" : "\n") + comment_lines(row.group, "## ");
            group = row.group;
            text += "\n" + comment_lines(row.help, "# ");
        }
        for (const std::string& value : values)
            text += name + " = " + (needs_quotes(value) ? quoted(value) : value) + "\n";
        // Without a value the line is commented out and shows the form expected, so the file still
        // reads back without setting it.
        if (values.empty()) text += "# " + name + " = " + row.form + "\n";
    }
    return text;
}

int write_default_settings(const std::filesystem::path& file, const std::filesystem::path& default_file,
                           std::FILE* err) {
    const std::filesystem::path target = file.empty() ? default_file : file;
    if (target.empty()) {
        std::fprintf(err, "korvax: there is no home folder to keep settings in: name the file, --write-config FILE\n");
        return status_no_user_folder;
    }
    // A file or a folder is never written over; a device or a pipe is written through.
    std::error_code exists_error;
    // With the error code given, a target that does not exist is no exception but a type that
    // matches neither kind below.
    const std::filesystem::file_type there = std::filesystem::status(target, exists_error).type();
    if (there == std::filesystem::file_type::regular || there == std::filesystem::file_type::directory) {
        std::fprintf(err, "korvax: %s is there already: --write-config writes no settings file over another\n",
                     common::shown_text(target.string()).c_str());
        return status_no_user_folder;
    }
    // Only the default file's folder is made; the folder of a file the user named is left to them.
    if (file.empty()) {
        std::error_code made;
        std::filesystem::create_directories(target.parent_path(), made);
        if (made) {
            std::fprintf(err, "korvax: cannot make the folder %s: %s\n",
                         common::shown_text(target.parent_path().string()).c_str(), made.message().c_str());
            return status_no_user_folder;
        }
    }
    const std::string text =
        "# korvax's settings, as korvax --write-config writes them: the defaults. A line\n"
        "# name = value sets the long option of that name, which the command line\n"
        "# overrides; a line that starts with # says nothing (take the # away to set one).\n"
        "\n" +
        settings_text(HostOptions{}, SettingsLines::described);
    std::string error;
    if (!common::write_new_output_file(target, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                                       error)) {
        std::fprintf(err, "korvax: cannot write %s: %s\n", common::shown_text(target.string()).c_str(), error.c_str());
        // The file may have appeared after the check above; that gets the same status as one found
        // there at first, and other failures count as a failed output.
        return error.starts_with(common::output_already_there) ? status_no_user_folder : status_output_failed;
    }
    std::fprintf(err, "korvax: wrote the default settings into %s\n", common::shown_text(target.string()).c_str());
    return 0;
}

}  // namespace host
