/*
 * Hands the address to the URL handler of rundll32, which opens the default browser; the process
 * is started and then left alone.
 */
#include <windows.h>

#include <string>

#include "internal/base/wide_text.h"
#include "internal/localui/browser.h"

namespace stewdesk::localui {

void openBrowser(const std::string& url) {
  // Kept in a writable string because CreateProcessW may modify its command line.
  std::wstring cmd = L"rundll32 url.dll,FileProtocolHandler " + base::WidenUTF8(url);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
    return;
  }
  // Closing the handles does not end the process.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

}  // namespace stewdesk::localui
