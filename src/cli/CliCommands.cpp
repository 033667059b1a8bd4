// quorell-cli's command table: every command, its options and its help,
// written once; the help texts are printed from it.

#include "cli/CliCommands.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace {

/// "1 to 255 (default 8)".
std::string RangeText(const IntOption& option) {
    return std::to_string(option.min) + " to " + std::to_string(option.max) + " (default " +
           std::to_string(option.fallback) + ")";
}

// Starts every option of the table. `required`, `needsExtras` and `alias` keep their defaults
// here; Required, NeedsExtras and Output set them afterwards. An empty `value` makes the option a
// switch, since CliOption::Valued() tests just that.
CliOption Valued(std::string name, std::string value, std::string help) {
    CliOption option;
    option.name = std::move(name);
    option.value = std::move(value);
    option.help = std::move(help);
    return option;
}

/// An integer option, its range and default after `help`.
CliOption Ranged(const IntOption& number, const std::string& help) {
    // `help` has to end in its own separator, as the range is joined straight on: "how many
    // passwords, " with kCountOption gives "how many passwords, 1 to 100000 (default 1)".
    return Valued(number.name, "N", help + RangeText(number));
}

// The empty value string is what marks a switch: CliOption::Valued() is then false and Label shows
// the name alone.
CliOption Switch(std::string name, std::string help) {
    return Valued(std::move(name), std::string(), std::move(help));
}

// Takes the option by value and hands the changed copy back, so it can wrap a builder call inside
// a table's initializer list.
CliOption Required(CliOption option) {
    option.required = true;
    return option;
}

// For a single option of a command that otherwise runs without the extras module. A command that
// always needs it sets its own `needsExtras` instead, and its options stay unmarked.
CliOption NeedsExtras(CliOption option) {
    option.needsExtras = true;
    return option;
}

/// What the generated passwords are made of; `count` is given after the length.
std::vector<CliOption> GeneratorOptions(const std::vector<CliOption>& count) {
    // Used by both `generate` and `sheet`, so a character option added here reaches the two of
    // them. The order is the order of the help, and the last entry is the one SharingHelp hangs
    // the common help on.
    std::vector<CliOption> options = {Ranged(kLengthOption, "characters per password, ")};
    options.insert(options.end(), count.begin(), count.end());
    options.insert(options.end(), {
                                      Switch("--no-lowercase", "leave out a-z"),
                                      Switch("--no-uppercase", "leave out A-Z"),
                                      Switch("--no-digits", "leave out 0-9"),
                                      Switch("--no-punctuation", "leave out punctuation"),
                                      Valued("--exclude", "CHARS", "characters never to use"),
                                  });
    return options;
}

/// The generator's options named together under one help.
std::vector<CliOption> SharingHelp(std::vector<CliOption> options, const std::string& help) {
    // An empty help tells OptionLines to hold the name back and print it ahead of the next option
    // that has help. Clearing them all and refilling the last makes the whole list one such group.
    for (CliOption& option : options) {
        option.help.clear();
    }
    // back() needs a list that is not empty; GeneratorOptions gives at least its own six options.
    options.back().help = help;
    return options;
}

// `id` has no default in CliCommand, so a command built without this function would carry an
// indeterminate one.
CliCommand Named(CliCommandId id, std::string name, std::string summary) {
    CliCommand command;
    command.id = id;
    command.name = std::move(name);
    command.summary = std::move(summary);
    return command;
}

// Left optional and unmarked because its two users differ: `png` wraps it in NeedsExtras, while
// `seal` makes it required and needs the module as a whole.
CliOption Certificate() {
    return Valued("--cert", "FILE", "device certificate, DER or PEM");
}

// An output is required wherever it is listed, and "-" as its value is described by the caller's
// help. `name` stays the short spelling, so the label reads "-o, --output FILE".
CliOption Output(const std::string& help) {
    CliOption output = Required(Valued("-o", "FILE", help));
    output.alias = "--output";
    return output;
}

