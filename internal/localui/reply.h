// An endpoint's answer before it is written: the status and the JSON body.
// The logic behind the routes returns these, so it runs and is tested
// without a server.
#pragma once

#include <string>

#include "internal/base/json.h"
#include "internal/localui/http_types.h"

namespace stewdesk::localui {

struct Reply {
  int Status = 200;
  base::Json Body;
};

inline Reply ErrorReply(int status, std::string_view message) {
  base::Json b = base::Json::MakeObject();
  b.Add("error", base::Json::Str(message));
  return Reply{status, std::move(b)};
}

// Writes the answer as every Studio endpoint does (replies.h).
void writeReply(Response& resp, const Reply& r);

}  // namespace stewdesk::localui
