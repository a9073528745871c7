// Sending a compiled package to the protest service from the Studio: the
// advisory precheck, and the submission that runs on its request's thread
// while the page polls its progress by package id.
#pragma once

#include <memory>
#include <string>

#include "internal/base/cancel.h"
#include "internal/base/clock.h"
#include "internal/localui/replies.h"
#include "internal/localui/submit_state.h"
#include "internal/serviceclient/http_transport.h"

namespace stewdesk::localui {

// The service address and token as sign-in resolved them for the request.
struct ServiceAccess {
  std::string Address;      // empty: none configured
  std::string Token;        // empty: not signed in
  std::string SessionPath;  // cleared when the service refuses the token
  std::shared_ptr<serviceclient::Transport> HTTP;  // null: a fresh libcurl transport
  const base::Clock* Clock = &base::RealClock();   // the submission time
};

inline constexpr const char* kVerificationRequiredMessage =
    "Verification required: enter your one-time verification code first";

// "POST /api/packages/{id}/precheck" on a confined package folder.
Reply runPrecheck(const std::string& pkgDir, const ServiceAccess& access);

// "POST /api/packages/{id}/submit" on a confined package folder, through
// uploader::SubmitPackageFolder. A package whose "protest.json" cannot be
// read or decoded is refused before anything is sent or written; the
// package stays marked as being submitted until this returns, so it cannot
// be deleted meanwhile. Every request to the service is sent under cancel
// (the request's own token: a closed page stops the upload in flight).
Reply runSubmit(SubmitState& submits, const std::string& id, const std::string& pkgDir, const ServiceAccess& access,
                bool runAI, const base::CancelToken& cancel = base::CancelToken());

// The lenient bodies of both routes: {"worker_url", "run_ai"}; anything
// that does not decode counts as empty.
struct PackageServiceBody {
  std::string WorkerURL;
  bool RunAI = false;
};
PackageServiceBody parsePackageServiceBody(std::string_view body);

}  // namespace stewdesk::localui
