#include "host/base/settings_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "host/base/user_folders.h"

namespace host {

namespace {
constexpr const char* blanks = " \t\r";

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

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
            if (argument == row.name || argument.starts_with(row.name + "=")) given.insert(row.name.substr(2));
        }
    }
    return given;
}
}  // namespace

std::filesystem::path default_settings_file() {
    const std::filesystem::path folder = user_folder(UserFolder::settings);
    return folder.empty() ? folder : folder / "korvax.conf";
}

std::optional<std::vector<Setting>> read_settings(const std::string& text, const std::string& file_name,
                                                  std::string& error) {
    std::vector<Setting> settings;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::string content = trimmed(line);
        if (content.empty() || content.front() == '#') continue;
        const auto fail = [&](const std::string& what) {
            error = file_name + ":" + std::to_string(number) + ": " + what;
            return std::nullopt;
        };
        const size_t equals = content.find('=');
        if (equals == std::string::npos) return fail("needs the form name = value, not '" + content + "'");
        Setting s{number, trimmed(content.substr(0, equals)), trimmed(content.substr(equals + 1))};
        const OptionRow* row = settable(s.name);
        if (row == nullptr) return fail("unknown setting '" + s.name + "'");
        HostOptions scratch;
        if (std::string wrong = row->set(scratch, s.value); !wrong.empty()) return fail(as_setting(wrong, s.name));
        settings.push_back(std::move(s));
    }
    return settings;
}

ParseResult parse_options_and_settings(const std::vector<std::string>& arguments,
                                       const std::filesystem::path& default_file) {
    ParseResult command_line = parse_arguments_only(arguments);
    if (!command_line.error.empty() || command_line.options.help) return command_line;
    const bool named = !command_line.options.config_file.empty();
    const std::filesystem::path file = named ? command_line.options.config_file : default_file;
    std::vector<Setting> settings;
    std::error_code exists_error;
    if (named || (!file.empty() && std::filesystem::exists(file, exists_error))) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        if (in) text << in.rdbuf();
        if (!in || in.bad()) {
            command_line.error = "cannot read the settings file " + file.string() + ": " + std::strerror(errno);
            return command_line;
        }
        std::string error;
        auto read = read_settings(text.str(), file.string(), error);
        if (!read) {
            command_line.error = error;
            return command_line;
        }
        settings = std::move(*read);
    }
    std::vector<std::string> merged = as_arguments(settings, lists_given(arguments));
    merged.insert(merged.end(), arguments.begin(), arguments.end());
    return parse_options(merged);
}

std::string settings_text(const HostOptions& options) {
    std::string text;
    for (const OptionRow& row : option_table()) {
        if (!row.in_settings) continue;
        const std::string name = row.name.substr(2);
        if (row.show_each) {
            for (const std::string& entry : row.show_each(options)) text += name + " = " + entry + "\n";
        } else if (row.show) {
            if (const std::string value = row.show(options); !value.empty()) text += name + " = " + value + "\n";
        }
    }
    return text;
}

}  // namespace host
