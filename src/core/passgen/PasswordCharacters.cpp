#include "core/passgen/PasswordCharacters.h"

namespace {

// The order inside each class fixes which pool index stands for which character.
const char kLowercase[] = "abcdefghijklmnopqrstuvwxyz";
const char kUppercase[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const char kDigits[] = "1234567890";
// US keyboard order: shifted 1 to 0, then each remaining key unshifted and shifted.
const char kPunctuation[] = "!@#$%^&*()`~-_=+[{]}\\|;:'\",<.>/?";

void AppendClass(std::string& pool, const char* chars, const std::string& excluded) {
    for (const char* c = chars; *c != '\0'; ++c) {
        if (excluded.find(*c) == std::string::npos) {
            pool += *c;
        }
    }
}

}  // namespace

std::string PasswordCharacters::Pool() const {
    // Pool order differs from the field order on purpose: it fixes the index mapping.
    std::string pool;
    if (useLowercase) {
        AppendClass(pool, kLowercase, excluded);
    }
    if (useUppercase) {
        AppendClass(pool, kUppercase, excluded);
    }
    if (useNumbers) {
        AppendClass(pool, kDigits, excluded);
    }
    if (usePunctuation) {
        AppendClass(pool, kPunctuation, excluded);
    }
    return pool;
}