// The one command that leaves its own `needsExtras` false: a plain code is written without the
// module, and only --cert or --caption asks for it.
CliCommand Png() {
    CliCommand png =
        Named(CliCommandId::kPng, "png", "write the password's QR code as a PNG image");
    png.usage = {"[--module-size N] [--margin N] [--dpi N] [--cert FILE]",
                 "[--caption TEXT] -o FILE"};
    png.description =
        "Reads the password from the first line of standard input and writes its QR\n"
        "code as a 1-bit PNG. With --cert the code carries the password sealed for\n"
        "that certificate instead of the password itself. With --caption the text is\n"
        "printed under the code, as the window's export does, and the PNG is 8-bit\n"
        "grey, for the text's smoothed edges.\n";
    png.options = {
        Ranged(kModuleSizeOption, "pixels per module, "),
        Ranged(kMarginOption, "quiet zone in modules, "),
        Ranged(kDpiOption, "resolution recorded in the file, "),
        NeedsExtras(Certificate()),
        NeedsExtras(Valued("--caption", "TEXT",
                           std::string("one line of UTF-8 under the code, in the Inconsolata font\n"
                                       "(") +
                               OutputDefaults::kCaptionFont +
                               ".otf beside quorell-cli; left out, with a\n"
                               "warning, when that file is missing or no font)")),
        Output("output file, or - for standard output"),
    };
    return png;
}

CliCommand Seal() {
    CliCommand seal = Named(CliCommandId::kSeal, "seal",
                            "write the password sealed for one device certificate (DER CMS)");
    seal.usage = {"--cert FILE -o FILE"};
    seal.description =
        "Reads the password from the first line of standard input and writes it sealed\n"
        "for the certificate's holder as DER CMS EnvelopedData (AES-128).\n";
    seal.needsExtras = true;
    seal.options = {Required(Certificate()), Output("output file, or - for standard output")};
    return seal;
}

// FILE is an operand, not an option, so it appears in the synopsis alone. With `options` empty,
// CliHelpText ends after the description.
CliCommand Thumbprint() {
    CliCommand thumbprint =
        Named(CliCommandId::kThumbprint, "thumbprint", "print a certificate's SHA-1 thumbprint");
    thumbprint.usage = {"FILE"};
    thumbprint.description =
        "Prints the SHA-1 thumbprint of the certificate in FILE (DER or PEM) as two\n"
        "lines of 20 hexadecimal digits.\n";
    thumbprint.needsExtras = true;
    return thumbprint;
}

CliCommand Generate() {
    CliCommand generate =
        Named(CliCommandId::kGenerate, "generate", "print random strong passwords");
    generate.usage = {"[--length N] [--count N] [--no-lowercase]",
                      "[--no-uppercase] [--no-digits] [--no-punctuation]", "[--exclude CHARS]"};
    generate.description = "Prints random passwords, one per line.\n";
    generate.needsExtras = true;
    generate.options = GeneratorOptions({Ranged(kCountOption, "how many passwords, ")});
    return generate;
}

CliCommand Sheet() {
    CliCommand sheet =
        Named(CliCommandId::kSheet, "sheet", "write a PDF sheet of sealed labels for many devices");
    sheet.usage = {"[--size LENGTH] [--paper a4|letter] [--min-module MM]",
                   "[--template NAME] [--start N] [--offset X,Y]",
                   "[--record FILE] [--jobs N] [--check-pdf]", "[--allow-unreadable-captions]",
                   "[generate's options] MANIFEST -o FILE"};
    sheet.description =
        "Writes a PDF of labels, one for each device of MANIFEST: its password sealed\n"
        "for its certificate as a QR code, its name under it and, small, the\n"
        "certificate's thumbprint. Every label is checked before the file is written:\n"
        "its modules must be large enough to print, its name must be drawable and at\n"
        "least 6 pt, and its code is read back. The PDF and the record are replaced\n"
        "together, or neither is.\n"
        "\n"
        "MANIFEST is CSV with the header name,certificate and an optional password\n"
        "column; certificates are DER or PEM, relative to the manifest's folder (links\n"
        "resolved). Spaces and tabs around an unquoted field are dropped; a quoted\n"
        "field keeps what its quotes hold. A device whose password is empty or blank\n"
        "gets a generated one. A manifest holding passwords must be readable and\n"
        "writable by its owner alone (chmod go-rwx).\n"
        "\n"
        "With --template the labels are those of a product of glabels-data's label\n"
        "database; sheet --list-templates [TEXT] lists the products instead.\n";
    sheet.needsExtras = true;
    // --jobs takes only its name from kJobsOption and words its default by hand: Ranged would
    // print "1 to 1024 (default 0)", offering a 0 that lies outside the range.
    sheet.options = {
        Valued("--size", "LENGTH",
               std::string("the label's barcode side, in mm or in (default ") + kDefaultLabelSize +
                   ")"),
        Valued("--paper", "NAME", "a4 or letter (default: the locale's paper size)"),
        // The label products of glabels-data.
        Valued("--template", "NAME",
               "print onto a label product, such as 'Avery L7160', on\n"
               "its own page; leave out --size and --paper"),
        Switch("--list-templates",
               "list the label products whose name or description holds\n"
               "TEXT: name, page, label size, labels a sheet, description"),
        Ranged(kStartOption, "begin on label N of the first page, "),
        Valued("--offset", "X,Y",
               "move the print X right and Y down (mm, or with a unit;\n"
               "negative: left and up), for a printer's misalignment"),
        Valued("--min-module", "MM",
               std::string("smallest printed module, mm (default ") + kDefaultMinModule + ")"),
        Valued("--record", "FILE",
               "write name, thumbprint and each generated password as CSV,\n"
               "readable by its owner alone; without it generated\n"
               "passwords exist only inside their envelopes"),
        Valued(kJobsOption.name, "N",
               "labels made by N threads, at most one a processor\n"
               "(default: one a processor)"),
        Switch("--check-pdf",
               "read every label back from the finished PDF as a viewer\n"
               "renders it, not only from its own drawing (slower)"),
        Switch("--allow-unreadable-captions",
               "print names the caption font cannot draw, or only\n"
               "smaller than 6 pt, instead of refusing them"),
    };
    // No count option is passed, because the manifest decides how many passwords are made. The
    // list is kept in a variable since the insert below needs begin() and end() of one and the
    // same vector.
    const std::vector<CliOption> generator =
        SharingHelp(GeneratorOptions({}), "as for generate, for the generated passwords");
    sheet.options.insert(sheet.options.end(), generator.begin(), generator.end());
    // Added after the generator's options so that it closes the help. Its own help is not empty,
    // and the shared group before it has already ended at --exclude.
    sheet.options.push_back(Output("output PDF, or - for standard output"));
    return sheet;
}

