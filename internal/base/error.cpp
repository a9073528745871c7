/*
 * Turns failure codes into "op path: reason" messages. The builders differ only in the kind of
 * code they take; each gets the reason text first and passes it through withReason, so all
 * messages share one shape.
 */
#include "internal/base/error.h"

#include <cctype>

namespace stewdesk::base {
namespace {

std::string lowerFirst(std::string s) {
  if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  return s;
}

std::string withReason(std::string_view op, std::string_view path, const std::string& reason) {
  return std::string(op) + " " + std::string(path) + ": " + reason;
}

}  // namespace

std::string ErrorCodeText(const std::error_code& ec) {
  // The category decides how the number is read, because on Windows the same value means different
  // things as an errno and as a native code.
  if (ec.category() == std::generic_category()) return ErrnoText(ec.value());
  if (ec.category() == std::system_category()) return SystemErrorText(static_cast<unsigned long>(ec.value()));
  return lowerFirst(ec.message());
}

Error PathError(std::string_view op, std::string_view path, int err) {
  return MakeError(withReason(op, path, ErrnoText(err)));
}

Error PathError(std::string_view op, std::string_view path, const std::error_code& ec) {
  return MakeError(withReason(op, path, ErrorCodeText(ec)));
}

Error SystemError(std::string_view op, std::string_view path, unsigned long code) {
  return MakeError(withReason(op, path, SystemErrorText(code)));
}

}  // namespace stewdesk::base
