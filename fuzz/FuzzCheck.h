#pragma once

#include <cstdio>
#include <cstdlib>

/// Stops the run on a broken property, so that the fuzzer records the input
/// as a finding and the replay fails on it.
#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (false)