CliCommand Verify() {
    CliCommand verify = Named(CliCommandId::kVerify, "verify",
                              "check printed labels against the manifest, the keys and the record");
    verify.usage = {"[--manifest FILE] [--record FILE] [--key FILE]... FILE..."};
    verify.description =
        "Reads every QR code in each FILE, a PNG or JPEG image (a scan, a photo, an\n"
        "export) or a PDF (every page, rendered as a viewer does), and prints one line\n"
        "for each: the file and page, the device, what the code is (a plain code, or\n"
        "the key identifier it is sealed for), whether it opened with one of the keys\n"
        "and whether its password is the record's; a line that does not hold ends in\n"
        "FAILED: and why. The password itself is never printed. Exits with 0 when\n"
        "every code held, 1 when one did not or a file holds no code.\n";
    verify.needsExtras = true;
    verify.options = {
        Valued("--manifest", "FILE",
               "the sheet's manifest: every code must be sealed for one\n"
               "of its certificates, which name the devices"),
        Valued("--record", "FILE",
               "the sheet's record: each device's password must be the\n"
               "one inside its code"),
        Valued("--key", "FILE",
               "a device's private key, RSA or EC, PEM or DER, not\n"
               "encrypted; every code must open with one (repeatable)"),
    };
    return verify;
}

// The help is as wide as a terminal's default.
constexpr std::size_t kHelpWidth = 80;
// A longer option stands on a line of its own above its help and does not
// widen the column the others' help starts in.
constexpr std::size_t kWidestLabelBesideHelp = 20;

// The text both measured by HelpColumn and printed by OptionLines, so the two agree on the width:
// "--margin N" for a valued option, the bare name for a switch.
std::string Label(const CliOption& option) {
    const std::string names =
        option.alias.empty() ? option.name : option.name + ", " + option.alias;
    return option.Valued() ? names + " " + option.value : names;
}

/// The column the help of every option of `options` starts in: the same
/// for all, whichever of them share a line.
std::size_t HelpColumn(const std::vector<CliOption>& options) {
    // For `png` the widest label is "-o, --output FILE" with 17 characters, which gives column 21.
    // In `sheet`, --allow-unreadable-captions has 27, more than kWidestLabelBesideHelp, and is
    // passed over. If every label were that long, the column would be 4.
    std::size_t widest = 0;
    for (const CliOption& option : options) {
        const std::size_t width = Label(option).size();
        if (width <= kWidestLabelBesideHelp) {
            widest = std::max(widest, width);
        }
    }
    // Two spaces of indent before the label and at least two between it and the help.
    return 2 + widest + 2;
}

