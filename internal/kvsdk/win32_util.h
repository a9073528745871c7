// Helpers of the Win32 platform files: system functions looked up by name
// on first use. Windows only.
#pragma once

#include <string>

namespace stewdesk::kvsdk::win32 {

using AnyProc = void (*)();

// The function from the DLL (loaded once, kept for the process); null when
// the DLL or the function is missing. Callers cast it to its real type.
AnyProc Proc(const wchar_t* dll, const char* name);

template <class F>
F ProcAs(const wchar_t* dll, const char* name) {
  return reinterpret_cast<F>(Proc(dll, name));
}

}  // namespace stewdesk::kvsdk::win32
