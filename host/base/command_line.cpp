#include <CLI/CLI.hpp>
#include <algorithm>
#include <sstream>

#include "common/output_writer.h"
#include "host/base/option_forms.h"
#include "host/base/option_rules.h"
#include "host/base/options.h"

namespace host {

namespace {

constexpr size_t help_width = 79;
constexpr size_t help_option_column = 23;

const OptionRow* find_option(const std::string& name) {
    for (const OptionRow& row : option_table()) {
        if (row.name == name || (!row.short_name.empty() && row.short_name == name)) return &row;
    }
    return nullptr;
}

// Parsing the command line.

struct BadValue {
    std::string message;
};

std::string off_name(const OptionRow& row) { return "--no-" + row.name.substr(2); }

// Puts the table into the parser; each value goes into `options` as it is read.
void declare_options(CLI::App& app, HostOptions& options) {
    app.set_help_flag();
    app.allow_extras();  // an unknown argument is said by name after the parse
    const HostOptions defaults;
    for (const OptionRow& row : option_table()) {
        const std::string names = row.short_name.empty() ? row.name : row.short_name + "," + row.name;
        CLI::Option* option = nullptr;
        if (row.is_flag()) {
            option = app.add_flag_callback(names, [&row, &options] { row.set(options, {}); });
            // --NAME=no, as a settings file can say it, to override the file.
            if (row.in_settings) {
                app.add_flag_callback(off_name(row), [&row, &options] { row.set(options, "no"); })
                    ->group("")
                    ->trigger_on_parse();
            }
        } else {
            option = app.add_option(names, [&row, &options](const CLI::results_t& values) {
                for (const std::string& value : values) {
                    if (std::string error = row.set(options, value); !error.empty()) throw BadValue{error};
                }
                if (values.empty()) row.set(options, {});  // a value left out
                return true;
            });
            option->type_name(row.form)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
            if (row.value_optional) {
                option->expected(0, 1);
            } else {
                option->expected(1);
            }
            if (row.help_gives_default && row.show) option->default_str(row.show(defaults));
        }
        // Values are taken in the order given, so that a later one overrides and the first bad one is said.
        option->description(row.help)->group(row.group)->trigger_on_parse();
    }
}

// A flag given yes or no is itself or its --no- form, and refused any other value.
std::string flag_said(const OptionRow& row, const std::string& value, std::vector<std::string>& separated) {
    const auto on = parse_yes_no(value);
    if (!row.in_settings) return row.name + " takes no value";
    if (!on) return row.name + " takes yes or no, not '" + common::shown_text(value) + "'";
    separated.push_back(*on ? row.name : off_name(row));
    return {};
}

// Whether the argument after arguments[i], an option, is its value: always
// for an option that takes one, unless it may be left out and is.
bool value_follows(const OptionRow& option, const std::vector<std::string>& arguments, size_t i) {
    return !option.form.empty() &&
           !(option.value_optional && (i + 1 == arguments.size() || arguments[i + 1].starts_with("-")));
}

// "--name=value" taken apart into "--name" and "value", so that an empty
// value is a value; a flag's value goes as flag_said has it, and so does the
// word after a flag that once took a value there. The argument after an
// option that takes a value is that value, whatever it looks like.
std::string separate_inline_values(const std::vector<std::string>& arguments, std::vector<std::string>& separated) {
    bool is_value = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const size_t equals = argument.find('=');
        const OptionRow* row = !is_value && argument.starts_with("--") && equals != std::string::npos
                                   ? find_option(argument.substr(0, equals))
                                   : nullptr;
        if (row == nullptr) {
            const OptionRow* named = is_value ? nullptr : find_option(argument);
            if (named != nullptr && named->yes_no_after && i + 1 < arguments.size() &&
                !arguments[i + 1].starts_with("-")) {
                if (std::string error = flag_said(*named, arguments[++i], separated); !error.empty()) return error;
                continue;
            }
            is_value = named != nullptr && value_follows(*named, arguments, i);
            separated.push_back(argument);
            continue;
        }
        if (row->is_flag()) {
            if (std::string error = flag_said(*row, argument.substr(equals + 1), separated); !error.empty()) {
                return error;
            }
            continue;
        }
        separated.push_back(row->name);
        separated.push_back(argument.substr(equals + 1));
    }
    return {};
}

std::string read_command_line(const std::vector<std::string>& arguments, HostOptions& options) {
    std::vector<std::string> separated;
    if (std::string error = separate_inline_values(arguments, separated); !error.empty()) return error;
    CLI::App app;
    declare_options(app, options);
    std::vector<std::string> reversed(separated.rbegin(), separated.rend());
    try {
        app.parse(reversed);
    } catch (const BadValue& bad) {
        return bad.message;
    } catch (const CLI::ArgumentMismatch& mismatch) {
        // Every option takes the argument after it, so only the last can go without.
        const OptionRow* row = find_option(separated.back());
        return row != nullptr ? row->name + " needs a value" : mismatch.what();
    } catch (const CLI::ParseError& error) {
        return error.what();
    }
    const std::vector<std::string> unknown = app.remaining();
    if (!unknown.empty()) return "unknown option '" + common::shown_text(unknown.front()) + "'";
    return {};
}

// --help.

// Lines of at most `width` characters, broken at spaces; a newline in the text starts a new line.
std::string wrap(const std::string& text, size_t width) {
    std::string wrapped;
    std::istringstream paragraphs(text);
    std::string paragraph;
    for (bool first = true; std::getline(paragraphs, paragraph); first = false) {
        if (!first) wrapped += '\n';
        std::istringstream words(paragraph);
        std::string word;
        size_t column = 0;
        while (words >> word) {
            if (column > 0 && column + 1 + word.size() > width) {
                wrapped += '\n';
                column = 0;
            } else if (column > 0) {
                wrapped += ' ';
                ++column;
            }
            wrapped += word;
            column += word.size();
        }
    }
    return wrapped;
}

class HelpLayout : public CLI::Formatter {
public:
    HelpLayout() { column_width(help_option_column); }

    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
        return "Usage: " + name + " [OPTION]...\n" + wrap(app->get_description(), help_width) + "\n\n" +
               make_groups(app, mode) + "\n" + wrap(app->get_footer(), help_width) + "\n";
    }

