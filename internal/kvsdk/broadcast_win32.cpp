/*
 * Looks up the user32 calls at run time, registers the simulator's message name and posts commands
 * under the resulting id, so registration has to come before the first send.
 */
#include <windows.h>

#include "internal/kvsdk/platform.h"
#include "internal/kvsdk/win32_util.h"

namespace stewdesk::kvsdk {
namespace {

using RegisterWindowMessageWFn = UINT(WINAPI*)(LPCWSTR);
using SendNotifyMessageWFn = BOOL(WINAPI*)(HWND, UINT, WPARAM, LPARAM);

constexpr wchar_t kUser32[] = L"user32.dll";

}  // namespace

BroadcastChannel registerBroadcastMessage() {
  auto reg = win32::ProcAs<RegisterWindowMessageWFn>(kUser32, "RegisterWindowMessageW");
  // An empty channel has id 0, the same value RegisterWindowMessageW returns on failure, so
  // callers need one test for both.
  if (reg == nullptr) return {};
  return BroadcastChannel{reg(L"KVSDK_BROADCASTMSG"), ""};
}

base::Status sendBroadcastMessage(const BroadcastChannel& ch, uint32_t wParam, uint32_t lParam) {
  auto send = win32::ProcAs<SendNotifyMessageWFn>(kUser32, "SendNotifyMessageW");
  // No system call was made here, so GetLastError would hold an unrelated code.
  if (send == nullptr) return base::Fail("SendNotifyMessageW failed: " + base::SystemErrorText(ERROR_PROC_NOT_FOUND));
  // To every top-level window, without waiting for the receivers.
  if (!send(HWND_BROADCAST, ch.id, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam))) {
    return base::Fail("SendNotifyMessageW failed: " + base::SystemErrorText(GetLastError()));
  }
  return {};
}

}  // namespace stewdesk::kvsdk
