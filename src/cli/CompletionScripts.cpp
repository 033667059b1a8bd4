// Writes quorell-cli's shell completions for bash, zsh and fish from its
// command table, so that they offer what the parser takes and nothing else.
// The build runs it; usage: quorell-cli-completions bash|zsh|fish OUTPUT.

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CliCommands.h"

namespace {

// Only the bash and zsh scripts take these from here; Fish writes its own lines for them, so a
// change belongs in both places.
const std::vector<std::string> kTopLevel = {"--help", "-h", "--version", "-V"};

/// The option's spellings, the parser's name first.
std::vector<std::string> Spellings(const CliOption& option) {
    std::vector<std::string> names = {option.name};
    if (!option.alias.empty()) {
        names.push_back(option.alias);
    }
    return names;
}

/// The first line of the help an option has or shares, fit for any of the
/// three shells' descriptions: no quotes, brackets or colons.
std::string Description(const std::vector<CliOption>& options, std::size_t index) {
    std::size_t i = index;
    // An option without help shares that of the next one that has some: with helps empty, empty,
    // "Label size", index 0 gives "Label size". The bound stops at the last option even if its
    // help is empty too.
    while (i + 1 < options.size() && options[i].help.empty()) {
        ++i;
    }
    std::string text = options[i].help.substr(0, options[i].help.find('\n'));
    for (char& c : text) {
        // Replaced rather than removed, so words do not run together. A single quote, for one,
        // would end the quoted string that zsh and fish descriptions stand in.
        if (c == '\'' || c == '"' || c == '[' || c == ']' || c == ':' || c == '\\' || c == '$' ||
            c == '`') {
            c = ' ';
        }
    }
    return text;
}

/// A summary as an option's help, for Description.
CliOption HelpOnly(const std::string& help) {
    CliOption option;
    option.help = help;
    return option;
}

bool TakesFile(const CliOption& option) {
    return option.value == "FILE";
}

/// The command takes file operands (a certificate, a manifest): its
/// synopsis names one, a word in capitals outside brackets that is no
/// option's value ("FILE" of thumbprint, "MANIFEST" of sheet, "FILE..." of
/// verify).
bool TakesOperands(const CliCommand& command) {
    // Trace for a synopsis such as verify [--jobs N] FILE...: N] brings depth back to 0 but its
    // bracket fails the capitals test, then FILE... is stripped to FILE with N] before it, so the
    // answer is true. In -o FILE the word before starts with a dash, so FILE is a value.
    for (const std::string& line : command.usage) {
        int depth = 0;
        std::string previous;
        std::string word;
        for (std::size_t i = 0; i <= line.size(); ++i) {
            // One step past the end reads as a space, so the last word is closed by the same code
            // as the others.
            const char c = i < line.size() ? line[i] : ' ';
            if (c != ' ') {
                depth += c == '[' ? 1 : c == ']' ? -1 : 0;
                word += c;
                continue;
            }
            // "FILE..." is one or more of them.
            const std::string bare = word.substr(0, word.find_last_not_of('.') + 1);
            const bool capitals =
                !bare.empty() &&
                bare.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos;
            if (depth == 0 && capitals && (previous.empty() || previous[0] != '-')) {
                return true;
            }
            // Two spaces in a row make an empty word; if it replaced previous, the value after -o
            // and two spaces would pass for an operand.
            if (!word.empty()) {
                previous = word;
            }
            word.clear();
        }
    }
    return false;
}

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

// A case on the command's name sets the options, valued, files and operands variables, and one
// shared tail acts on them. That tail looks at the previous word before the current one, because
// what follows a valued option is its value even if it starts with a dash, as in CommandLine.
std::string Bash() {
    std::vector<std::string> names;
    for (const CliCommand& command : CliCommands()) {
        names.push_back(command.name);
    }
    std::string cases;
    for (const CliCommand& command : CliCommands()) {
        std::vector<std::string> all = {"--help", "-h"};
        std::vector<std::string> valued;
        std::vector<std::string> files;
        for (const CliOption& option : command.options) {
            for (const std::string& name : Spellings(option)) {
                all.push_back(name);
                // An option goes in files or in valued, not both: the script completes paths after
                // the first and offers nothing after the second.
                if (TakesFile(option)) {
                    files.push_back(name);
                } else if (option.Valued()) {
                    valued.push_back(name);
                }
            }
        }
        cases += "        " + command.name + ") options='" + Joined(all) + "' valued='" +
                 Joined(valued) + "' files='" + Joined(files) +
                 "' operands=" + (TakesOperands(command) ? "1" : "0") + " ;;\n";
    }
    // The lists and the word looked for are padded with spaces in the script, so only whole words
    // match; without that, a previous word -n would be found inside --no-digits.
    return "# bash completion for quorell-cli, written by the build from its command table\n"
           "_quorell_cli() {\n"
           "    local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
           "    local commands='" +
           Joined(names) +
           "'\n"
           "    COMPREPLY=()\n"
           "    if [[ $COMP_CWORD -eq 1 ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$commands help " +
           Joined(kTopLevel) +
           "\" -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    local options valued files operands\n"
           "    case \"${COMP_WORDS[1]}\" in\n"
           "        help)\n"
           "            [[ $COMP_CWORD -eq 2 ]] && COMPREPLY=($(compgen -W \"$commands\" -- "
           "\"$cur\"))\n"
           "            return ;;\n" +
           cases +
           "        *) return ;;\n"
           "    esac\n"
           "    if [[ \" $files \" == *\" $prev \"* ]]; then\n"
           "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    [[ \" $valued \" == *\" $prev \"* ]] && return\n"
           "    if [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
           "    elif [[ $operands -eq 1 ]]; then\n"
           "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "    fi\n"
           "}\n"
           "complete -o filenames -F _quorell_cli quorell-cli\n";
}

// The script offers commands for the second word. For later words it drops the program name first,
// so that _arguments sees the command in that place and completes what follows it.
std::string Zsh() {
    std::string described;
    std::string cases;
    for (const CliCommand& command : CliCommands()) {
        described +=
            "        '" + command.name + ":" + Description({HelpOnly(command.summary)}, 0) + "'\n";
        cases += "        " + command.name + ")\n            _arguments -s \\\n";
        // The list (- *) keeps other options and operands from being offered once help is given.
        // The run '\'' closes the quoted string, adds a quote and opens it again.
        cases += "                '(- *)'{-h,--help}'[show the command'\\''s help]' \\\n";
        for (std::size_t i = 0; i < command.options.size(); ++i) {
            const CliOption& option = command.options[i];
            const std::vector<std::string> names = Spellings(option);
            // A switch gets no action, a FILE option completes paths, and another value gets an
            // empty action, which offers nothing.
            const std::string action =
                !option.Valued() ? ""
                                 : ":" + option.value + ":" + (TakesFile(option) ? "_files" : "");
            const std::string spec = "[" + Description(command.options, i) + "]" + action + "'";
            if (names.size() == 1) {
                cases += "                '" + names[0] + spec + " \\\n";
            } else {
                // --name with the alias -n becomes '(--name -n)'{--name,-n}'[...]': the braces
                // make a spec for each spelling, and the list in parentheses withdraws both once
                // either is used. spec brings its own closing quote.
                cases += "                '(" + Joined(names) + ")'{" + names[0] + "," + names[1] +
                         "}'" + spec + " \\\n";
            }
        }
        cases += std::string("                ") +
                 (TakesOperands(command) ? "'*:file:_files'" : "") + "\n            ;;\n";
    }
    return "#compdef quorell-cli\n"
           "# zsh completion for quorell-cli, written by the build from its command table\n"
           "_quorell-cli() {\n"
           "    local -a commands\n"
           "    commands=(\n" +
           described +
           "        'help:print a command'\\''s help'\n"
           "    )\n"
           "    if (( CURRENT == 2 )); then\n"
           "        _describe -t commands command commands\n"
           "        compadd -- " +
           Joined(kTopLevel) +
           "\n"
           "        return\n"
           "    fi\n"
           "    local command=$words[2]\n"
           "    # The command's own words, as _arguments reads a command line.\n"
           "    shift words\n"
           "    (( CURRENT-- ))\n"
           "    case $command in\n"
           "        help)\n"
           "            (( CURRENT == 2 )) && _describe -t commands command commands\n"
           "            ;;\n" +
           cases +
           "    esac\n"
           "}\n"
           "_quorell-cli \"$@\"\n";
}

// The script is a flat list of complete lines, most of them tied to a condition on the command
// typed so far. The first turns file names off for the whole tool, so options and commands that
// take files turn them on again with -F.
std::string Fish() {
    std::string names;
    for (const CliCommand& command : CliCommands()) {
        names += (names.empty() ? "" : " ") + command.name;
    }
    std::string text =
        "# fish completion for quorell-cli, written by the build from its command table\n"
        "complete -c quorell-cli -f\n"
        "complete -c quorell-cli -n __fish_use_subcommand -s h -l help -d 'show the usage'\n"
        "complete -c quorell-cli -n __fish_use_subcommand -s V -l version -d 'show the version'\n"
        "complete -c quorell-cli -n __fish_use_subcommand -a help -d 'print a command help'\n"
        "complete -c quorell-cli -n '__fish_seen_subcommand_from help' -a '" +
        names + "'\n";
    for (const CliCommand& command : CliCommands()) {
        const std::string when =
            "complete -c quorell-cli -n '__fish_seen_subcommand_from " + command.name + "'";
        text += "complete -c quorell-cli -n __fish_use_subcommand -a " + command.name + " -d '" +
                Description({HelpOnly(command.summary)}, 0) + "'\n";
        text += when + " -s h -l help -d 'show the command help'\n";
        for (std::size_t i = 0; i < command.options.size(); ++i) {
            const CliOption& option = command.options[i];
            text += when;
            for (const std::string& name : Spellings(option)) {
                // Two characters mean a short option, so -o gives -s o and --help gives -l help. A
                // longer spelling must start with two dashes, as two characters are cut off.
                text += name.size() == 2 ? " -s " + name.substr(1) : " -l " + name.substr(2);
            }
            text += option.Valued() ? (TakesFile(option) ? " -r -F" : " -r") : "";
            text += " -d '" + Description(command.options, i) + "'\n";
        }
        if (TakesOperands(command)) {
            text += when + " -F\n";
        }
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    // A wrong number of arguments leaves the name empty, so it ends in the same usage message as
    // an unknown shell, and argv[2] is read only when it exists.
    const std::string shell = argc == 3 ? argv[1] : "";
    const std::string text = shell == "bash"   ? Bash()
                             : shell == "zsh"  ? Zsh()
                             : shell == "fish" ? Fish()
                                               : std::string();
    if (text.empty()) {
        std::cerr << "usage: quorell-cli-completions bash|zsh|fish OUTPUT\n";
        return 2;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes what is still buffered, so the test after it also catches a write that fails
    // late, such as on a full disk. A failed open ends there too.
    out.close();
    if (!out) {
        std::cerr << "quorell-cli-completions: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
