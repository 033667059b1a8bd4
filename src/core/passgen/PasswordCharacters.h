#pragma once

#include <string>

/// The characters a password is drawn from: the chosen classes minus the
/// excluded bytes.
struct PasswordCharacters {
    bool useUppercase = true;
    bool useLowercase = true;
    bool useNumbers = true;
    bool usePunctuation = true;
    std::string excluded;  // compared byte for byte, so case counts

    /// The pool in index order (lowercase, uppercase, digits, punctuation);
    /// empty when the exclusions leave nothing of the chosen classes.
    std::string Pool() const;
};
