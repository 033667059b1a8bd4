/*
 * Parses a sub-command's arguments in one pass in the constructor and answers later lookups from
 * the maps it filled. Options are stored under the name an alias stands for, so lookups must use
 * that name. Unknown options and missing values throw at construction, while a number is checked
 * only when Int asks for it.
 */
#include "cli/CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "core/util/Printable.h"

namespace {

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

CommandLine::CommandLine(const std::vector<std::string>& args,
                         const std::vector<std::string>& valued,
                         const std::vector<std::string>& switches,
                         const std::map<std::string, std::string>& aliases) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-" || arg.empty() || arg[0] != '-') {
            m_operands.push_back(arg);
            continue;
        }
        std::string name = arg;
        std::string value;
        bool inlineValue = false;
        const std::size_t eq = arg.find('=');
        // Only long options split, at the first equals sign: --exclude=a=b gives the value a=b,
        // while -o=x is looked up whole.
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        if (const auto alias = aliases.find(name); alias != aliases.end()) {
            name = alias->second;
        }
        // A switch written as --name=value fails this test and, unless it is also valued, ends as
        // an unknown option.
        if (Contains(switches, name) && !inlineValue) {
            m_values[name] = "";
        } else if (Contains(valued, name)) {
            if (!inlineValue) {
                if (i + 1 >= args.size()) {
                    throw UsageError("option " + name + " needs a value");
                }
                // The next argument is taken whatever it looks like, so a value may start with a
                // dash.
                value = args[++i];
            }
            m_values[name] = value;
            m_all[name].push_back(value);
        } else {
            throw UsageError("unknown option " + Quoted(arg));
        }
    }
}

std::string CommandLine::Value(const std::string& name, const std::string& fallback) const {
    const auto it = m_values.find(name);
    return it == m_values.end() ? fallback : it->second;
}

std::vector<std::string> CommandLine::Values(const std::string& name) const {
    const auto it = m_all.find(name);
    return it == m_all.end() ? std::vector<std::string>() : it->second;
}

int CommandLine::Int(const std::string& name, int fallback, int min, int max) const {
    const auto it = m_values.find(name);
    if (it == m_values.end()) {
        return fallback;
    }
    const std::string& text = it->second;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Empty text needs its own test, because strtol leaves end on the terminator there; 12x stops
    // at the x. The range is checked as a long, before the cast could cut it short.
    if (text.empty() || *end != '\0' || errno == ERANGE || value < min || value > max) {
        throw UsageError("option " + name + " takes a whole number from " + std::to_string(min) +
                         " to " + std::to_string(max) + ", not " + Quoted(text));
    }
    return static_cast<int>(value);
}
