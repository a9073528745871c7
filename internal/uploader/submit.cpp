/*
 * Sends a protest package to the service: it finds or creates a remote draft, uploads the package
 * files one by one and then submits the draft. SubmitPackageWithProgress builds a Submission,
 * whose Run checks the package first and leaves the transfer to uploadAndSubmit. The draft id is
 * stored in the package and saved to disk as soon as the draft exists, so a later run can resume
 * it. A resumed draft that turns out to be gone is replaced by a fresh one, once; one that was
 * submitted meanwhile counts as success.
 */
#include "internal/uploader/submit.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "internal/base/files.h"
#include "internal/base/json_fields.h"
#include "internal/base/json_file.h"
#include "internal/base/json_record.h"
#include "internal/base/split.h"
#include "internal/base/text.h"
#include "internal/base/u8path.h"
#include "internal/base/url_escape.h"
#include "internal/uploader/draft_record.h"
#include "internal/uploader/progress_counter.h"

namespace stewdesk::uploader {
namespace {

constexpr double kMiB = 1048576.0;

// Sizes are shown in units of 1048576 bytes with one decimal, so 1572864 bytes reads "1.5".
std::string mb(int64_t bytes) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(bytes) / kMiB);
  return buf;
}

// Only these kinds may be skipped on resume, where the size is the sole comparison. Other files
// are sent again, since an edit can leave the size unchanged.
bool isMediaKind(const std::string& kind) { return kind == "clip" || kind == "mashup" || kind == "keyframe"; }

// How a failed service step of a resumed draft is judged.
enum class Verdict { kError, kAlreadySubmitted, kDraftGone };

// Errors that are not an APIError, such as a failed connection, say nothing about the draft and
// stay plain errors. A 403 is treated like a 404: the draft cannot be used any more.
Verdict judge(const base::Error& e) {
  const auto* api = base::As<serviceclient::APIError>(e);
  if (!api) return Verdict::kError;
  if (api->StatusCode == 409) return Verdict::kAlreadySubmitted;
  if (api->StatusCode == 403 || api->StatusCode == 404) return Verdict::kDraftGone;
  return Verdict::kError;
}

// kDraftGone is a signal to Run to start over, not a final result for the caller.
enum class Ending { kDone, kError, kDraftGone };

struct RunResult {
  Ending ending = Ending::kDone;
  SubmitOutcome outcome;
};

// Holds references to the client, the callback and the package, so these must outlive it; the
// directory and the cancel token are its own copies. Made for a single Run.
class Submission {
 public:
  Submission(const serviceclient::Client& c, std::string dir, bool runAI, const UploadProgressFn& cb,
             protest::ProtestPackage& pkg, base::CancelToken cancel)
      : c_(c), dir_(std::move(dir)), runAI_(runAI), cb_(cb), pkg_(pkg), cancel_(std::move(cancel)) {}

  SubmitOutcome Run();

 private:
  void report(UploadProgress p) const {
    if (cb_) cb_(p);
  }
  base::Result<std::string> createDraft(std::string& idOut);
  base::Result<std::map<std::string, int64_t>> listDraftAssets(const std::string& id);
  base::Status uploadFile(const std::string& id, const PackageFileInfo& f, const std::function<void(int64_t)>& sent);
  RunResult uploadAndSubmit(const std::string& id, const PackageSizeSummary& sum, bool resume);

  const serviceclient::Client& c_;
  std::string dir_;
  bool runAI_;
  const UploadProgressFn& cb_;
  protest::ProtestPackage& pkg_;
  // Every request is sent under it: cancelling stops the one in flight.
  base::CancelToken cancel_;
};

// Creates the remote draft and records its id in the package. idOut is set before the save, so if
// writing to disk fails the caller still learns which draft was created.
base::Result<std::string> Submission::createDraft(std::string& idOut) {
  auto req = c_.NewRequest(cancel_, "POST", "/api/protests", "application/json",
                           DraftRecordJson(pkg_).Dump(false));
  if (!req) return std::unexpected(req.error());
  auto answer = c_.DoJSON(std::move(*req));
  if (!answer) return std::unexpected(answer.error());
  std::string id = CreatedDraftID(*answer);
  if (id.empty()) return base::Fail("invalid create response: missing protest id");
  idOut = id;
  pkg_.RemoteProtestID = id;
  if (auto st = SavePackageJSON(dir_, pkg_); !st) return std::unexpected(st.error());
  return id;
}

