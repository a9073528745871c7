// Text conversions for the Windows API, which takes UTF-16 where the rest
// of the program uses UTF-8. Only the *_win32.cpp files use these; they are
// implemented in wide_text_win32.cpp.
#pragma once

#include <string>
#include <string_view>

namespace stewdesk::base {

std::wstring WidenUTF8(std::string_view s);
std::string NarrowUTF16(std::wstring_view w);

}  // namespace stewdesk::base
