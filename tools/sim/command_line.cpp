/*
 * Reads the program's arguments into a CommandLine and writes the help text, both from the same
 * option rows. The words of a long value are first joined into one argument, then a CLI11 app set
 * up by describe() checks each value and hands it to its row's atStart function. Those callbacks
 * hold references to the CommandLine and the rows, so both must outlive the parse. Parse errors
 * and leftover arguments alike reach the caller as std::invalid_argument.
 */
#include "command_line.h"

#include "number_text.h"
#include "option_table.h"

#include <CLI/CLI.hpp>

#include <stdexcept>

namespace tarvik::sim {

namespace {

constexpr std::size_t kHelpColumn = 26;

constexpr const char *kDescription =
    R"(Plays a Tarvik weighing-scale controller on a pseudo-terminal. Prints the device the tool should
open on the first line of standard output, logs every command received and reply sent on standard
error (hexadecimal, millisecond timestamps), and takes commands on standard input while it runs.
It answers "CS1?" (measurement), "RC" (counter) and "E" (stored parameters), obeys "G1"/"G2"
(weight/ADC mode) and "T1" (zero), and stores the "SP" and "QR" frames when their checksum is right.
)";

// Printed after the console commands; the leading line break keeps it apart from them. The default
// figures imply 5 counts per gram: 2000 g add 10000 counts to the empty 8000 and read 18000.
constexpr const char *kModel = R"(
Whole numbers may also be written in hexadecimal after "$", "x" or "0x", as in the tool's fields.
Model: ADC reading = stored zero + grams seen x counts per gram + noise, where the cell sees the
load itself unless nonlinearity, eccentricity, hysteresis or creep is set. Weight mode shows
round((reading - zero) x divisions / swing) x scale division - tare, where "T1" sets the tare.
The defaults are a calibrated 3000 g scale: empty 8000, 2000 g read 18000 and show 2000.)";

// "--load", or "-h,--help" for a row whose other spelling is a short option.
std::string names(const Option &option)
{
    const std::string name = "--" + std::string(option.name);
    return option.alias.starts_with("-") ? std::string(option.alias) + "," + name : name;
}

// A word that goes on a value of several words: anything but the next option ("-0.5" is a number).
bool continuesValue(const std::string &argument)
{
    return !argument.starts_with("-") || parseReal(argument);
}

// "--load 2000 corner 3" becomes "--load=2000 corner 3", one argument as CLI11 takes it, so the
// row's parser reads the whole value as the console gives it.
std::vector<std::string> joinValueWords(const std::vector<std::string> &arguments)
{
    std::vector<std::string> joined;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        const std::size_t equals = argument.find('=');
        // Without "=", equals is npos and npos - 2 is still a huge length, so substr takes the
        // rest of the word. In "--load=2000" equals is 6 and the four letters "load" are looked
        // up.
        const Option *option = argument.starts_with("--")
                                   ? findOption(std::string_view(argument).substr(2, equals - 2))
                                   : nullptr;
        // Unknown names, console-only rows, flags and one-word values pass unchanged, for CLI11 to
        // accept or refuse.
        if (!option || !option->atStart || option->words < 2) {
            joined.push_back(argument);
            continue;
        }
        std::string value = equals == std::string::npos ? std::string() : argument.substr(equals + 1);
        // Text after "=" counts as the first word, so a row of three words takes at most two more
        // after "--load=2000". The loop moves i past the words it takes, which keeps them from
        // being read again as arguments.
        std::size_t taken = equals == std::string::npos ? 0 : 1;
        for (; taken < option->words && i + 1 < arguments.size() && continuesValue(arguments[i + 1]); ++taken)
            value += (value.empty() ? "" : " ") + arguments[++i];
        // With no value word taken the argument stays bare, and CLI11 reports the missing value.
        joined.push_back(taken ? "--" + std::string(option->name) + "=" + value : argument);
    }
    return joined;
}

// The parser, one option per command-line row; each option's value lands in `line` as it is read.
void describe(CLI::App &app, CommandLine &line)
{
    app.description(kDescription);
    app.footer(consoleHelp() + kModel);
    app.set_help_flag(); // --help is a row of the table like the others
    app.allow_extras();  // told apart below, in the user's words
    app.get_formatter()->column_width(kHelpColumn);
    for (const Option &option : optionTable()) {
        if (!option.atStart)
            continue;
        // A row without a parser is a flag: atStart gets an empty value, and CLI11 is kept from
        // accepting an override such as "--name=false".
        if (!option.parse) {
            app.add_flag_callback(
                   names(option), [&line, &option] { option.atStart(line, {}); }, option.help)
                ->disable_flag_override();
            continue;
        }
        // CLI11 reads an empty string as valid and anything else as the error message. The check
        // runs before the callbacks below, which is why they can dereference the parse result
        // without testing it.
        const CLI::Validator valid(
            [&option](std::string &text) {
                return option.parse(text) ? std::string() : "invalid value '" + text + "'";
            },
            "");
        if (option.eachOccurrence) {
            // expected(1) makes each occurrence take one argument; a vector option would otherwise
            // swallow the words that follow. TakeAll then keeps the values of all occurrences,
            // applied in the order given.
            app.add_option_function<std::vector<std::string>>(
                   names(option),
                   [&line, &option](const std::vector<std::string> &texts) {
                       for (const std::string &text : texts)
                           option.atStart(line, *option.parse(text));
                   },
                   option.help)
                ->type_name(std::string(option.argument))
                ->expected(1)
                ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                ->check(valid);
            continue;
        }
        app.add_option_function<std::string>(
               names(option),
               [&line, &option](const std::string &text) { option.atStart(line, *option.parse(text)); },
               option.help)
            ->type_name(std::string(option.argument))
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
            ->check(valid);
    }
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string> &arguments)
{
    CommandLine line;
    CLI::App app("", "tarvik-sim");
    describe(app, line);
    const std::vector<std::string> joined = joinValueWords(arguments);
    std::vector<std::string> reversed(joined.rbegin(), joined.rend()); // as CLI11 takes them
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError &error) {
        throw std::invalid_argument(error.what());
    }
    // Only the first leftover is named: "--lod" gives "unknown option '--lod'", a stray "abc"
    // gives "unexpected argument 'abc'".
    if (const std::vector<std::string> extra = app.remaining(); !extra.empty()) {
        const std::string &first = extra.front();
        throw std::invalid_argument((first.starts_with("-") ? "unknown option '" : "unexpected argument '") +
                                    first + "'");
    }
    return line;
}

std::string helpText()
{
    // Only there for the callbacks to refer to; nothing is parsed here, so none of them runs.
    CommandLine unused;
    CLI::App app("", "tarvik-sim");
    describe(app, unused);
    return app.help();
}

} // namespace tarvik::sim
