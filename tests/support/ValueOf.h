#pragma once

#include <utility>

#include <gtest/gtest.h>

#include "core/util/Result.h"

namespace testsupport {

/// The value of `result`; when there is none, a failure of the test with the
/// reason, and a default value, so the test goes on to fail where it looks.
template <typename T>
T ValueOf(Result<T> result) {
    if (!result) {
        ADD_FAILURE() << "no value: " << result.Reason();
        return T();
    }
    return std::move(result.Value());
}

}  // namespace testsupport
