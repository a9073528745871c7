/*
 * Offers the telemetry memory as a named file mapping and receives broadcasts through a hidden
 * window on Windows. Commands reach the receiver only while WaitForInput dispatches messages:
 * Window::Proc queues them and Drain hands the queue over. Bind, WaitForInput and Drain therefore
 * have to run on the same thread. Ctrl-C, WM_CLOSE and WM_QUIT all set one stop flag, and the main
 * loop then ends and lets the destructors release everything.
 */
#include <windows.h>

#include <atomic>

#include "internal/base/wide_text.h"
#include "tools/kvsim/sim_channels.h"
#include "tools/kvsim/sim_window.h"

namespace stewdesk::kvsim {
namespace {

constexpr wchar_t kMappingName[] = L"Local\\KVSDKMemMapFileName";
constexpr wchar_t kReceiverClass[] = L"KvsimBroadcastReceiver";

// Atomic because Windows runs the console handler on a thread of its own.
std::atomic<bool> gStop{false};

// TRUE marks the event as handled, so on Ctrl-C the default handler does not end the process
// before the main loop can finish.
BOOL WINAPI onConsoleEvent(DWORD) {
  gStop = true;
  return TRUE;
}

// Call it right after the failed call, before another API call replaces the last error.
std::string lastError(const std::string& call) {
  return call + " failed: winapi error #" + std::to_string(GetLastError());
}

}  // namespace

// The hidden top-level window that takes the broadcast message (a message-
// only window would not: broadcasts go to top-level windows).
struct BroadcastReceiver::Window {
  HWND hwnd = nullptr;
  UINT message = 0;
  std::vector<ReceivedCommand> pending;

  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The pointer is stored only after CreateWindowExW returns. Messages sent during creation find
    // null here and take the default path.
    auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self != nullptr && msg == self->message) {
      // On 64-bit Windows both parameters are wider; the low 32 bits are kept.
      self->pending.push_back(ReceivedCommand{static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam)});
      return 0;
    }
    // Returning without DefWindowProcW keeps the window alive, so that the receiver's destructor
    // is what destroys it.
    if (msg == WM_CLOSE) {
      gStop = true;
      return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
};

base::Result<std::unique_ptr<TelemetryObject>> TelemetryObject::Create(const std::string& sessionText,
                                                                     const TelemetryValues& initial) {
  std::unique_ptr<TelemetryObject> t(new TelemetryObject());
  // Room to spare after the text, as the simulator reserves.
  t->layout_ = LayoutFor(sessionText.size() + 1 + 4096);
  t->name_ = base::NarrowUTF16(kMappingName);
  uint64_t size = t->layout_.totalSize;
  // INVALID_HANDLE_VALUE asks for memory backed by the paging file instead of a disk file. The
  // size is passed as its high and low 32 bits.
  HANDLE h = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, static_cast<DWORD>(size >> 32),
                                static_cast<DWORD>(size), kMappingName);
  if (h == nullptr) return base::Fail(lastError("CreateFileMappingW"));
  // For an existing name the call still succeeds and returns a handle to the other mapping. Only
  // the last error tells the cases apart, so it is read before any other call.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(h);
    return base::Fail("CreateFileMappingW: " + t->name_ + " exists already (is another simulator running?)");
  }
  void* p = MapViewOfFile(h, FILE_MAP_WRITE, 0, 0, static_cast<SIZE_T>(size));
  if (p == nullptr) {
    // The text is built before CloseHandle, which could change the last error.
    std::string err = lastError("MapViewOfFile");
    CloseHandle(h);
    return base::Fail(err);
  }
  t->mapping_ = reinterpret_cast<intptr_t>(h);
  t->mem_ = static_cast<unsigned char*>(p);
  // Connected only once the first values are in place.
  WriteInitialImage(t->mem_, t->layout_, false, sessionText);
  PublishValues(t->mem_, t->layout_, t->tick_, initial);
  SetConnected(t->mem_, true);
  return t;
}

TelemetryObject::~TelemetryObject() {
  if (mem_ == nullptr) return;
  // The mapping lives on while a reader holds a handle or view, so this flag is what tells it that
  // the simulator has gone.
  SetConnected(mem_, false);
  UnmapViewOfFile(mem_);
  // The mapping goes away with the last handle to it.
  CloseHandle(reinterpret_cast<HANDLE>(mapping_));
}

void TelemetryObject::Publish(const TelemetryValues& v) { PublishValues(mem_, layout_, ++tick_, v); }

std::optional<std::string> BroadcastAddress() { return "KVSDK_BROADCASTMSG"; }

base::Result<std::unique_ptr<BroadcastReceiver>> BroadcastReceiver::Bind(const std::string& address) {
  std::unique_ptr<BroadcastReceiver> r(new BroadcastReceiver());
  r->window_ = std::make_unique<Window>();
  // Each program that registers the same string gets the same message number, which lets sender
  // and receiver agree without sharing a constant.
  r->window_->message = RegisterWindowMessageW(base::WidenUTF8(address).c_str());
  if (r->window_->message == 0) return base::Fail(lastError("RegisterWindowMessageW"));
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = Window::Proc;
  wc.hInstance = instance;
  wc.lpszClassName = kReceiverClass;
  RegisterClassW(&wc);
  // No parent makes it top-level; without WS_VISIBLE it is not shown.
  HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, kReceiverClass, L"kvsim broadcast receiver", WS_POPUP, 0, 0, 0, 0,
                              nullptr, nullptr, instance, nullptr);
  if (hwnd == nullptr) return base::Fail(lastError("CreateWindowExW"));
  // Proc uses this raw pointer. It stays valid because the destructor destroys the window before
  // the window_ member is freed.
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(r->window_.get()));
  r->window_->hwnd = hwnd;
  r->path_ = address;
  return r;
}

BroadcastReceiver::~BroadcastReceiver() {
  if (window_ && window_->hwnd != nullptr) DestroyWindow(window_->hwnd);
}

std::vector<ReceivedCommand> BroadcastReceiver::Drain() {
  std::vector<ReceivedCommand> out;
  // The swap empties the queue in one step. No lock is needed, as Proc runs on this thread.
  out.swap(window_->pending);
  return out;
}

void InstallStopHandlers() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

bool StopRequested() { return gStop; }

// Both windows live on this thread: their messages (the broadcasts
// included) are dispatched here.
void WaitForInput(BroadcastReceiver&, SimWindow*, int timeoutMs) {
  // With no handles given, this waits for messages or the timeout alone.
  MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(timeoutMs), QS_ALLINPUT);
  MSG msg;
  // A null window handle takes messages for every window of this thread, and thread messages such
  // as WM_QUIT. Emptying the queue matters, as the wait above only wakes for new input.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) gStop = true;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace stewdesk::kvsim
