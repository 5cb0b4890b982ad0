// The command line of uego-sim: see args.h.
#include "sim/args.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <getopt.h>

#include "common/ambiguous_option.h"

namespace {

enum Option { kAfr, kVolts, kSeed, kEvery, kSilence, kRate, kFile, kLoop, kDuration, kLink, kOptionCount };

constexpr unsigned Bit(ScenarioKind k) { return 1u << static_cast<unsigned>(k); }
constexpr unsigned kSteadyLike =
    Bit(ScenarioKind::kSteady) | Bit(ScenarioKind::kDropout) | Bit(ScenarioKind::kNoise) | Bit(ScenarioKind::kQuote);
constexpr unsigned kSeeded = Bit(ScenarioKind::kDrive) | Bit(ScenarioKind::kNoise) | Bit(ScenarioKind::kQuote);
constexpr unsigned kAll = ~0u;

struct OptionSpec {
    const char* name;
    bool takes_value;
    unsigned scenarios;  // the scenarios that use it
};

const OptionSpec kOptions[kOptionCount] = {
    {"--afr", true, kSteadyLike},
    {"--volts", true, kSteadyLike},
    {"--seed", true, kSeeded},
    {"--every", true, Bit(ScenarioKind::kDropout)},
    {"--silence", true, Bit(ScenarioKind::kDropout)},
    {"--rate", true, Bit(ScenarioKind::kNoise) | Bit(ScenarioKind::kQuote)},
    {"--file", true, Bit(ScenarioKind::kReplay)},
    {"--loop", false, Bit(ScenarioKind::kReplay)},
    {"--duration", true, kAll},
    {"--link", true, kAll},
};

constexpr double kMaxSeconds = 1e9;  // about 30 years: any real run, and still exact in ns

// A finite real in [lo, hi] (or (lo, hi] when lo_open), written whole, nothing after it.
bool ParseReal(const std::string& name, const std::string& text, double lo, double hi, bool lo_open, double& out,
               std::string& error) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const double v = text.empty() || std::isspace(static_cast<unsigned char>(text[0])) ? NAN : std::strtod(begin, &end);
    if (std::isnan(v) || end == begin || *end != '\0' || !std::isfinite(v)) {
        error = name + ": '" + text + "' is not a number";
        return false;
    }
    if (v > hi || v < lo || (lo_open && v == lo)) {
        char range[128];
        std::snprintf(range, sizeof range, lo_open ? "more than %g, at most %g" : "%g to %g", lo, hi);
        error = name + ": " + text + " is out of range (" + range + ")";
        return false;
    }
    out = v;
    return true;
}

bool ParseSeed(const std::string& text, uint64_t& out, std::string& error) {
    bool digits = !text.empty();
    for (char c : text) digits = digits && std::isdigit(static_cast<unsigned char>(c));
    errno = 0;
    const unsigned long long v = digits ? std::strtoull(text.c_str(), nullptr, 10) : 0;
    if (!digits || errno == ERANGE) {
        error = "--seed: '" + text + "' is not a whole number from 0 to 18446744073709551615";
        return false;
    }
    out = v;
    return true;
}

bool TakeValue(Option o, const std::string& value, SimOptions& opt, std::string& error) {
    const std::string name = kOptions[o].name;
    ScenarioSettings& s = opt.scenario;
    switch (o) {
        case kAfr: return ParseReal(name, value, 0.0, 25.5, false, s.afr, error);
        case kVolts: return ParseReal(name, value, 0.0, 16.0, false, s.volts, error);
        case kSeed: return ParseSeed(value, s.seed, error);
        case kEvery: return ParseReal(name, value, 0.0, kMaxSeconds, true, s.every_s, error);
        case kSilence: return ParseReal(name, value, 0.0, kMaxSeconds, true, s.silence_s, error);
        case kRate: return ParseReal(name, value, 0.0, 1.0, false, s.rate, error);
        case kDuration:
            opt.has_duration = true;
            return ParseReal(name, value, 0.0, kMaxSeconds, true, opt.duration_s, error);
        case kFile:
        case kLink:
            if (value.empty()) {
                error = name + " needs a path";
                return false;
            }
            (o == kFile ? opt.replay_file : opt.link) = value;
            return true;
        case kLoop:
        case kOptionCount: break;
    }
    return true;
}

// The option table as getopt_long takes it; an option's code is kLongBase plus its Option.
constexpr int kLongBase = 256;
constexpr int kExec = kLongBase + kOptionCount;

