// Text conversions for the Windows API, which takes UTF-16 where the rest
// of the program uses UTF-8. Only the *_win32.cpp files use these; they are
// implemented in wide_text_win32.cpp.
#pragma once

#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace stewdesk::base {

std::wstring WidenUTF8(std::string_view s);
std::string NarrowUTF16(std::wstring_view w);
// "op path: winapi error #code" for a failed Windows call.
Error WinAPIError(std::string_view op, std::string_view path, unsigned long code);

}  // namespace stewdesk::base