// Returns the sizes of the assets the draft already holds, keyed by package path, which
// uploadAndSubmit compares with the local files.
base::Result<std::map<std::string, int64_t>> Submission::listDraftAssets(const std::string& id) {
  auto req =
      c_.NewRequest(cancel_, "GET", "/api/protests/" + EscapePathSegment(id) + "/assets", "", std::nullopt);
  if (!req) return std::unexpected(req.error());
  auto answer = c_.DoJSON(std::move(*req));
  if (!answer) return std::unexpected(answer.error());
  return DraftAssetSizes(*answer);
}

base::Status Submission::uploadFile(const std::string& id, const PackageFileInfo& f,
                                    const std::function<void(int64_t)>& sent) {
  namespace fs = std::filesystem;
  // Package paths use forward slashes, as the URL needs them; make_preferred converts them to the
  // platform's separator for local access.
  fs::path local = base::PathFromUTF8(dir_) / base::PathFromUTF8(f.Path).make_preferred();
  std::error_code ec;
  // Opening the file first yields a clear local error before any request is made. The handle is
  // closed at once, because the request gets the path and not the handle.
  FILE* probe = base::OpenFile(base::PathToUTF8(local), "rb");
  if (!probe) return base::Fail("open " + base::PathToUTF8(local) + ": " + base::ErrnoText(errno));
  std::fclose(probe);
  // Measured now, because the file may have changed since the package was inspected.
  auto sizeNow = fs::file_size(local, ec);
  int64_t size = ec ? 0 : static_cast<int64_t>(sizeNow);

  // The request starts with an empty body and is then pointed at the file, so the contents are not
  // loaded into a string here.
  auto req = c_.NewRequest(cancel_, "PUT",
                           "/api/protests/" + EscapePathSegment(id) + "/assets/" + EscapeRelPath(f.Path),
                           guessContentType(f.Path), std::string());
  if (!req) return std::unexpected(req.error());
  req->bodyFile = base::PathToUTF8(local);
  req->bodyFileSize = size;
  if (sent) {
    // The shared pointer lets the callback own the counter, which keeps it alive after the request
    // has been moved into DoJSON.
    auto counter = std::make_shared<ProgressCounter>(sent);
    req->bodyRead = [counter](int64_t n, bool atEnd) { counter->Read(n, atEnd); };
  }
  auto resp = c_.DoJSON(std::move(*req));
  if (resp) return {};
  const std::string prefix = f.Path + " (" + mb(size) + " MB): ";
  // The file name and size are put in front of the message, but the error stays an APIError with
  // its status code. Otherwise judge could no longer recognise a 409, 403 or 404 from an upload.
  if (const auto* api = base::As<serviceclient::APIError>(resp.error())) {
    serviceclient::APIError wrapped = *api;
    wrapped.Message = prefix + api->Message;
    return std::unexpected(serviceclient::MakeAPIError(std::move(wrapped)));
  }
  return std::unexpected(base::Error{prefix + resp.error().message, resp.error().kind});
}

