/*
 * Keeps one table from which settings at start, console commands and the console's help text are
 * all driven. A row's parser turns the argument text into an OptionValue; one function then stores
 * that value in a CommandLine, another applies it to a running simulator and returns the text to
 * print. A row leaves out the function for a place where it has no use. The parser must yield the
 * very alternative that the row's functions take out with std::get, or they throw.
 */
#include "option_table.h"

#include "number_text.h"
#include "replies.h"

#include <algorithm>
#include <sstream>

namespace tarvik::sim {

namespace {

// Help texts start after this many characters; a head of up to 24 is padded to it, so at least two
// blanks separate the two.
constexpr std::size_t kHelpColumn = 26;

using Parser = std::function<std::optional<OptionValue>(std::string_view)>;

// The limits are captured by value, as the returned parser outlives this call. They also carry the
// rows' later casts: a value that passed 0 to 65535 fits 16 bits whole.
Parser integerIn(std::int64_t min, std::int64_t max)
{
    return [min, max](std::string_view text) -> std::optional<OptionValue> {
        if (const auto number = parseInteger(text, min, max))
            return *number;
        return std::nullopt;
    };
}

// Wraps the parsed number as the double alternative; parseReal has already refused infinities and
// NaN, so the rows using this pass on finite values only.
std::optional<OptionValue> real(std::string_view text)
{
    if (const auto number = parseReal(text))
        return *number;
    return std::nullopt;
}

std::optional<OptionValue> mode(std::string_view text)
{
    if (const auto value = parseMode(text))
        return *value;
    return std::nullopt;
}

std::optional<OptionValue> fault(std::string_view text)
{
    if (const auto value = parseFault(text))
        return *value;
    return std::nullopt;
}

// An empty path counts as a missing argument. The text is copied into a string, because the view
// may not outlive the call.
std::optional<OptionValue> path(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    return std::string(text);
}

// Splits at blanks only, a run of them counting as one: " 500  corner 2" gives "500", "corner" and
// "2". The words are views into the text, so they must not be kept longer than it.
std::vector<std::string_view> wordsOf(std::string_view text)
{
    std::vector<std::string_view> words;
    while (!text.empty()) {
        const std::size_t start = text.find_first_not_of(' ');
        if (start == std::string_view::npos)
            break;
        text.remove_prefix(start);
        // The last word has no blank after it; find then returns npos, which min cuts down to the
        // remaining length.
        const std::size_t end = std::min(text.find(' '), text.size());
        words.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return words;
}

// "GRAMS" or "GRAMS corner N".
std::optional<OptionValue> placedLoad(std::string_view text)
{
    const std::vector<std::string_view> w = wordsOf(text);
    // Exactly one or three words pass, which also keeps w[0] and w[2] within the vector. "500
    // corner" is refused instead of quietly meaning the centre.
    if (w.size() != 1 && !(w.size() == 3 && w[1] == "corner"))
        return std::nullopt;
    const auto grams = parseReal(w[0]);
    // Without a corner the load goes to 0, the centre. "500 corner 2" becomes 500 g on corner 2,
    // while "500 corner 5" is refused because the highest corner is 4.
    const auto corner = w.size() == 3 ? parseInteger(w[2], 0, kCorners) : std::optional<std::int64_t>(0);
    if (!grams || !corner)
        return std::nullopt;
    return PlacedLoad{*grams, static_cast<int>(*corner)};
}

// "N PERCENT": a corner of 1 to 4 that reads more than -100 % more.
std::optional<OptionValue> cornerError(std::string_view text)
{
    const std::vector<std::string_view> w = wordsOf(text);
    if (w.size() != 2)
        return std::nullopt;
    // Corner 0 is refused, since the centre's entry has to stay 0. The start function uses this
    // number directly as an array index, so this range is what keeps it inside the five entries.
    const auto corner = parseInteger(w[0], 1, kCorners);
    const auto percent = parseReal(w[1]);
    // The same limit as in LoadCell::setCornerError. The start function writes the percentage
    // straight into the settings without going through that check, so it has to be made here.
    if (!corner || !percent || *percent <= -100)
        return std::nullopt;
    return CornerError{static_cast<int>(*corner), *percent};
}

// "PERCENT SECONDS", the time constant not negative.
std::optional<OptionValue> creep(std::string_view text)
{
    const std::vector<std::string_view> w = wordsOf(text);
    if (w.size() != 2)
        return std::nullopt;
    const auto percent = parseReal(w[0]);
    const auto seconds = parseReal(w[1]);
    // Zero seconds is allowed and means no creep; a negative time constant would make the
    // exponential grow instead of fade.
    if (!percent || !seconds || *seconds < 0)
        return std::nullopt;
    return CreepSetting{*percent, *seconds};
}

// Throws std::bad_variant_access if the value holds another alternative, so use it only in rows
// whose parser comes from integerIn.
std::int64_t integer(const OptionValue &value)
{
    return std::get<std::int64_t>(value);
}

// The cast would drop the upper bits of a larger number, so a row using this needs the 16-bit
// parser.
std::uint16_t word(const OptionValue &value)
{
    return static_cast<std::uint16_t>(integer(value));
}

// A stream writes at most six significant digits and no trailing zeros: 12.5 stays "12.5" where
// std::to_string gives "12.500000", and 1234567 becomes "1.23457e+06". The result is for display,
// not for reading back exactly.
std::string formatNumber(double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// The centre is not mentioned: corner 0 gives "load 500 g", corner 2 gives "load 500 g on corner
// 2".
std::string placedText(const PlacedLoad &load)
{
    return "load " + formatNumber(load.grams) + " g" +
           (load.corner ? " on corner " + std::to_string(load.corner) : std::string());
}

// "hysteresis off" for 0, else "hysteresis 3 g".
std::string settingText(const std::string &name, double value, const std::string &unit)
{
    return value == 0 ? name + " off" : name + " " + formatNumber(value) + " " + unit;
}

std::string cornerErrorText(const CornerError &error)
{
    std::ostringstream out;
    // showpos comes after the corner number, so only the percentage gets a sign, as in "corner 2
    // reads +0.5 %".
    out << "corner " << error.corner << " reads " << std::showpos << error.percent << " %";
    return out.str();
}

std::string creepText(const CreepSetting &creep)
{
    // Either zero switches creep off, the same condition under which LoadCell::setLoad adds none.
    if (creep.percent == 0 || creep.seconds == 0)
        return "creep off";
    return "creep " + formatNumber(creep.percent) + " % of each change over " + formatNumber(creep.seconds) +
           " s";
}

// The order of the rows is the order of the help text. The functions capture nothing and work on
// the CommandLine or simulator handed to them, so the table can be shared. Empty braces in place
// of a function mean the row has none: "link" has no function for a running simulator and "status"
// none for the start.
std::vector<Option> makeTable()
{
    using V = const OptionValue &;
    const Parser word16 = integerIn(0, 65535);
    return {
        {"link",
         {},
         "PATH",
         "also make PATH a symbolic link to the device (kept up to date after a\n"
         "hang-up and restart; an existing file that is not a link is refused)",
         path,
         [](CommandLine &l, V v) { l.options.linkPath = std::get<std::string>(v); },
         {}},
        {"baud",
         {},
         "N",
         "send replies at the pace of an N baud line (10 bits a byte); 0 = at once",
         integerIn(0, 4'000'000),
         [](CommandLine &l, V v) { l.options.baud = static_cast<int>(integer(v)); },
         [](PtySimulator &s, V v) {
             // state() locks the shared state for this one statement; the answer is then built
             // from the parsed value, without the lock.
             s.state()->baud = static_cast<int>(integer(v));
             return integer(v) > 0 ? "baud " + std::to_string(integer(v)) : std::string("baud: no pacing");
         }},
        {"load",
         {},
         "GRAMS [corner N]",
         "put this load on the platform (default 0 = empty), on corner N:\n"
         "1 to 4 the platform's quarters, 0 the centre (default)",
         placedLoad,
         [](CommandLine &l, V v) {
             l.options.controller.load = std::get<PlacedLoad>(v).grams;
             l.options.controller.corner = std::get<PlacedLoad>(v).corner;
         },
         [](PtySimulator &s, V v) {
             const PlacedLoad load = std::get<PlacedLoad>(v);
             // Load and corner go over in one call under one lock, so the serving thread cannot
             // see the new load on the old corner.
             s.state()->controller.setLoad(load.grams, load.corner);
             return placedText(load);
         },
         false,
         3},
        {"nonlinearity",
         {},
         "K",
         "the cell sees load + K x (load / 1000 g)^2 grams (default 0, linear)",
         real,
         [](CommandLine &l, V v) { l.options.controller.errors.nonlinearity = std::get<double>(v); },
         [](PtySimulator &s, V v) {
             s.state()->controller.setNonlinearity(std::get<double>(v));
             return settingText("nonlinearity", std::get<double>(v), "g at 1 kg");
         }},
        {"eccentricity",
         {},
         "N PERCENT",
         "a load on corner N (1 to 4) reads PERCENT % more (default 0);\n"
         "at start, give it once for each corner",
         cornerError,
         [](CommandLine &l, V v) {
             const CornerError error = std::get<CornerError>(v);
             // Only this corner's entry is written, so repeating the option builds up the errors
             // of several corners, and a repeated corner keeps its last value.
             l.options.controller.errors.cornerPercent[static_cast<std::size_t>(error.corner)] =
                 error.percent;
         },
         [](PtySimulator &s, V v) {
             const CornerError error = std::get<CornerError>(v);
             s.state()->controller.setCornerError(error.corner, error.percent);
             return cornerErrorText(error);
         },
         false,
         2,
         true},
        {"hysteresis",
         {},
         "GRAMS",
         "coming down from the highest load since the platform was empty, read\n"
         "up to GRAMS more, most at half that load (default 0)",
         real,
         [](CommandLine &l, V v) { l.options.controller.errors.hysteresis = std::get<double>(v); },
         [](PtySimulator &s, V v) {
             s.state()->controller.setHysteresis(std::get<double>(v));
             return settingText("hysteresis", std::get<double>(v), "g");
         }},
        {"creep",
         {},
         "PERCENT SECONDS",
         "after a load change the reading goes on moving by PERCENT % of the\n"
         "change, exponentially with this time constant (default 0 0, none)",
         creep,
         [](CommandLine &l, V v) {
             l.options.controller.errors.creepPercent = std::get<CreepSetting>(v).percent;
             l.options.controller.errors.creepSeconds = std::get<CreepSetting>(v).seconds;
         },
         [](PtySimulator &s, V v) {
             const CreepSetting creep = std::get<CreepSetting>(v);
             // Percent and seconds are set together, so no reading is taken with one new and one
             // old value.
             s.state()->controller.setCreep(creep.percent, creep.seconds);
             return creepText(creep);
         },
         false,
         2},
        {"noise",
         {},
         "COUNTS",
         "uniform noise of +/-COUNTS ADC counts on each reading (default 0)",
         word16,
         [](CommandLine &l, V v) { l.options.controller.noise = static_cast<int>(integer(v)); },
         [](PtySimulator &s, V v) {
             s.state()->controller.setNoise(static_cast<int>(integer(v)));
             return "noise +/-" + std::to_string(integer(v)) + " counts";
         }},
        {"counts-per-gram",
         {},
         "F",
         "load-cell sensitivity in ADC counts per gram (default 5)",
         real,
         [](CommandLine &l, V v) { l.options.controller.countsPerGram = std::get<double>(v); },
         {}},
        {"mode",
         {},
         "weight|adc",
         "answer polls with the weight line or the ADC frame, as \"G1\"/\"G2\" do\n"
         "(default adc)",
         mode,
         [](CommandLine &l, V v) { l.options.controller.mode = std::get<Mode>(v); },
         [](PtySimulator &s, V v) {
             s.state()->controller.setMode(std::get<Mode>(v));
             return "mode " + std::string(modeName(std::get<Mode>(v)));
         }},
        {"fault",
         {},
         "FAULT",
         "none (default), silent, garbage, garbage=N (bursts up to N bytes),\n"
         "split=POS,POS,... (each reply cut at these byte positions, 50 ms apart)",
         fault,
         [](CommandLine &l, V v) { l.options.fault = std::get<Fault>(v); },
         [](PtySimulator &s, V v) {
             // Replaces the whole fault, so positions or a burst size from an earlier one do not
             // linger: "garbage" after "garbage=20" goes back to 8 bytes unless the parser sets
             // another size.
             s.state()->fault = std::get<Fault>(v);
             return "fault " + faultText(std::get<Fault>(v));
         }},
        {"divisions",
         {},
         "N",
         "stored number of divisions (default 3000)",
         word16,
         [](CommandLine &l, V v) { l.options.controller.stored.divisions = word(v); },
         {}},
        {"scale-division",
         {},
         "N",
         "stored scale division in grams (default 1)",
         word16,
         [](CommandLine &l, V v) { l.options.controller.stored.scaleDivision = word(v); },
         {}},
        {"zero",
         {},
         "N",
         "stored ADC zero (default 8000)",
         word16,
         [](CommandLine &l, V v) { l.options.controller.stored.adcZero = word(v); },
         {}},
        {"swing",
         {},
         "N",
         "stored swing in ADC counts (default 15000)",
         word16,
         [](CommandLine &l, V v) { l.options.controller.stored.swing = word(v); },
         {}},
        {"counter",
         {},
         "N",
         "the weighing counter (default 0, at most " + std::to_string(kMaxCounter) + ")",
         integerIn(0, kMaxCounter),
         [](CommandLine &l, V v) { l.options.controller.counter = static_cast<std::uint32_t>(integer(v)); },
         [](PtySimulator &s, V v) {
             s.state()->controller.setCounter(static_cast<std::uint32_t>(integer(v)));
             return "counter " + std::to_string(integer(v));
         }},
        {"random-start",
         {},
         "N",
         "start value of the noise and garbage generator (default 1)",
         integerIn(0, 0xFFFFFFFF),
         [](CommandLine &l, V v) {
             // The parser's upper limit is the largest 32-bit value, so the cast loses nothing.
             l.options.controller.randomStart = static_cast<std::uint32_t>(integer(v));
         },
         {}},
        {"partial-timeout",
         {},
         "MS",
         "drop a command left incomplete for MS milliseconds (default 1000, 0 = never)",
         integerIn(0, 3'600'000),
         [](CommandLine &l, V v) { l.options.partialTimeout = std::chrono::milliseconds(integer(v)); },
         {}},
        {"quiet", {}, {}, "no traffic log", {}, [](CommandLine &l, V) { l.quiet = true; }, {}},
        {"hangup",
         {},
         {},
         "close the device, as a pulled adapter (the link is removed)",
         {},
         {},
         [](PtySimulator &s, V) {
             // Hanging up when nothing is being served only earns a hint, so typing it twice does
             // no harm.
             if (!s.running())
                 return std::string("not serving; type restart");
             s.hangUp();
             return std::string("hung up; type restart to come back");
         }},
        {"restart",
         {},
         {},
         "serve again on a new device (printed; the link points to it)",
         {},
         {},
         [](PtySimulator &s, V) {
             // The path is asked for after the restart, because the new device may have another
             // name than the old one.
             s.restart();
             return s.devicePath();
         }},
        {"status",
         {},
         {},
         "device, mode, load, reading, stored parameters, line and traffic",
         {},
         {},
         [](PtySimulator &s, V) { return s.status(); }},
        {"help",
         "-h",
         {},
         "show this text",
         {},
         [](CommandLine &l, V) { l.help = true; },
         [](PtySimulator &, V) { return consoleHelp(); }},
        {"version",
         {},
         {},
         "print the version and stop",
         {},
         [](CommandLine &l, V) { l.version = true; },
         {}},
        {"quit",
         "exit",
         {},
         "stop serving and remove the link",
         {},
         {},
         [](PtySimulator &, V) { return std::string("bye"); },
         true},
    };
}

// "  --load GRAMS" and its text at the help column, further lines of the text under the first.
std::string helpLine(const std::string &head, std::string_view help)
{
    std::string out = head;
    // "  eccentricity N PERCENT" has 24 characters and gets 2 blanks, which just reaches the
    // column. A head of 25 or more still gets two, and its text starts further right.
    out += head.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - head.size(), ' ') : std::string("  ");
    for (const char c : help) {
        out += c;
        // Indents the next line of the text to the column; the row's help must therefore not end
        // in a newline, or a line of blanks would follow.
        if (c == '\n')
            out += std::string(kHelpColumn, ' ');
    }
    return out + '\n';
}

// The argument is added only where there is one, so a head such as "  status" ends without a stray
// blank.
std::string usageHead(const Option &option)
{
    std::string head = "  " + std::string(option.name);
    if (!option.argument.empty())
        head += " " + std::string(option.argument);
    return head;
}

} // namespace

const std::vector<Option> &optionTable()
{
    // Built on the first call and never changed afterwards, so references and the pointers from
    // findOption stay valid while the program runs. The language makes this first build happen
    // once even when threads race for it.
    static const std::vector<Option> table = makeTable();
    return table;
}

const Option *findOption(std::string_view name)
{
    for (const Option &option : optionTable()) {
        // Names must match exactly, including case. The test for an empty alias keeps an empty
        // name from matching the first row without one. An unknown name gives a null pointer,
        // which the caller has to check.
        if (option.name == name || (!option.alias.empty() && option.alias == name))
            return &option;
    }
    return nullptr;
}

std::string consoleHelp()
{
    std::string out = "Commands on standard input while it runs:\n";
    for (const Option &option : optionTable()) {
        // Rows without a function for the running simulator, such as "swing", are left out, so the
        // help lists just what the console can carry out.
        if (option.live)
            out += helpLine(usageHead(option), option.help);
    }
    return out +
           "End of input does not stop the simulator, so it can run in the background; Ctrl+C, SIGTERM and\n"
           "SIGHUP stop it as quit does.\n";
}

} // namespace tarvik::sim
