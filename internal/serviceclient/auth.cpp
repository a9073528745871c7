// The three sign-in requests. They are not bound to a caller's context:
// only the client's time limit bounds them.
#include <nlohmann/json.hpp>

#include "internal/base/json.h"
#include "internal/base/text.h"
#include "internal/serviceclient/client.h"
#include "internal/serviceclient/session.h"

namespace stewdesk::serviceclient {

base::Result<RedeemResponse> Client::RedeemCode(std::string_view code) const {
  base::Json body = base::Json::MakeObject();
  body.Add("code", base::Json::Str(base::TrimSpace(code)));
  auto req = NewRequest(base::CancelToken(), "POST", "/api/auth/redeem", "application/json", body.Dump(false));
  if (!req) return std::unexpected(req.error());
  // The code is what proves the user; no earlier token goes with it.
  DelHeader(req->headers, "Authorization");
  RedeemResponse r;
  if (auto st = DoJSONInto(std::move(*req), r, DecodeRedeemResponse); !st) return std::unexpected(st.error());
  return r;
}

base::Result<TokenStatus> Client::WhoAmI() const {
  auto req = NewRequest(base::CancelToken(), "GET", "/api/auth/me", "", std::nullopt);
  if (!req) return std::unexpected(req.error());
  TokenStatus t;
  if (auto st = DoJSONInto(std::move(*req), t, DecodeTokenStatus); !st) return std::unexpected(st.error());
  return t;
}

base::Status Client::Logout() const {
  auto req = NewRequest(base::CancelToken(), "POST", "/api/auth/logout", "application/json", std::string("{}"));
  if (!req) return std::unexpected(req.error());
  return DoNoContent(std::move(*req));
}

}  // namespace stewdesk::serviceclient