// Uploads the files and submits the draft. T is the planned byte total, B the bytes counted so far
// and S the number of skipped files; B and S feed the progress reports.
RunResult Submission::uploadAndSubmit(const std::string& id, const PackageSizeSummary& sum, bool resume) {
  const int N = static_cast<int>(sum.Files.size());
  const int64_t T = sum.TotalUploadBytes;
  int64_t B = 0;
  int S = 0;
  auto fail = [&](const base::Error& e) { return RunResult{Ending::kError, {id, std::nullopt, std::unexpected(e)}}; };
  auto alreadySubmitted = [&](bool withSkipped) {
    UploadProgress p{"done", "", N, N, T, T, 100, withSkipped ? S : 0, "Protest already submitted."};
    report(p);
    return RunResult{Ending::kDone, {id, std::nullopt, {}}};
  };
  // A failed step after the draft exists: resumed drafts may have been
  // submitted meanwhile (409) or be gone (403/404).
  auto judged = [&](const base::Error& e) {
    // For a draft created in this run, these status codes are ordinary errors. This also means a
    // fresh draft never ends in kDraftGone.
    if (!resume) return fail(e);
    switch (judge(e)) {
      case Verdict::kAlreadySubmitted: return alreadySubmitted(true);
      case Verdict::kDraftGone: return RunResult{Ending::kDraftGone, {"", std::nullopt, std::unexpected(e)}};
      case Verdict::kError: break;
    }
    return fail(e);
  };

  std::map<std::string, int64_t> known;
  // For a fresh draft the map stays empty, so no file is skipped below.
  if (resume) {
    report({"preparing", "", 0, N, 0, T, 0, 0, "Checking existing remote draft assets..."});
    auto listed = listDraftAssets(id);
    if (listed) {
      known = std::move(*listed);
    } else {
      const auto* api = base::As<serviceclient::APIError>(listed.error());
      // A 404 with a blank or bare "not found" message is not taken as proof that the draft is
      // gone: the map stays empty and every file is uploaded. A 404 with a more specific message
      // goes to judged and leads to a new draft.
      bool plainNotFound = api && api->StatusCode == 404 &&
                           (base::TrimSpace(api->Message).empty() || base::EqualFoldASCII(api->Message, "not found"));
      if (!plainNotFound) return judged(listed.error());
    }
  }

  for (int k = 1; k <= N; ++k) {
    const PackageFileInfo& f = sum.Files[static_cast<size_t>(k - 1)];
    std::string counter = " (" + std::to_string(k) + "/" + std::to_string(N) + ")";
    auto it = known.find(f.Path);
    // Skipping needs a media kind, a known non-zero size and a remote asset of exactly that size.
    // The skipped bytes still count towards B, so the percentage reflects them.
    if (isMediaKind(f.Kind) && f.SizeBytes > 0 && it != known.end() && it->second == f.SizeBytes) {
      ++S;
      B += f.SizeBytes;
      report({"uploading", f.Path, k, N, B, T, UploadPercent(B, T), S, "Skipped already-uploaded " + f.Path + counter});
      continue;
    }
    const std::string message = "Uploading " + f.Path + counter + "...";
    report({"uploading", f.Path, k, N, B, T, UploadPercent(B, T), S, message});
    const int64_t before = B;
    int64_t sentTotal = 0;
    auto onSent = [&](int64_t n) {
      // The count is capped at the file size and B never moves backwards, even if more bytes are
      // read than expected. With before = 100 and a size of 50, reads of 30 and 40 give B = 130
      // and then 150, not 170.
      sentTotal += n;
      int64_t counted = f.SizeBytes > 0 ? std::min(sentTotal, f.SizeBytes) : sentTotal;
      B = std::max(B, before + counted);
      report({"uploading", f.Path, k, N, B, T, UploadPercent(B, T), S, message});
    };
    // Without a progress callback no read counter is installed; B is brought up to date after the
    // upload anyway.
    std::function<void(int64_t)> sentFn = cb_ ? std::function<void(int64_t)>(onSent) : nullptr;
    if (auto st = uploadFile(id, f, sentFn); !st) return judged(st.error());
    // Settles on the planned size whatever the read callbacks added up to, so deviations do not
    // carry over to the next file.
    B = f.SizeBytes > 0 ? before + f.SizeBytes : std::max(B, before + sentTotal);
  }

  // 97 lies between the cap of 95 for uploading and the final 100, so the bar moves on while the
  // service works.
  report({"submitting", "", N, N, T, T, 97, S,
          runAI_ ? "Finalizing protest submission & running Workers AI check..." : "Finalizing protest submission..."});
  base::Json body = base::Json::MakeObject();
  body.Add("run_ai", base::Json::Bool(runAI_));
  auto req = c_.NewRequest(cancel_, "POST", "/api/protests/" + EscapePathSegment(id) + "/submit",
                           "application/json", body.Dump(false));
  if (!req) return fail(req.error());
  auto answer = c_.DoJSON(std::move(*req));
  // A resumed draft may also prove submitted or gone at this step, so the answer goes through
  // judged, while a request that could not be built is a plain failure.
  if (!answer) return judged(answer.error());
  auto precheck = SubmitAnswerPrecheck(*answer);
  if (!precheck) return fail(precheck.error());
  report({"done", "", N, N, T, T, 100, S, "Submitted protest " + id});
  return RunResult{Ending::kDone, {id, std::move(*precheck), {}}};
}

