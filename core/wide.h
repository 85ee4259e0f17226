// UTF-8 and the UTF-16 of the Windows API, and the system's texts for its error codes.
// Windows only (wide_windows.cpp).
#pragma once

#include <string>
#include <string_view>

namespace kr {

// Invalid sequences become U+FFFD in both directions.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The system's message for a GetLastError() code, in the user's language, with the code.
std::string windowsErrorText(unsigned long code);

}  // namespace kr
