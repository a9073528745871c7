// Sign-in records and their JSON forms.
#include "internal/serviceclient/session.h"

#include "internal/base/json_fields.h"
#include "internal/base/url.h"

namespace stewdesk::serviceclient {

base::Status DecodeTokenQuotas(const nlohmann::json& j, TokenQuotas& q) {
  return base::FieldReader(j, "TokenQuotas")
      .Int("max_protests", q.MaxProtests)
      .Int("used_protests", q.UsedProtests)
      .Int("max_prechecks", q.MaxPrechecks)
      .Int("used_prechecks", q.UsedPrechecks)
      .Int("max_upload_bytes", q.MaxUploadBytes)
      .Int("used_upload_bytes", q.UsedUploadBytes)
      .Int("max_setups", q.MaxSetups)
      .Int("used_setups", q.UsedSetups)
      .Done();
}

base::Status DecodeRedeemResponse(const nlohmann::json& j, RedeemResponse& r) {
  base::FieldReader f(j, "RedeemResponse");
  r.HasAllowedEnvs = f.Has("allowed_envs");
  return f.Str("token", r.Token)
      .Str("token_id", r.TokenID)
      .Str("label", r.Label)
      .StrList("allowed_envs", r.AllowedEnvs)
      .Int("expires_at", r.ExpiresAt)
      .StrList("scopes", r.Scopes)
      .Nested("quotas", [&](const nlohmann::json& q) { return DecodeTokenQuotas(q, r.Quotas); })
      .Done();
}

base::Status DecodeTokenStatus(const nlohmann::json& j, TokenStatus& t) {
  return base::FieldReader(j, "TokenStatus")
      .Str("token_id", t.TokenID)
      .Str("label", t.Label)
      .Str("korvane_env", t.KorvaneEnv)
      .StrList("supported_envs", t.SupportedEnvs)
      .StrList("allowed_envs", t.AllowedEnvs)
      .Int("expires_at", t.ExpiresAt)
      .StrList("scopes", t.Scopes)
      .Nested("quotas", [&](const nlohmann::json& q) { return DecodeTokenQuotas(q, t.Quotas); })
      .Done();
}

base::Status DecodeSession(const nlohmann::json& j, Session& s) {
  return base::FieldReader(j, "Session")
      .Str("worker_url", s.WorkerURL)
      .Str("token", s.Token)
      .Str("token_id", s.TokenID)
      .Str("label", s.Label)
      .StrList("allowed_envs", s.AllowedEnvs)
      .Int("expires_at", s.ExpiresAt)
      .Int("max_protests", s.MaxProtests)
      .Int("max_prechecks", s.MaxPrechecks)
      .Int("max_upload_bytes", s.MaxUploadBytes)
      .Done();
}

base::Json TokenQuotasJson(const TokenQuotas& q) {
  base::Json j = base::Json::MakeObject();
  j.Add("max_protests", base::Json::Int(q.MaxProtests));
  j.Add("used_protests", base::Json::Int(q.UsedProtests));
  j.Add("max_prechecks", base::Json::Int(q.MaxPrechecks));
  j.Add("used_prechecks", base::Json::Int(q.UsedPrechecks));
  j.Add("max_upload_bytes", base::Json::Int(q.MaxUploadBytes));
  j.Add("used_upload_bytes", base::Json::Int(q.UsedUploadBytes));
  j.Add("max_setups", base::Json::Int(q.MaxSetups));
  j.Add("used_setups", base::Json::Int(q.UsedSetups));
  return j;
}

base::Json SessionFileJson(const Session& s) {
  base::Json j = base::Json::MakeObject();
  j.Add("worker_url", base::Json::Str(s.WorkerURL));
  j.Add("token", base::Json::Str(s.Token));
  j.Add("token_id", base::Json::Str(s.TokenID));
  j.Add("label", base::Json::Str(s.Label));
  if (!s.AllowedEnvs.empty()) j.Add("allowed_envs", base::Json::StrArray(s.AllowedEnvs));
  j.Add("expires_at", base::Json::Int(s.ExpiresAt));
  j.Add("max_protests", base::Json::Int(s.MaxProtests));
  j.Add("max_prechecks", base::Json::Int(s.MaxPrechecks));
  j.Add("max_upload_bytes", base::Json::Int(s.MaxUploadBytes));
  return j;
}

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