SubmitOutcome Submission::Run() {
  if (std::string done = SubmittedRemoteID(pkg_); !done.empty()) {
    return {done, std::nullopt, base::Fail("package already submitted as " + done)};
  }
  // A blank id counts as no draft. Whether R is empty decides between creating and resuming.
  const std::string R = base::TrimSpace(pkg_.RemoteProtestID);
  auto sum = InspectPackageFiles(dir_);
  if (!sum) return {"", std::nullopt, std::unexpected(sum.error())};
  // Checked before anything is sent, so an oversize file leaves no half-filled draft behind. Only
  // the first such file is named.
  if (!sum->OversizeFiles.empty()) {
    const auto& f = sum->OversizeFiles.front();
    char limit[32];
    std::snprintf(limit, sizeof limit, "%.0f", static_cast<double>(kSingleFileLimitBytes) / kMiB);
    return {"", std::nullopt,
            base::Fail(f.Path + " (" + mb(f.SizeBytes) + " MB) exceeds the " + limit +
                       " MB single-file upload limit \u2014 re-render the package to compress video/screenshots")};
  }
  report({"preparing", "", 0, static_cast<int>(sum->Files.size()), 0, sum->TotalUploadBytes, 0, 0,
          "Preparing remote protest draft..."});
  std::string id = R;
  if (id.empty()) {
    std::string got;
    // got may be filled even on failure, namely when the draft was created but the package could
    // not be saved.
    if (auto created = createDraft(got); !created) return {got, std::nullopt, std::unexpected(created.error())};
    id = got;
  }
  // The resume flag comes from R, because id is non-empty by now in either case.
  RunResult first = uploadAndSubmit(id, *sum, !R.empty());
  if (first.ending != Ending::kDraftGone) return std::move(first.outcome);

  // The service no longer knows the draft: start a fresh one, once.
  pkg_.RemoteProtestID.clear();
  // Saved before the new draft is requested; if that request fails, the package on disk no longer
  // points to the lost draft.
  if (auto st = SavePackageJSON(dir_, pkg_); !st) return {"", std::nullopt, std::unexpected(st.error())};
  // The files are inspected again, as they may have changed during the first attempt; if that
  // fails, the earlier summary is used.
  auto again = InspectPackageFiles(dir_);
  const PackageSizeSummary& files = again ? *again : *sum;
  std::string fresh;
  if (auto created = createDraft(fresh); !created) return {fresh, std::nullopt, std::unexpected(created.error())};
  return std::move(uploadAndSubmit(fresh, files, false).outcome);
}

// The progress of a submission in its JSON form.
constexpr auto kUploadProgress = base::Record<UploadProgress>(
    "UploadProgress", base::Field<&UploadProgress::Phase>("phase"),
    base::Field<&UploadProgress::CurrentFile>("current_file", base::Emit::kOmitEmpty),
    base::Field<&UploadProgress::FileIndex>("file_index"), base::Field<&UploadProgress::TotalFiles>("total_files"),
    base::Field<&UploadProgress::BytesUploaded>("bytes_uploaded"),
    base::Field<&UploadProgress::TotalBytes>("total_bytes"), base::Field<&UploadProgress::Percent>("percent"),
    base::Field<&UploadProgress::SkippedFiles>("skipped_files", base::Emit::kOmitEmpty),
    base::Field<&UploadProgress::Message>("message", base::Emit::kOmitEmpty));

}  // namespace

// Zero skipped files and empty texts are left out, so the "current_file" key is absent while
// preparing and submitting.
base::Json ToJson(const UploadProgress& p) { return base::WriteRecord(kUploadProgress, p); }

// An empty result means the package is not marked submitted or carries no id; Run refuses only
// when an id is returned.
std::string SubmittedRemoteID(const protest::ProtestPackage& pkg) {
  if (pkg.Status != protest::kStatusSubmitted) return "";
  return base::TrimSpace(pkg.RemoteProtestID);
}

// Integer division rounds down: 50 of 200 bytes gives 4750 / 200 = 23. The cap keeps 96 to 100
// free for the steps after the upload, and a total of zero gives 0 instead of dividing by it.
int UploadPercent(int64_t uploaded, int64_t total) {
  if (total <= 0) return 0;
  return static_cast<int>(std::min<int64_t>(95, uploaded * 95 / total));
}

std::string EscapePathSegment(std::string_view s) {
  // "." and ".." would be folded away by the HTTP layer and move the
  // request to another endpoint; escaped dots stay one opaque segment.
  if (s == ".") return "%2E";
  if (s == "..") return "%2E%2E";
  return base::PathSegmentEscape(s);
}

// Segments are escaped separately so that the slashes between them survive: "media/../a.mp4"
// becomes "media/%2E%2E/a.mp4".
std::string EscapeRelPath(std::string_view rel) {
  std::string out;
  bool first = true;
  for (auto seg : base::Split(rel, '/')) {
    if (!first) out.push_back('/');
    out += EscapePathSegment(seg);
    first = false;
  }
  return out;
}

base::Status SavePackageJSON(const std::string& packageDir, const protest::ProtestPackage& pkg) {
  return base::WriteJSONFileAtomic(base::PathToUTF8(base::PathFromUTF8(packageDir) / protest::kProtestFile),
                                   protest::PackageToJson(pkg));
}

// Blocks until the submission ends. pkg is updated in place with the draft id, so the caller's
// copy matches what was saved to disk.
SubmitOutcome SubmitPackageWithProgress(const serviceclient::Client& c, const std::string& packageDir, bool runAI,
                                        const UploadProgressFn& progress, protest::ProtestPackage& pkg,
                                        const base::CancelToken& cancel) {
  return Submission(c, packageDir, runAI, progress, pkg, cancel).Run();
}

}  // namespace stewdesk::uploader
