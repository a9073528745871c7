/*
 * Looks up system functions by name at run time, keeping one module handle per DLL name behind a
 * mutex.
 */
#include <windows.h>

#include <map>
#include <mutex>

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
      // A null handle is stored as well, so a DLL that failed to load is not tried again.
      modules.emplace(dll, mod);
    } else {
      mod = it->second;
    }
  }
  if (mod == nullptr) return nullptr;
  return reinterpret_cast<AnyProc>(GetProcAddress(mod, name));
}

}  // namespace stewdesk::kvsdk::win32