struct LongOptions {
    option list[kOptionCount + 4];
};

LongOptions MakeLongOptions() {
    LongOptions l{};
    for (int o = 0; o < kOptionCount; ++o) {
        l.list[o] = {kOptions[o].name + 2, kOptions[o].takes_value ? required_argument : no_argument, nullptr,
                     kLongBase + o};
    }
    l.list[kOptionCount] = {"exec", no_argument, nullptr, kExec};
    l.list[kOptionCount + 1] = {"help", no_argument, nullptr, 'h'};
    l.list[kOptionCount + 2] = {"version", no_argument, nullptr, 'V'};
    return l;  // ends with the zeroed entry
}

// The name of what getopt_long returned as code, for messages: a known option by its full
// name, however shortened; an unknown one as written, without its value.
std::string OptionName(int code, const char* word) {
    if (code >= kLongBase && code < kExec) return kOptions[code - kLongBase].name;
    if (code == kExec) return "--exec";
    if (code == 'h') return "--help";
    if (code == 'V') return "--version";
    const std::string w = word;
    return w.substr(0, w.rfind("--", 0) == 0 ? w.find('=') : std::string::npos);
}

bool TakeScenario(const char* word, bool& have_scenario, SimOptions& opt, std::string& error) {
    if (have_scenario) {
        error = std::string("unexpected argument '") + word + "' (one scenario only; options start with -)";
        return false;
    }
    if (!ScenarioByName(word, opt.scenario.kind)) {
        error = std::string("unknown scenario '") + word + "' (steady, drive, dropout, noise, quote or replay)";
        return false;
    }
    have_scenario = true;
    return true;
}

}  // namespace

ArgsOutcome ParseArgs(const std::vector<std::string>& args, SimOptions& opt, std::string& error) {
    opt = SimOptions{};
    bool given[kOptionCount] = {};
    bool have_scenario = false;

    std::vector<std::string> words{"uego-sim"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());
    const LongOptions long_options = MakeLongOptions();

    // '-': every word in its place, a scenario anywhere among the options, and nothing after
    // --exec looked at, whatever POSIXLY_CORRECT says. ':': a missing value told apart.
    optind = 0;
    opterr = 0;
    bool exec = false;
    while (!exec) {
        // Every short option ends the parse, so each call starts on a fresh word.
        const int at = optind == 0 ? 1 : optind;
        const int c = getopt_long(argc, argv.data(), "-:hV", long_options.list, nullptr);
        if (c == -1) break;
        const char* word = argv[at];
        switch (c) {
            case 'h': return ArgsOutcome::kHelp;
            case 'V': return ArgsOutcome::kVersion;
            case kExec: exec = true; continue;
            case 1: break;  // a scenario, below
            case ':': error = OptionName(optopt, word) + " needs a value"; return ArgsOutcome::kBad;
            case '?':
                error = AmbiguousOption(long_options.list, word);
                if (!error.empty()) return ArgsOutcome::kBad;
                // getopt_long names a long option it knows yet refuses only when given a value.
                error = word[1] == '-' && optopt != 0 ? OptionName(optopt, word) + " takes no value"
                                                      : "unknown option '" + OptionName(0, word) + "'";
                return ArgsOutcome::kBad;
            default: {
                const Option o = static_cast<Option>(c - kLongBase);
                given[o] = true;
                if (!kOptions[o].takes_value) {
                    opt.scenario.loop = true;  // --loop is the one flag
                    continue;
                }
                // A value of its own word that looks like an option is one forgotten.
                if (optind == at + 2 && std::strncmp(optarg, "--", 2) == 0) {
                    error = std::string(kOptions[o].name) + " needs a value";
                    return ArgsOutcome::kBad;
                }
                if (!TakeValue(o, optarg, opt, error)) return ArgsOutcome::kBad;
                continue;
            }
        }
        if (!TakeScenario(optarg, have_scenario, opt, error)) return ArgsOutcome::kBad;
    }
    if (exec) {
        opt.exec.assign(words.begin() + optind, words.end());
        if (opt.exec.empty() || opt.exec[0].empty()) {
            error = "--exec needs a command";
            return ArgsOutcome::kBad;
        }
    } else {
        // The words after "--" are no options: the scenario, or one too many.
        for (int i = optind; i < argc; ++i) {
            if (!TakeScenario(argv[i], have_scenario, opt, error)) return ArgsOutcome::kBad;
        }
    }

    const ScenarioKind kind = opt.scenario.kind;
    for (int o = 0; o < kOptionCount; ++o) {
        if (given[o] && !(kOptions[o].scenarios & Bit(kind))) {
            error = std::string(kOptions[o].name) + " does not apply to the " + ScenarioName(kind) + " scenario";
            return ArgsOutcome::kBad;
        }
    }
    if (kind == ScenarioKind::kReplay && opt.replay_file.empty()) {
        error = "the replay scenario needs --file PATH";
        return ArgsOutcome::kBad;
    }
    if (kind == ScenarioKind::kQuote && !given[kRate]) opt.scenario.rate = kDefaultQuoteRate;
    return ArgsOutcome::kRun;
}

