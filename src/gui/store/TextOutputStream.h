#pragma once

#include <cstddef>
#include <string>

#include <wx/stream.h>

/// Collects what the toolkit saves, a line at a time: a memory stream would
/// grow its buffer by reallocating it for every line.
class TextOutputStream : public wxOutputStream {
public:
    explicit TextOutputStream(std::string& text) : m_text(text) {}

protected:
    size_t OnSysWrite(const void* buffer, size_t size) override {
        m_text.append(static_cast<const char*>(buffer), size);
        return size;
    }

private:
    std::string& m_text;
};
