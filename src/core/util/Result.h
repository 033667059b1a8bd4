#pragma once

#include <optional>
#include <string>
#include <utility>

/// How every building block reports failure: success, or the reason it
/// failed, in words a user can be shown ("not a DER or PEM certificate").
/// Building blocks never show anything; the caller decides where the
/// reason goes.
class [[nodiscard]] Status {
public:
    static Status Ok() { return Status(); }
    static Status Failure(std::string reason) { return Status(std::move(reason)); }

    bool IsOk() const { return !m_reason.has_value(); }
    explicit operator bool() const { return IsOk(); }
    /// The reason of a failure; empty on success.
    const std::string& Reason() const {
        static const std::string none;
        return m_reason ? *m_reason : none;
    }
    /// Says at the call that a failure is not wanted here: the caller learns
    /// of it another way (an encoder set up before it has input, say).
    void IgnoreError() const {}

private:
    Status() = default;
    explicit Status(std::string reason) : m_reason(std::move(reason)) {}

    std::optional<std::string> m_reason;
};

/// A value, or the reason there is none.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_value(std::move(value)), m_status(Status::Ok()) {}
    Result(Status failure) : m_status(std::move(failure)) {}
    static Result Failure(std::string reason) { return Result(Status::Failure(std::move(reason))); }

    bool IsOk() const { return m_value.has_value(); }
    explicit operator bool() const { return IsOk(); }
    /// The value; only valid when IsOk().
    T& Value() { return *m_value; }
    const T& Value() const { return *m_value; }
    const std::string& Reason() const { return m_status.Reason(); }
    const Status& GetStatus() const { return m_status; }

private:
    std::optional<T> m_value;
    Status m_status;
};
