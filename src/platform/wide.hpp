// UTF-16 helpers for the Windows API.
#pragma once
#ifdef _WIN32

#include <string>
#include <string_view>

namespace nemta::platform {

std::string toUtf8(std::wstring_view w);
std::wstring toWide(std::string_view s);
// The variable's value as UTF-8, or "" when unset.
std::string envUtf8(const wchar_t* name);

}  // namespace nemta::platform

#endif
