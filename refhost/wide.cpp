// The two conversions between the command's UTF-8 and Windows' UTF-16.
#include "refhost/wide.h"

#ifdef _WIN32
#include <windows.h>

#include <climits>
#include <stdexcept>

namespace refhost {

namespace {

// The length a Win32 conversion takes, or a refusal for a text past it.
int ConversionLength(std::size_t nLength)
{
    if (nLength > INT_MAX) throw std::runtime_error("a text is too long to convert");
    return static_cast<int>(nLength);
}

}  // namespace

std::wstring WideFromUtf8(std::string_view sText)
{
    if (sText.empty()) return {};
    const int nBytes = ConversionLength(sText.size());
    const int nWide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, sText.data(), nBytes, nullptr, 0);
    if (nWide <= 0) throw std::runtime_error("a text is not valid UTF-8");
    std::wstring sWide(static_cast<std::size_t>(nWide), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, sText.data(), nBytes, sWide.data(), nWide);
    return sWide;
}

std::string Utf8FromWide(std::wstring_view sText)
{
    if (sText.empty()) return {};
    const int nWide = ConversionLength(sText.size());
    const int nBytes = WideCharToMultiByte(CP_UTF8, 0, sText.data(), nWide, nullptr, 0, nullptr, nullptr);
    if (nBytes <= 0) throw std::runtime_error("a text is not valid UTF-16");
    std::string s(static_cast<std::size_t>(nBytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, sText.data(), nWide, s.data(), nBytes, nullptr, nullptr);
    return s;
}

}  // namespace refhost
#endif
