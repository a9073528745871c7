// Update check and install, pinned to the active environment's address.
#include <nlohmann/json.hpp>

#include "internal/base/json_fields.h"
#include "internal/localui/env_state.h"
#include "internal/localui/handlers.h"
#include "internal/localui/replies.h"
#include "internal/localui/server.h"
#include "internal/localui/update_ops.h"

namespace stewdesk::localui {

void handleUpdateCheck(Server& s, const Request& req, Response& resp) {
  // A blank worker_url selects the pinned address. With nothing pinned either, base is a
  // successful empty string, and updateCheck answers without contacting a service.
  auto base = resolvePinnedUpdateURL(pinnedWorkerURL(activeProfile(s)), req.Query("worker_url"));
  if (!base) return writeErr(resp, 400, base.error().message);
  writeReply(resp, updateCheck(req.cancel, *base, {}));
}

void handleUpdateApply(Server& s, const Request& req, Response& resp) {
  std::string workerURL;
  bool force = false;
  // A body that does not decode leaves both empty.
  auto j = nlohmann::json::parse(req.body, nullptr, false);
  // A failed parse yields a discarded value, for which is_object is false, so it takes the same
  // path as an array or a number.
  if (j.is_object()) {
    std::string u;
    bool f = false;
    base::FieldReader r(j, "update");
    r.Str("worker_url", u).Bool("force", f);
    // The two fields are taken over together, so a body that fails decoding cannot leave force set
    // from a half-read request.
    if (r.Done()) {
      workerURL = u;
      force = f;
    }
  }
  auto base = resolvePinnedUpdateURL(pinnedWorkerURL(activeProfile(s)), workerURL);
  if (!base) return writeErr(resp, 400, base.error().message);
  writeReply(resp, updateApply(req.cancel, *base, force, {}));
}

}  // namespace stewdesk::localui