const char* UsageText() {
    return R"(Usage: uego-sim [SCENARIO] [OPTIONS] [--exec COMMAND [ARGS...]]

Plays the sensor controller of uego-display on a pseudo-terminal: 4-byte frames at the
pace of a real 9600-baud line, one byte every 1.04 ms. Prints the terminal's device
path on standard output (one line), then feeds it until killed, until --duration has
passed, or until the --exec command ends. Bytes that nobody reads are dropped, as on
a real line; a display may close and open the device again at any time.

Scenarios (default: steady):
  steady    one steady reading (--afr, --volts)
  drive     sensor warm-up (8 s of warm-up frames), then a repeating drive: idle
            near 14.7, rich under load near 12.5, cruise near 15, lean on overrun
            beyond 17; supply 13.5 to 14.4 V (--seed)
  dropout   the steady reading, silent for --silence seconds after every --every
            seconds of frames
  noise     the steady reading with a fraction --rate of its bytes corrupted (--seed)
  quote     the steady reading, with a fraction --rate of its frames carrying the
            air-fuel byte 0x22 and a correct checksum, which the display refuses (--seed)
  replay    the bytes of --file, once (then the line stays silent) or, with --loop,
            over and over. A capture made by uego-log record plays with its recorded
            timing, silences included; any other file is raw bytes, sent as they are
            at the line's pace

Options:
  --afr RATIO        air-fuel ratio, 0 to 25.5 (default 14.7; 25.4 is the warm-up
                     code 0xFE, 3.4 the refused byte 0x22)
  --volts VOLTS      supply voltage, 0 to 16 (default 13.8)
  --seed N           seed of the drive, the noise and the quote frames (default 1);
                     the same seed always gives the same bytes
  --every S          dropout: seconds of frames before each silence (default 10)
  --silence S        dropout: seconds of each silence (default 3)
  --rate R           noise: fraction of bytes corrupted (default 0.01);
                     quote: fraction of frames with air-fuel byte 0x22 (default 0.5)
  --file PATH        replay: the capture or the file of raw bytes to send
  --loop             replay: start the file again at its end (a capture one byte
                     time after its last bytes)
  --duration S       end after S seconds (default: run until ended)
  --link PATH        also make PATH a symbolic link to the device, replacing a
                     symbolic link already there (never a file or a directory);
                     removed at the end
  --exec COMMAND [ARGS...]
                     must come last: run COMMAND with ARGS (directly, not through
                     a shell) with UEGO_COM1 set to the device; feed it while it
                     runs and end when it ends, with its exit code (128+N when
                     signal N killed it, 127 when it cannot be run)
  -h, --help         this text
  -V, --version      the version
Options take their value as the next argument or after '=' (--afr=12.5).

Signals: SIGINT, SIGTERM and SIGHUP end uego-sim cleanly. With --exec they are
passed on to the command, and the feeding goes on until it ends; a second signal,
or 5 s without the command ending, kills it (SIGKILL). When --duration has passed,
the command is sent SIGTERM the same way.

Exit codes: 0 when ended by --duration or a signal; the command's with --exec;
1 when the pseudo-terminal or the link cannot be made; 2 for bad arguments (also
an unreadable replay file or capture, or a --link path that is not a symbolic
link). A capture whose end was cut short plays up to where it is whole, with one
warning line.

Examples:
  uego-sim steady --afr 12.5 --volts 14.1
  uego-sim drive --seed 7 --link /tmp/uego-com1
  uego-sim dropout --every 10 --silence 3 --exec build/uego-display
  uego-sim noise --rate 0.02 --duration 60
  uego-sim quote --rate 0.25 --exec build/uego-display
  uego-sim replay --file capture.bin --loop
  uego-sim replay --file drive.ucap --exec build/uego-display
)";
}