    std::string make_group(std::string group, bool, std::vector<const CLI::Option*> options) const override {
        std::string text = wrap(group + ":", help_width) + "\n";
        for (const CLI::Option* option : options) text += make_option(option, false);
        if (const std::string note = help_group_note(group); !note.empty()) text += wrap(note, help_width) + "\n";
        return text;
    }

    std::string make_option_name(const CLI::Option* option, bool) const override {
        std::string names = option->get_name(false, true);
        if (const size_t comma = names.find(','); comma != std::string::npos) names.insert(comma + 1, " ");
        return names;
    }

    std::string make_option_opts(const CLI::Option* option) const override {
        return option->get_type_name().empty() ? "" : " " + option->get_type_name();
    }

    std::string make_option_desc(const CLI::Option* option) const override {
        std::string text = option->get_description();
        if (!option->get_default_str().empty()) text += " (default " + option->get_default_str() + ")";
        return wrap(text, help_width - get_column_width());
    }
};

}  // namespace

std::vector<std::string> mode_notes(const HostOptions& options, const std::vector<std::string>& arguments) {
    std::vector<std::string> notes;
    std::vector<std::string> separated;
    if (!separate_inline_values(arguments, separated).empty()) return notes;
    const OptionRow::Mode run = options.headless ? OptionRow::Mode::headless : OptionRow::Mode::window;
    std::vector<const OptionRow*> said;
    for (size_t i = 0; i < separated.size(); ++i) {
        const std::string& argument = separated[i];
        const OptionRow* row = find_option(argument.starts_with("--no-") ? "--" + argument.substr(5) : argument);
        if (row == nullptr) continue;
        if (value_follows(*row, separated, i)) ++i;  // its value
        if (row->mode == OptionRow::Mode::any || row->mode == run ||
            std::find(said.begin(), said.end(), row) != said.end()) {
            continue;
        }
        said.push_back(row);
        notes.push_back(row->name + (run == OptionRow::Mode::window
                                         ? " does nothing in the window: it is for a run with --headless"
                                         : " does nothing with --headless: it is for the window"));
    }
    return notes;
}

ParseResult parse_arguments_only(const std::vector<std::string>& arguments) {
    ParseResult result;
    result.error = read_command_line(arguments, result.options);
    return result;
}

ParseResult parse_options(const std::vector<std::string>& arguments) {
    ParseResult result;
    result.error = read_command_line(arguments, result.options);
    if (result.error.empty()) result.error = check_option_rules(result.options);
    if (result.error.empty()) result.error = settle_setup_answers(result.options);
    return result;
}

std::string help_text() {
    HostOptions unused;
    CLI::App app(help_description(), "korvax");
    declare_options(app, unused);
    app.footer(help_footer());
    app.formatter(std::make_shared<HelpLayout>());
    return app.help();
}

}  // namespace host
