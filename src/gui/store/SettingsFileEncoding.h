#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <wx/strconv.h>

/// How the settings files are read and written. Read as the toolkit reads
/// text (a byte order mark, else UTF-8, else Latin-1), but written as UTF-8
/// always: a file read as Latin-1, or one whose bytes the toolkit decodes
/// beyond U+10FFFF, would otherwise refuse every later write of the file.
class SettingsFileEncoding : public wxMBConv {
public:
    size_t ToWChar(wchar_t* dst, size_t dstLen, const char* src,
                   size_t srcLen = wxNO_LEN) const override;
    size_t FromWChar(char* dst, size_t dstLen, const wchar_t* src,
                     size_t srcLen = wxNO_LEN) const override;
    // The toolkit owns the copy it asks for.
    wxMBConv* Clone() const override { return new SettingsFileEncoding; }

    /// `bytes` decoded as a settings file is read.
    static std::wstring Decoded(const std::string& bytes);

private:
    mutable std::string m_source;
    mutable std::optional<std::vector<wchar_t>> m_decoded;

    static std::optional<std::vector<wchar_t>> Decode(const wxMBConv& conv, const char* src,
                                                      size_t srcLen);
};
