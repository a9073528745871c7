/*
 * Opens the simulator's named file mapping on Windows and exposes it as a read-only view. The
 * kernel32 calls are resolved by name when needed, and each result is tested for null before use.
 * The handle and view travel together in MappedTelemetry until closeTelemetryMemory releases them.
 */
#include <windows.h>

#include "internal/kvsdk/platform.h"
#include "internal/kvsdk/win32_util.h"

namespace stewdesk::kvsdk {
namespace {

using OpenFileMappingWFn = HANDLE(WINAPI*)(DWORD, BOOL, LPCWSTR);
using MapViewOfFileFn = LPVOID(WINAPI*)(HANDLE, DWORD, DWORD, DWORD, SIZE_T);
using UnmapViewOfFileFn = BOOL(WINAPI*)(LPCVOID);
using CloseHandleFn = BOOL(WINAPI*)(HANDLE);

constexpr DWORD kFileMapRead = 4;
constexpr wchar_t kKernel32[] = L"kernel32.dll";

void closeHandle(HANDLE h) {
  if (auto close = win32::ProcAs<CloseHandleFn>(kKernel32, "CloseHandle")) close(h);
}

}  // namespace

base::Result<MappedTelemetry> openTelemetryMemory() {
  auto open = win32::ProcAs<OpenFileMappingWFn>(kKernel32, "OpenFileMappingW");
  auto map = win32::ProcAs<MapViewOfFileFn>(kKernel32, "MapViewOfFile");
  HANDLE h = nullptr;
  // Stands as the reason when OpenFileMappingW cannot be resolved; a real call that fails replaces
  // it.
  DWORD err = ERROR_PROC_NOT_FOUND;
  if (open != nullptr) {
    h = open(kFileMapRead, FALSE, L"Local\\KVSDKMemMapFileName");
    if (h == nullptr) err = GetLastError();
  }
  if (h == nullptr) {
    return base::Fail("not connected to Korvane (OpenFileMappingW failed: " + base::SystemErrorText(err) +
                      "). Open Korvane and load a .rpy replay first");
  }
  // Zero offsets and a zero length map the whole object from its start.
  void* view = map != nullptr ? map(h, kFileMapRead, 0, 0, 0) : nullptr;
  if (view == nullptr) {
    // Read before closeHandle, whose own system call may replace the last error.
    err = map != nullptr ? GetLastError() : ERROR_PROC_NOT_FOUND;
    closeHandle(h);
    return base::Fail("MapViewOfFile failed: " + base::SystemErrorText(err));
  }
  // The read bound is the size of the view as the system mapped it.
  MEMORY_BASIC_INFORMATION mbi{};
  // RegionSize counts whole pages. If the query fails the size is 0, so no byte counts as
  // readable.
  size_t size = VirtualQuery(view, &mbi, sizeof mbi) == sizeof mbi ? mbi.RegionSize : 0;
  MappedTelemetry m;
  m.handle = reinterpret_cast<intptr_t>(h);
  m.view = static_cast<const unsigned char*>(view);
  m.size = size;
  return m;
}

// Each part is reset once released, so a second call does nothing.
void closeTelemetryMemory(MappedTelemetry& m) {
  if (m.view != nullptr) {
    if (auto unmap = win32::ProcAs<UnmapViewOfFileFn>(kKernel32, "UnmapViewOfFile")) unmap(m.view);
    m.view = nullptr;
    m.size = 0;
  }
  if (m.handle != 0) {
    closeHandle(reinterpret_cast<HANDLE>(m.handle));
    m.handle = 0;
  }
}

// A file mapping cannot shrink while a view of it is open.
size_t currentTelemetrySize(const MappedTelemetry& m) { return m.view != nullptr ? m.size : 0; }

}  // namespace stewdesk::kvsdk
