#include "gui/store/SettingsFileEncoding.h"

#include <algorithm>
#include <cstring>

#include <wx/convauto.h>
#include <wx/string.h>

#include "core/settings/SettingsText.h"

size_t SettingsFileEncoding::ToWChar(wchar_t* dst, size_t dstLen, const char* src,
                                     size_t srcLen) const {
    // The toolkit asks for the length, then for the text: decoded once.
    const std::string source(src, srcLen == wxNO_LEN ? std::strlen(src) + 1 : srcLen);
    if (!m_decoded || source != m_source) {
        // A fresh wxConvAuto each time: it keeps what it found in the first bytes.
        m_decoded = Decode(wxConvAuto(), src, srcLen);
        if (!m_decoded || !std::all_of(m_decoded->begin(), m_decoded->end(), [](wchar_t c) {
                return static_cast<unsigned long>(c) <= 0x10FFFF;
            })) {
            m_decoded = Decode(wxConvISO8859_1, src, srcLen);
        }
        m_source = source;
        if (m_decoded) {
            // A value's "\$" is read as the store documents it: a literal '$'.
            const bool terminated = srcLen == wxNO_LEN && !m_decoded->empty();
            const std::wstring kept = SettingsText::KeepReferenceEscapes(
                std::wstring(m_decoded->begin(), m_decoded->end() - (terminated ? 1 : 0)));
            m_decoded.emplace(kept.begin(), kept.end());
            if (terminated) {
                m_decoded->push_back(L'\0');
            }
        }
    }
    if (!m_decoded) {
        return wxCONV_FAILED;
    }
    std::optional<std::vector<wchar_t>>& text = m_decoded;
    const size_t length = text->size();
    if (dst != nullptr) {
        if (dstLen < length) {
            return wxCONV_FAILED;
        }
        // The toolkit writes a line only up to a NUL, its line break
        // with it, so the next line would join it: a NUL byte in the
        // file reads as U+FFFD. The terminator of a C string stays.
        const size_t content = srcLen == wxNO_LEN && length > 0 ? length - 1 : length;
        std::replace_copy(text->begin(), text->begin() + content, dst, L'\0', L'\xFFFD');
        std::copy(text->begin() + content, text->end(), dst + content);
    }
    return length;
}

size_t SettingsFileEncoding::FromWChar(char* dst, size_t dstLen, const wchar_t* src,
                                       size_t srcLen) const {
    return wxConvUTF8.FromWChar(dst, dstLen, src, srcLen);
}

std::optional<std::vector<wchar_t>> SettingsFileEncoding::Decode(const wxMBConv& conv,
                                                                 const char* src, size_t srcLen) {
    const size_t length = conv.ToWChar(nullptr, 0, src, srcLen);
    if (length == wxCONV_FAILED) {
        return std::nullopt;
    }
    std::vector<wchar_t> text(length);
    if (conv.ToWChar(text.data(), length, src, srcLen) == wxCONV_FAILED) {
        return std::nullopt;
    }
    return text;
}

std::wstring SettingsFileEncoding::Decoded(const std::string& bytes) {
    return wxString(bytes.data(), SettingsFileEncoding(), bytes.size()).ToStdWstring();
}