/// `help`'s lines, the first after `line`, the others under it at `column`.
std::string WithHelp(std::string line, const std::string& help, std::size_t column) {
    // `line` already holds its indent. At column 21, "  -o, --output FILE" has 19 characters and
    // just fits with two spaces after it; "  --allow-unreadable-captions" has 29, so its help
    // starts on the next line. The test also keeps the subtraction in the other branch from
    // wrapping below zero.
    if (line.size() + 2 > column) {
        line += "\n";
        line.append(column, ' ');
    } else {
        line.append(column - line.size(), ' ');
    }
    // Each line break inside the help is followed by the indent, so a help text must not end in
    // one: that would leave a line of spaces. The final break is added here.
    for (const char c : help) {
        line += c;
        if (c == '\n') {
            line.append(column, ' ');
        }
    }
    return line + "\n";
}

// Where the last line of `text` begins, so that a wrapped list is measured by its current line and
// not by its whole length.
std::size_t LineStart(const std::string& text) {
    const std::size_t end = text.rfind('\n');
    return end == std::string::npos ? 0 : end + 1;
}

// Options without help wait in `shared` until one with help arrives. Names still waiting at the
// end of the loop are not printed, so the last option of a list must have a help text.
std::string OptionLines(const std::vector<CliOption>& options) {
    const std::size_t column = HelpColumn(options);
    std::string text;
    // The options named so far that share the next one's help, as one
    // comma-separated list wrapped at the help's width.
    std::string shared;
    for (const CliOption& option : options) {
        if (!option.help.empty()) {
            // `shared` carries no line break at its end, so one is added before the option that
            // explains it. Its trailing comma leads the reader on to that option's label.
            text += shared.empty() ? std::string() : shared + "\n";
            text += WithHelp("  " + Label(option), option.help, column);
            shared.clear();
            continue;
        }
        // The comma belongs to the measured width, so it cannot spill over the edge when the line
        // is filled exactly.
        const std::string named = Label(option) + ",";
        if (shared.empty()) {
            shared = "  " + named;
        } else if (shared.size() - LineStart(shared) + 1 + named.size() > kHelpWidth) {
            // The 1 is the space that would go before the name. In `sheet` the list up to
            // --no-digits takes 58 columns; "--no-punctuation," adds 1 + 17 and makes 76, which
            // still fits in 80.
            shared += "\n  " + named;
        } else {
            shared += " " + named;
        }
    }
    return text;
}

}  // namespace

const std::vector<CliCommand>& CliCommands() {
    // Built once, at the first call, and constant from then on, so references and the pointers
    // FindCliCommand returns stay good while the program runs. The order here is the order of the
    // usage text.
    static const std::vector<CliCommand> commands = {Png(),      Seal(),  Thumbprint(),
                                                     Generate(), Sheet(), Verify()};
    return commands;
}

const CliCommand* FindCliCommand(const std::string& name) {
    // The name must match exactly, case included; there are no abbreviations. The pointer leads
    // into the static table, so the caller must not free it.
    for (const CliCommand& command : CliCommands()) {
        if (command.name == name) {
            return &command;
        }
    }
    return nullptr;
}

std::string CliUsageText() {
    // The widest name has to be known before the first line is written. It also keeps the padding
    // below from going negative: "thumbprint" has 10 characters, so "png" is followed by 10 + 2 -
    // 3 = 9 spaces.
    std::size_t widest = 0;
    for (const CliCommand& command : CliCommands()) {
        widest = std::max(widest, command.name.size());
    }
    std::string text = "Usage: quorell-cli COMMAND [OPTIONS]\n\nCommands:\n";
    for (const CliCommand& command : CliCommands()) {
        text += "  " + command.name + std::string(widest + 2 - command.name.size(), ' ') +
                command.summary + "\n";
    }
    return text +
           "\n"
           "The password is read from the first line of standard input, never from\n"
           "the command line; on a terminal it is asked for with the echo off. Run\n"
           "'quorell-cli help COMMAND' for a command's options, 'quorell-cli --version'\n"
           "for the version.\n";
}

std::string CliVersionText() {
    // The std::string comes first because two character arrays cannot be joined with +.
    return std::string("quorell-cli ") + QUORELL_VERSION + "\n";
}

std::string CliHelpText(const CliCommand& command) {
    const std::string lead = "Usage: quorell-cli " + command.name + " ";
    std::string text;
    for (const std::string& line : command.usage) {
        // An empty `text` marks the first synopsis line, which gets the lead; later ones are
        // indented by its length, 23 spaces for `png`, so that they line up under the first.
        text += (text.empty() ? lead : std::string(lead.size(), ' ')) + line + "\n";
    }
    // The added break makes the blank line between the parts. Each description must end in a line
    // break of its own, or the options would follow without that blank line.
    text += "\n" + command.description;
    if (!command.options.empty()) {
        text += "\n" + OptionLines(command.options);
    }
    return text;
}
