// The parts of a systemd service unit that say how its program is run, read as systemd reads
// them, so that a test can start the unit's command line as systemd would where systemd is not
// PID 1. Only the forms the unit uses are understood; anything else is an error, never guessed.
//
//   ServiceUnit                  [Service]'s User, WorkingDirectory, Environment (in order),
//                                EnvironmentFile (its "-" kept apart), ExecStart's words,
//                                StateDirectory, RuntimeDirectory and their modes, UMask,
//                                Restart, RestartSec. The console, the sandbox, the
//                                notifications and the stop (TTY*, Protect*, Type, ExecStop,
//                                ...) are read past by name; any other
//                                key is an error, so that nothing that changes how the program
//                                runs goes unseen
//   ReadServiceUnit(text, run, unit)   parses; %t becomes run (the runtime directory's base),
//                                %% a %; "" or what could not be read
//   ReadEnvironmentFile(text, env)     NAME=value lines (quotes removed, # and ; comments)
//                                appended to env; "" or the line that is wrong
//   ExpandCommand(words, env, argv)    $NAME as a word of its own: its value split at white
//                                space (none when empty); ${NAME} within a word: its exact value;
//                                "" or what cannot be expanded
//   EnvValue(env, name)          the last value of name in NAME=value entries ("" when none)
#pragma once

#include <sys/types.h>

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

struct ServiceUnit {
    std::string user, working_directory, environment_file, state_directory, runtime_directory;
    std::string restart, restart_sec;
    mode_t state_mode = 0755, runtime_mode = 0755, umask = 022;  // systemd's defaults
    bool environment_file_optional = false;
    std::vector<std::string> environment;  // NAME=value
    std::vector<std::string> exec_start;   // words, quotes removed, %t and %% resolved
};

namespace unit_file_detail {

inline std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// Words as systemd splits a value: at white space, "..." and '...' kept whole with the quotes
// removed, \ escaping the next character within double quotes.
inline bool SplitWords(const std::string& s, std::vector<std::string>* words) {
    size_t i = 0;
    while (true) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        if (i == s.size()) return true;
        std::string word;
        while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) {
            const char q = s[i];
            if (q == '"' || q == '\'') {
                const size_t end = s.find(q, i + 1);
                if (end == std::string::npos) return false;
                word += s.substr(i + 1, end - i - 1);
                i = end + 1;
            } else {
                word += s[i++];
            }
        }
        words->push_back(word);
    }
}

inline bool PercentSequences(const std::string& in, const std::string& run, std::string* out) {
    out->clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            *out += in[i];
            continue;
        }
        if (i + 1 == in.size()) return false;
        const char c = in[++i];
        if (c == '%') *out += '%';
        else if (c == 't') *out += run;
        else return false;
    }
    return true;
}

}  // namespace unit_file_detail

inline std::string ReadServiceUnit(const std::string& text, const std::string& run, ServiceUnit* unit) {
    using namespace unit_file_detail;
    std::istringstream in(text);
    std::string line, section, joined;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\\') {
            joined += line.substr(0, line.size() - 1) + " ";
            continue;
        }
        line = Trim(joined + line);
        joined.clear();
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            section = line;
            continue;
        }
        if (section != "[Service]") continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) return "no = in: " + line;
        const std::string key = Trim(line.substr(0, eq));
        std::string value;
        if (!PercentSequences(Trim(line.substr(eq + 1)), run, &value))
            return "a % sequence this reader does not know: " + line;
        if (key == "User") unit->user = value;
        else if (key == "WorkingDirectory") unit->working_directory = value;
        else if (key == "StateDirectory") unit->state_directory = value;
        else if (key == "RuntimeDirectory") unit->runtime_directory = value;
        else if (key == "Restart") unit->restart = value;
        else if (key == "RestartSec") unit->restart_sec = value;
        else if (key == "StateDirectoryMode")
            unit->state_mode = static_cast<mode_t>(std::strtol(value.c_str(), nullptr, 8));
        else if (key == "RuntimeDirectoryMode")
            unit->runtime_mode = static_cast<mode_t>(std::strtol(value.c_str(), nullptr, 8));
        else if (key == "UMask") unit->umask = static_cast<mode_t>(std::strtol(value.c_str(), nullptr, 8));
        else if (key == "EnvironmentFile") {
            unit->environment_file_optional = value.starts_with("-");
            unit->environment_file = unit->environment_file_optional ? value.substr(1) : value;
        } else if (key == "Environment") {
            if (!SplitWords(value, &unit->environment)) return "unbalanced quotes: " + line;
        } else if (key == "ExecStart") {
            if (!value.empty() && std::string("@-:+!").find(value[0]) != std::string::npos)
                return "an ExecStart prefix this reader does not know: " + line;
            unit->exec_start.clear();
            if (!SplitWords(value, &unit->exec_start)) return "unbalanced quotes: " + line;
        } else if (std::string_view(" PAMName TTYPath TTYReset TTYVHangup StandardInput StandardOutput StandardError "
                                    "UtmpIdentifier ProtectSystem ProtectHome PrivateTmp "
                                    // What only systemd plays: its notifications, its stop, the
                                    // sandbox's other walls.
                                    "Type NotifyAccess TimeoutStartSec WatchdogSec ExecStop NoNewPrivileges "
                                    "RestrictAddressFamilies ProtectKernelTunables ProtectKernelModules "
                                    "ProtectKernelLogs ProtectControlGroups RestrictNamespaces RestrictRealtime "
                                    "LockPersonality SystemCallFilter SystemCallArchitectures DeviceAllow ")
                       .find(" " + key + " ") == std::string_view::npos) {
            return "a key this reader does not know: " + key;
        }
    }
    if (unit->exec_start.empty()) return "no ExecStart in [Service]";
    return "";
}

inline std::string ReadEnvironmentFile(const std::string& text, std::vector<std::string>* env) {
    using unit_file_detail::Trim;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0) return "not NAME=value: " + line;
        std::string value = Trim(line.substr(eq + 1));
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        env->push_back(Trim(line.substr(0, eq)) + "=" + value);
    }
    return "";
}

inline std::string EnvValue(const std::vector<std::string>& env, const std::string& name) {
    std::string value;
    for (const std::string& e : env)
        if (e.starts_with(name + "=")) value = e.substr(name.size() + 1);
    return value;
}

inline std::string ExpandCommand(const std::vector<std::string>& words, const std::vector<std::string>& env,
                                 std::vector<std::string>* argv) {
    auto is_name = [](const std::string& s) {
        if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
        for (char c : s)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
        return true;
    };
    for (const std::string& word : words) {
        if (word.size() > 1 && word[0] == '$' && is_name(word.substr(1))) {
            if (!unit_file_detail::SplitWords(EnvValue(env, word.substr(1)), argv))
                return "unbalanced quotes in " + word;
            continue;
        }
        std::string out;
        for (size_t i = 0; i < word.size(); ++i) {
            if (word[i] != '$') {
                out += word[i];
                continue;
            }
            const size_t end = word.find('}', i);
            if (i + 1 == word.size() || word[i + 1] != '{' || end == std::string::npos ||
                !is_name(word.substr(i + 2, end - i - 2)))
                return "a $ this reader does not expand: " + word;
            out += EnvValue(env, word.substr(i + 2, end - i - 2));
            i = end;
        }
        argv->push_back(out);
    }
    return "";
}
