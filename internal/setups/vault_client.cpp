/*
 * Builds the requests for the cloud setups service and turns the answers into typed results. Each
 * call composes a path, adds a JSON body where one is needed and passes the request to a shared
 * helper: doInto for a single record, listUnder for a list, doDownloadSetup for raw file bytes.
 * Revoking a share goes directly to the client, as it has no result to decode. A request that
 * could not be built is returned as an error before anything is sent.
 */
#include "internal/setups/vault_client.h"

#include "internal/base/json_fields.h"
#include "internal/base/text.h"
#include "internal/base/url_escape.h"

namespace stewdesk::setups {
namespace {

constexpr char kJSON[] = "application/json";

// Escaping keeps an identifier within one path segment: a "/" inside it cannot add a level, so the
// suffixes the callers append stay where they belong.
std::string familyPath(std::string_view familyID) { return "/api/setups/" + base::PathSegmentEscape(familyID); }

// Takes the request still wrapped in its Result, so callers can pass NewRequest's outcome straight
// in. On a failed call or decode the partly filled record is discarded and only the error is
// returned.
template <class T>
base::Result<T> doInto(const serviceclient::Client& c, base::Result<serviceclient::Request> req,
                       base::Status (*decode)(const nlohmann::json&, T&)) {
  if (!req) return std::unexpected(req.error());
  T out{};
  if (auto st = c.DoJSONInto(std::move(*req), out, decode); !st) return std::unexpected(st.error());
  return out;
}

// The list under key in an object answer; missing or null gives an empty list.
template <class T>
base::Result<std::vector<T>> listUnder(const serviceclient::Client& c, base::Result<serviceclient::Request> req,
                                       const char* key,
                                       base::Status (*decodeList)(const nlohmann::json&, std::vector<T>&)) {
  if (!req) return std::unexpected(req.error());
  auto j = c.DoJSON(std::move(*req));
  if (!j) return std::unexpected(j.error());
  std::vector<T> out;
  // An answer without any JSON value counts as an empty list, not as a decoding error.
  if (!*j) return out;
  // The reader hands the value under key to decodeList, which fills out. The list is returned only
  // if Done reports no error, so a half-decoded list never reaches the caller.
  auto st = base::FieldReader(**j, "response")
                .Nested(key, [&](const nlohmann::json& v) { return decodeList(v, out); })
                .Done();
  if (!st) return base::FailWrap("decode response", st.error());
  return out;
}

}  // namespace

base::Result<std::vector<SetupFamily>> ListSetups(const serviceclient::Client& c, const base::CancelToken& ctx,
                                                  std::string_view carDir) {
  std::string path = "/api/setups";
  // A blank filter adds no query at all, which asks for the list unfiltered. Otherwise " ferrari "
  // is trimmed and sent as "?car_dir=ferrari".
  if (std::string car = base::TrimSpace(carDir); !car.empty()) path += "?car_dir=" + base::QueryEscape(car);
  return listUnder(c, c.NewRequest(ctx, "GET", path, "", std::nullopt), "setups", DecodeSetupFamilyList);
}

base::Result<CreateSetupResponse> CreateSetup(const serviceclient::Client& c, const base::CancelToken& ctx,
                                              const CreateSetupRequest& req) {
  // The body is serialised before the request is built, so req is not needed once NewRequest has
  // its text.
  std::string body = CreateSetupRequestJson(req).Dump(false);
  return doInto(c, c.NewRequest(ctx, "POST", "/api/setups", kJSON, std::move(body)), DecodeCreateSetupResponse);
}

base::Result<SetupDetailResponse> GetSetup(const serviceclient::Client& c, const base::CancelToken& ctx,
                                           std::string_view familyID) {
  return doInto(c, c.NewRequest(ctx, "GET", familyPath(familyID), "", std::nullopt), DecodeSetupDetailResponse);
}

base::Result<AddVersionResponse> UploadSetupVersion(const serviceclient::Client& c, const base::CancelToken& ctx,
                                                    std::string_view familyID, const AddSetupVersionRequest& req) {
  std::string body = AddSetupVersionRequestJson(req).Dump(false);
  return doInto(c, c.NewRequest(ctx, "POST", familyPath(familyID) + "/versions", kJSON, std::move(body)),
                DecodeAddVersionResponse);
}

base::Result<SetupDiffResponse> DiffSetupVersions(const serviceclient::Client& c, const base::CancelToken& ctx,
                                                  std::string_view familyID, int64_t fromVersion, int64_t toVersion) {
  // For identifier "abc" with versions 3 and 5 this gives "/api/setups/abc/diff?from=3&to=5". The
  // numbers are sent in the order given, without a check that the first is the lower.
  std::string path =
      familyPath(familyID) + "/diff?from=" + std::to_string(fromVersion) + "&to=" + std::to_string(toVersion);
  return doInto(c, c.NewRequest(ctx, "GET", path, "", std::nullopt), DecodeSetupDiffResponse);
}

base::Result<DownloadedSetup> DownloadSetupVersion(const serviceclient::Client& c, const base::CancelToken& ctx,
                                                   std::string_view familyID, int64_t versionNum) {
  std::string path = familyPath(familyID) + "/versions/" + std::to_string(versionNum) + "/download";
  // The answer is the file itself and not JSON, so doInto does not fit. The request is unwrapped
  // here because doDownloadSetup takes a plain one and checks the digest header itself.
  auto req = c.NewRequest(ctx, "GET", path, "", std::nullopt);
  if (!req) return std::unexpected(req.error());
  return doDownloadSetup(c, std::move(*req));
}

base::Result<SetupShare> CreateSetupShare(const serviceclient::Client& c, const base::CancelToken& ctx,
                                          std::string_view familyID, const CreateSetupShareRequest& req) {
  std::string body = CreateSetupShareRequestJson(req).Dump(false);
  return doInto(c, c.NewRequest(ctx, "POST", familyPath(familyID) + "/shares", kJSON, std::move(body)),
                DecodeSetupShare);
}

base::Result<std::vector<SetupShare>> ListSetupShares(const serviceclient::Client& c, const base::CancelToken& ctx,
                                                      std::string_view familyID) {
  return listUnder(c, c.NewRequest(ctx, "GET", familyPath(familyID) + "/shares", "", std::nullopt), "shares",
                   DecodeSetupShareList);
}

base::Status RevokeSetupShare(const serviceclient::Client& c, const base::CancelToken& ctx, std::string_view familyID,
                              std::string_view shareID) {
  // The two identifiers are escaped separately, so the "/shares/" between them remains a real path
  // separator.
  auto req = c.NewRequest(ctx, "DELETE", familyPath(familyID) + "/shares/" + base::PathSegmentEscape(shareID), "",
                          std::nullopt);
  if (!req) return std::unexpected(req.error());
  // Nothing is read from the answer: any status below 300 is a success,
  // whatever its body holds.
  return c.DoNoContent(std::move(*req));
}

base::Result<ResolvedSharedSetup> ResolveSharedSetup(const serviceclient::Client& c, const base::CancelToken& ctx,
                                                     std::string_view code) {
  base::Json body = base::Json::MakeObject();
  // Trimming lets a code pasted with surrounding spaces work. It travels in the JSON body, so it
  // needs no URL escaping.
  body.Add("code", base::Json::Str(base::TrimSpace(code)));
  return doInto(c, c.NewRequest(ctx, "POST", "/api/setups/shared/resolve", kJSON, body.Dump(false)),
                DecodeResolvedSharedSetup);
}

base::Result<DownloadedSetup> DownloadSharedSetup(const serviceclient::Client& c, const base::CancelToken& ctx,
                                                  std::string_view code, std::optional<int64_t> versionNum) {
  base::Json body = base::Json::MakeObject();
  body.Add("code", base::Json::Str(base::TrimSpace(code)));
  // The test is for presence, not value: a version of 0 is still sent, while an absent one leaves
  // the key out and the choice of version to the service.
  if (versionNum) body.Add("version_num", base::Json::Int(*versionNum));
  auto req = c.NewRequest(ctx, "POST", "/api/setups/shared/download", kJSON, body.Dump(false));
  if (!req) return std::unexpected(req.error());
  return doDownloadSetup(c, std::move(*req));
}

}  // namespace stewdesk::setups
