#include <windows.h>

#include <map>
#include <mutex>

#include "internal/base/wide_text.h"
#include "internal/kvsdk/win32_util.h"

namespace stewdesk::kvsdk::win32 {

AnyProc Proc(const wchar_t* dll, const char* name) {
  static std::mutex mu;
  static std::map<std::wstring, HMODULE> modules;
  HMODULE mod = nullptr;
  {
    std::lock_guard<std::mutex> lock(mu);
    auto it = modules.find(dll);
    if (it == modules.end()) {
      // Only from the system folder, never from the current one.
      mod = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
      modules.emplace(dll, mod);
    } else {
      mod = it->second;
    }
  }
  if (mod == nullptr) return nullptr;
  return reinterpret_cast<AnyProc>(GetProcAddress(mod, name));
}

std::string ErrorText(unsigned long code) {
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string out;
  if (n > 0 && buf != nullptr) out = base::NarrowUTF16(std::wstring_view(buf, n));
  if (buf != nullptr) LocalFree(buf);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.')) {
    out.pop_back();
  }
  if (out.empty()) out = "error " + std::to_string(code);
  return out;
}

}  // namespace stewdesk::kvsdk::win32
