/*
 * Turns console control events into a cancellation. Windows runs the handler on a thread of its
 * own, so the token and the flag are shared under a mutex.
 */
#include <windows.h>
#include <io.h>

#include <cstdio>
#include <mutex>
#include <optional>

#include "internal/capture/interrupt.h"

namespace stewdesk::capture {
namespace {

std::mutex tokenMu;
std::optional<base::CancelToken> activeToken;  // guarded by tokenMu
bool interruptedOnce = false;                  // guarded by tokenMu

BOOL WINAPI onConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  std::lock_guard lock(tokenMu);
  // FALSE passes the event on to the next handler, by default the one that ends the process.
  if (!activeToken || interruptedOnce) return FALSE;  // the second one ends the process
  interruptedOnce = true;
  activeToken->Cancel();
  return TRUE;
}

}  // namespace

struct InterruptCancel::Impl {
  bool active = false;
};

InterruptCancel::InterruptCancel(base::CancelToken token) : impl_(std::make_unique<Impl>()) {
  std::lock_guard lock(tokenMu);
  // A second instance stays inactive, so its destructor leaves the first one's token and handler
  // in place.
  if (activeToken) return;
  activeToken = token;
  interruptedOnce = false;
  impl_->active = SetConsoleCtrlHandler(onConsoleEvent, TRUE) != 0;
  if (!impl_->active) activeToken.reset();
}

InterruptCancel::~InterruptCancel() {
  if (!impl_->active) return;
  SetConsoleCtrlHandler(onConsoleEvent, FALSE);
  std::lock_guard lock(tokenMu);
  activeToken.reset();
}

}  // namespace stewdesk::capture
