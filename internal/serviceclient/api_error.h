// An error reported by the service: status 300 or above. Attached to
// base::Error as its kind, so callers find it through any wrapping with
// base::As<serviceclient::APIError>(err) and read StatusCode (401 = the sign-in
// is no longer valid).
#pragma once

#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace stewdesk::serviceclient {

struct APIError : base::ErrorKind {
  int StatusCode = 0;
  std::string Message;           // the service's error text, or the raw body
  std::string Code;              // machine-readable code; may be empty
  std::string DownloadURL;       // where a newer client is, when sent
  std::string MinClientVersion;  // lowest accepted client, when sent

  // "HTTP %d (%s): %s" (status, code, message) with a code, else
  // "HTTP %d: %s".
  std::string Error() const;
};

// The error value for an APIError (message = its text form).
base::Error MakeAPIError(APIError e);

// Maps an error answer: a JSON body with a non-empty "error" gives all four
// fields; any other body becomes the message, trimmed of white space.
APIError APIErrorFromResponse(int status, std::string_view body);

}  // namespace stewdesk::serviceclient
