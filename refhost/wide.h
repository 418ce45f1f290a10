// UTF-8 inside, UTF-16 at the Win32 calls: the reference host and the
// command keep names as UTF-8 bytes and convert them where Windows takes or
// gives a wide name, so that any path works whatever the ANSI code page.
#pragma once

#ifdef _WIN32
#include <string>
#include <string_view>

namespace refhost {

// A UTF-8 text as UTF-16; throws std::runtime_error when it is not UTF-8.
std::wstring WideFromUtf8(std::string_view sText);

// A UTF-16 text as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8FromWide(std::wstring_view sText);

}  // namespace refhost
#endif
