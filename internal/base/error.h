// Errors as values: a message plus an optional typed cause that survives
// wrapping, so callers can ask "is this a service error?" after context has
// been added in front of the message.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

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

// Messages of the operating system in the usual lower-case form
// ("open /x: no such file or directory").
std::string ErrnoText(int err);
Error PathError(std::string_view op, std::string_view path, int err);

}  // namespace stewdesk::base
