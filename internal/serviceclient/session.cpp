// Sign-in records and their JSON forms.
#include "internal/serviceclient/session.h"

#include "internal/base/json_record.h"
#include "internal/base/text.h"

namespace stewdesk::serviceclient {
namespace {

using base::Emit;
using base::Field;

// Ties the JSON keys to the members for reading and writing alike. It stands before the two tables
// that nest it under "quotas", since they take it as a template argument.
constexpr auto kTokenQuotas = base::Record<TokenQuotas>(
    "TokenQuotas", Field<&TokenQuotas::MaxProtests>("max_protests"), Field<&TokenQuotas::UsedProtests>("used_protests"),
    Field<&TokenQuotas::MaxPrechecks>("max_prechecks"), Field<&TokenQuotas::UsedPrechecks>("used_prechecks"),
    Field<&TokenQuotas::MaxUploadBytes>("max_upload_bytes"), Field<&TokenQuotas::UsedUploadBytes>("used_upload_bytes"),
    Field<&TokenQuotas::MaxSetups>("max_setups"), Field<&TokenQuotas::UsedSetups>("used_setups"));

// The key "allowed_envs" is listed twice on purpose: the custom entry records whether it was sent,
// the plain field reads the list itself.
constexpr auto kRedeemResponse = base::Record<RedeemResponse>(
    "RedeemResponse",
    // Whether the service sent the list at all (an empty list is a list).
    base::Custom<RedeemResponse>("allowed_envs", nullptr,
                                 [](base::FieldReader& r, const char*, const auto& f, RedeemResponse& rec) {
                                   // An absent list and an empty one both leave AllowedEnvs empty,
                                   // and this flag is what tells them apart: "[]" gives true with
                                   // no entries, a missing key gives false.
                                   rec.HasAllowedEnvs = r.Has(f.key);
                                 }),
    Field<&RedeemResponse::Token>("token"), Field<&RedeemResponse::TokenID>("token_id"),
    Field<&RedeemResponse::Label>("label"), Field<&RedeemResponse::AllowedEnvs>("allowed_envs"),
    Field<&RedeemResponse::ExpiresAt>("expires_at"), Field<&RedeemResponse::Scopes>("scopes"),
    base::Nested<&RedeemResponse::Quotas, kTokenQuotas>("quotas"));

// The service's answer about a token already in use. Unlike the redemption table it has no
// presence flag, so a missing "allowed_envs" cannot be told from an empty one here.
constexpr auto kTokenStatus = base::Record<TokenStatus>(
    "TokenStatus", Field<&TokenStatus::TokenID>("token_id"), Field<&TokenStatus::Label>("label"),
    Field<&TokenStatus::KorvaneEnv>("korvane_env"), Field<&TokenStatus::SupportedEnvs>("supported_envs"),
    Field<&TokenStatus::AllowedEnvs>("allowed_envs"), Field<&TokenStatus::ExpiresAt>("expires_at"),
    Field<&TokenStatus::Scopes>("scopes"), base::Nested<&TokenStatus::Quotas, kTokenQuotas>("quotas"));

// The session file: the token with what the redemption said about it.
constexpr auto kSession = base::Record<Session>(
    "Session", Field<&Session::WorkerURL>("worker_url"), Field<&Session::Token>("token"),
    Field<&Session::TokenID>("token_id"), Field<&Session::Label>("label"),
    Field<&Session::AllowedEnvs>("allowed_envs", Emit::kOmitEmpty), Field<&Session::ExpiresAt>("expires_at"),
    Field<&Session::MaxProtests>("max_protests"), Field<&Session::MaxPrechecks>("max_prechecks"),
    Field<&Session::MaxUploadBytes>("max_upload_bytes"));

}  // namespace

// The decoders only pair a record with its table; a change to the accepted keys belongs in the
// table, not here.
base::Status DecodeTokenQuotas(const nlohmann::json& j, TokenQuotas& q) { return base::ReadRecord(kTokenQuotas, j, q); }
base::Status DecodeRedeemResponse(const nlohmann::json& j, RedeemResponse& r) {
  return base::ReadRecord(kRedeemResponse, j, r);
}
base::Status DecodeTokenStatus(const nlohmann::json& j, TokenStatus& t) { return base::ReadRecord(kTokenStatus, j, t); }
// Reads through the same table that SessionFileJson writes with, so renaming a key there changes
// both directions at once, and session files already saved would still carry the old key.
base::Status DecodeSession(const nlohmann::json& j, Session& s) { return base::ReadRecord(kSession, j, s); }

// The order of the fields in the table decides the order of the keys.
base::Json TokenQuotasJson(const TokenQuotas& q) { return base::WriteRecord(kTokenQuotas, q); }
base::Json SessionFileJson(const Session& s) { return base::WriteRecord(kSession, s); }

// Flattens the redemption into what the session file keeps. The limits for protests, prechecks and
// upload bytes are copied; the used counters, MaxSetups and Scopes are left behind, as Session has
// no place for them. HasAllowedEnvs is dropped too, so a list that was not sent and one sent empty
// give the same session, and the file omits the key for both.
Session SessionFromRedeem(const RedeemResponse& r, std::string_view workerURL) {
  Session s;
  s.WorkerURL = base::TrimSpaceAndSlashes(workerURL);
  s.Token = r.Token;
  s.TokenID = r.TokenID;
  s.Label = r.Label;
  s.AllowedEnvs = r.AllowedEnvs;
  s.ExpiresAt = r.ExpiresAt;
  s.MaxProtests = r.Quotas.MaxProtests;
  s.MaxPrechecks = r.Quotas.MaxPrechecks;
  s.MaxUploadBytes = r.Quotas.MaxUploadBytes;
  return s;
}

}  // namespace stewdesk::serviceclient
