#pragma once

#include <cstddef>
#include <optional>
#include <string>

/// When standard input is a terminal, asks for the password there with the
/// echo off, as getpass() does: the prompt and the reading go to /dev/tty
/// (standard input and standard error when there is none), and the echo
/// comes back on every way out, an interrupt, a termination or a stop too.
/// Nothing when standard input is no terminal: the caller reads it as
/// before. A line longer than `maxBytes` is a failure the caller names.
/// The bytes read are wiped; only the returned line holds the password.
struct TerminalPassword {
    enum class Outcome { kNotATerminal, kRead, kTooLong, kFailed };
    Outcome outcome = Outcome::kNotATerminal;
    std::string line;   // kRead: the line typed, without its end
    std::string error;  // kFailed: why
};

TerminalPassword ReadPasswordFromTerminal(const char* prompt, std::size_t maxBytes);
