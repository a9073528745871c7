// Text conversions for the Windows API, which takes UTF-16 where the rest
// of the program uses UTF-8. Only the *_win32.cpp files use these; they are
// implemented in wide_text_win32.cpp.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace stewdesk::base {

std::wstring WidenUTF8(std::string_view s);
std::string NarrowUTF16(std::wstring_view w);
// Appends one argument to a command line, quoted the way the C runtime
// splits it again (CommandLineToArgvW rules), with a space before it
// unless the line is empty.
void AppendWindowsArgument(std::wstring& cmd, std::wstring_view arg);
// This process's environment with names removed and set, as the sorted,
// double-NUL-terminated block CreateProcessW takes with
// CREATE_UNICODE_ENVIRONMENT.
std::wstring EnvironmentBlock(const std::map<std::string, std::string>& set, const std::vector<std::string>& unset);

}  // namespace stewdesk::base
