// Errors as values: a message plus an optional typed cause that survives
// wrapping, so callers can ask "is this a service error?" after context has
// been added in front of the message.
//
// The error policy of the program:
// - A failure is a value (Result<T> or Status holding an Error); nothing
//   throws across a package boundary. Exceptions of libraries (JSON parser,
//   std::filesystem without error_code) are caught where the call is made
//   and turned into an Error there.
// - A message is short and lower-case, "op object: reason"; each layer that
//   passes it up may put its context in front (Wrap / FailWrap). Messages
//   never quote a secret or the raw text that was read.
// - The operating system's reason always comes from the one helper below
//   (ErrnoText, SystemErrorText, ErrorCodeText and the PathError / SystemError
//   builders), whichever call failed: errno values, native Windows codes and
//   std::error_code all read the same way.
// - A typed kind (ErrorKind) is attached only when a caller must act on the
//   error (a service status, a cancellation, an exit request); otherwise the
//   text is all there is.
// - Errors are printed once, by the command at the top; lower layers return
//   them. Clean-up after a failure is best effort and never replaces the
//   first error.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace stewdesk::base {

// Base of typed causes (service error, display refusal, cancellation, ...).
struct ErrorKind {
  virtual ~ErrorKind() = default;
};

struct Error {
  std::string message;
  std::shared_ptr<const ErrorKind> kind;  // null for plain errors

  const std::string& What() const { return message; }
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected(Error{std::move(message), nullptr});
}

template <class K>
std::unexpected<Error> FailWith(std::string message, K kind) {
  return std::unexpected(Error{std::move(message), std::make_shared<const K>(std::move(kind))});
}

inline Error MakeError(std::string message) { return Error{std::move(message), nullptr}; }

// "context: cause", keeping the cause's kind.
inline Error Wrap(std::string_view context, const Error& cause) {
  return Error{std::string(context) + ": " + cause.message, cause.kind};
}
inline std::unexpected<Error> FailWrap(std::string_view context, const Error& cause) {
  return std::unexpected(Wrap(context, cause));
}

// Finds the typed cause of an error through any wrapping; null when absent.
template <class K>
const K* As(const Error& e) {
  return dynamic_cast<const K*>(e.kind.get());
}

// The operation was cancelled (Ctrl-C, an abort request, a dropped client).
struct Cancelled : ErrorKind {};
inline Error CancelledError(std::string message = "context canceled") {
  return Error{std::move(message), std::make_shared<const Cancelled>()};
}

// A request to end the process with a status and nothing more printed:
// the flag parser uses it for "-h" (0) and for bad options (2).
struct ExitRequest : ErrorKind {
  int code = 0;
  explicit ExitRequest(int c) : code(c) {}
};

// The operating system's reason for a failure, in the words of the system
// the program runs on: on Linux the usual lower-case form without a final
// period ("no such file or directory"), on Windows Windows' own sentence
// ("The system cannot find the file specified.").
// An errno value (the C library's codes, on every platform; on Windows the
// text of the Windows code it stands for).
std::string ErrnoText(int err);
// A native code of the platform: GetLastError() on Windows, errno elsewhere
// (system_error_text_posix.cpp / system_error_text_win32.cpp, which also
// hold ErrnoText). A code the system has no text for reads
// "winapi error #<code>" or "error <code>".
std::string SystemErrorText(unsigned long code);
// A std::error_code of the generic or the system category (what
// std::filesystem reports), or of any other category through its message.
std::string ErrorCodeText(const std::error_code& ec);

// "op path: reason" from an errno value, a std::error_code, or a native code.
Error PathError(std::string_view op, std::string_view path, int err);
Error PathError(std::string_view op, std::string_view path, const std::error_code& ec);
Error SystemError(std::string_view op, std::string_view path, unsigned long code);

}  // namespace stewdesk::base
