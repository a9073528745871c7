// setups: the local setup library and the cloud setups service from the
// command line. "setups <sub-command> [flags]"; every sub-command but
// "local" signs in first (which also checks that the service serves the
// environment). Each success prints one JSON document; a failure prints
// nothing on standard output.
#include "internal/setups/setups.h"

#include <cstdint>
#include <limits>
#include <ostream>

#include "cmd/stewdesk/commands.h"
#include "cmd/stewdesk/env_resolve.h"
#include "internal/base/flags.h"
#include "internal/base/json.h"
#include "internal/base/quote.h"
#include "internal/setups/vault_client.h"

namespace stewdesk::cmd {
namespace {

using base::CancelToken;

// Looks up the word after "setups" in a table and hands the remaining arguments to that
// sub-command's function. Such a function defines its flags on a SubFlags, parses them, signs in
// unless it is "local", calls the setups library and prints the result as its last step. Errors
// are returned as a base::Status, so standard output stays empty on failure. Flag values are
// reached through pointers that hold the defaults until Parse has run, so they are read after it.
constexpr char kEnvUsage[] = "environment profile";
constexpr char kWorkerURLUsage[] = "worker URL override";

// A sub-command's flag set named "setups <name>", with "env" and
// (for cloud sub-commands) "worker-url" already defined.
struct SubFlags {
  base::FlagSet fs;
  std::string* env = nullptr;
  // Stays null for a sub-command that is not a cloud one, so signIn() may not be called there.
  std::string* workerURL = nullptr;
  // Refers to the environment inside the caller's IO, which therefore has to outlive this object.
  const envprofile::EnvVars& vars;
  // Parse errors and flag help go to io.err. The name becomes part of the usage text: "share"
  // gives "Usage of setups share:".
  SubFlags(const std::string& name, IO& io, bool cloud) : fs("setups " + name, &io.err), vars(io.env) {
    env = fs.String("env", "", cloud ? kEnvUsage : envFlagUsage());
    if (cloud) workerURL = fs.String("worker-url", "", kWorkerURLUsage);
  }
  // Call it after Parse; before that both flags still hold their empty defaults.
  base::Result<SignedInClient> signIn() const { return setupClientFromEnv(*env, *workerURL, vars); }
};

base::Status print(IO& io, const base::Json& j) {
  io.out << base::MarshalForOutput(j);
  return {};
}

// Prints a service answer, or returns its error unchanged.
template <class T, class ToJson>
base::Status printResult(IO& io, const base::Result<T>& r, ToJson toJson) {
  // A failed result holds no value, so the error has to leave here before toJson reads *r.
  if (!r) return std::unexpected(r.error());
  return print(io, toJson(*r));
}

// Resolves the profile without signing in, so it works with no session and no network.
base::Status runLocal(const Args& args, IO& io) {
  SubFlags f("local", io, false);
  if (auto st = f.fs.Parse(args); !st) return st;
  auto resolved = resolveEnvProfile(*f.env, io.env);
  if (!resolved) return std::unexpected(resolved.error());
  const envprofile::Profile& p = resolved->profile;
  // A folder that does not exist yet gives an empty list and success, not an error.
  auto list = setups::ScanLocalSetups(p.SetupsDir);
  if (!list) return std::unexpected(list.error());
  // Keys are printed in the order in which they are added, and a test compares the whole text.
  base::Json out = base::Json::MakeObject();
  out.Add("korvane_env", base::Json::Str(p.Name));
  out.Add("setups", setups::ToJson(*list));
  out.Add("setups_dir", base::Json::Str(p.SetupsDir));
  return print(io, out);
}

base::Status runList(const Args& args, IO& io) {
  SubFlags f("list", io, true);
  // Extra flags have to be defined before Parse, which refuses a flag it does not know.
  std::string* car = f.fs.String("car", "", "optional car directory filter");
  if (auto st = f.fs.Parse(args); !st) return st;
  auto signedIn = f.signIn();
  if (!signedIn) return std::unexpected(signedIn.error());
  return printResult(io, setups::ListSetups(signedIn->client, base::CancelToken(), *car),
                     [](const auto& list) { return base::Json::ArrayOf(list, setups::SetupFamilyJson); });
}

// Serves two requests: with --family the file becomes the next version of that family, without it
// the file starts a new family.
base::Status runUpload(const Args& args, IO& io) {
  SubFlags f("upload", io, true);
  std::string* file = f.fs.String("file", "", "relative path under setups_dir (car_dir/name.sto)");
  std::string* family = f.fs.String("family", "", "existing setup family ID (adds next version)");
  std::string* name = f.fs.String("name", "", "setup family name (for new family)");
  std::string* track = f.fs.String("track", "", "track name");
  std::string* season = f.fs.String("season", "", "season tag");
  std::string* notes = f.fs.String("notes", "", "version notes");
  if (auto st = f.fs.Parse(args); !st) return st;
  // Checked before signing in, so a forgotten flag costs no request.
  if (file->empty()) return base::Fail("--file <car_dir/file.sto> is required");
  auto signedIn = f.signIn();
  if (!signedIn) return std::unexpected(signedIn.error());
  // The file is read (and refused when it leaves the folder) before any
  // byte of it is sent.
  auto local = setups::ReadLocalSetupBytes(signedIn->profile.SetupsDir, *file);
  // The folder comes from the signed-in profile, so reading cannot happen earlier. A refused file
  // has therefore already caused the version check of the sign-in, but no upload.
  if (!local) return std::unexpected(local.error());

  const serviceclient::Client& c = signedIn->client;
  // On this branch just the notes are added to the file's data; --name, --track and --season
  // describe a new family and are not sent.
  if (!family->empty()) {
    auto req = setups::UploadRequestFor<setups::AddSetupVersionRequest>(*local);
    req.Notes = *notes;
    return printResult(io, setups::UploadSetupVersion(c, base::CancelToken(), *family, req),
                       setups::AddVersionResponseJson);
  }
  // UploadRequestFor fills in what follows from the file, such as car folder, file name and data;
  // the lines below add what the user typed.
  auto req = setups::UploadRequestFor<setups::CreateSetupRequest>(*local);
  req.TrackName = *track;
  req.Name = *name;
  req.SeasonTag = *season;
  req.Notes = *notes;
  return printResult(io, setups::CreateSetup(c, base::CancelToken(), req), setups::CreateSetupResponseJson);
}

base::Status runDiff(const Args& args, IO& io) {
  SubFlags f("diff", io, true);
  std::string* family = f.fs.String("family", "", "setup family ID");
  // The default 0 stands for "not given", since version numbers start at 1.
  int64_t* from = f.fs.Int("from", 0, "from version number");
  int64_t* to = f.fs.Int("to", 0, "to version number");
  if (auto st = f.fs.Parse(args); !st) return st;
  // "--from 0 --to 2" is refused just like a missing --from. The order of the two numbers is not
  // checked here, so "--from 3 --to 1" goes on to the service.
  if (family->empty() || *from < 1 || *to < 1) return base::Fail("--family, --from, and --to are required");
  auto signedIn = f.signIn();
  if (!signedIn) return std::unexpected(signedIn.error());
  return printResult(io, setups::DiffSetupVersions(signedIn->client, base::CancelToken(), *family, *from, *to),
                     setups::SetupDiffResponseJson);
}

base::Status runShare(const Args& args, IO& io) {
  SubFlags f("share", io, true);
  std::string* family = f.fs.String("family", "", "setup family ID");
  // A version below 1 (the default 0) shares the latest one; a lifetime of
  // 0 days leaves it to the service, and a negative one is a mistake.
  int64_t* version = f.fs.IntInRange("version", 0, std::numeric_limits<int64_t>::min(),
                                     std::numeric_limits<int32_t>::max(), "optional specific version number");
  // The range is enforced while parsing, so -1 or 3651 fails before the sign-in.
  int64_t* days = f.fs.IntInRange("days", 7, 0, 3650, "share expiration in days");
  if (auto st = f.fs.Parse(args); !st) return st;
  if (family->empty()) return base::Fail("--family is required");
  auto signedIn = f.signIn();
  if (!signedIn) return std::unexpected(signedIn.error());
  setups::CreateSetupShareRequest req;
  // For 0 or -1 the field stays unset and is left out of the request body; "--version 1" sends
  // "version_num":1.
  if (*version >= 1) req.VersionNum = *version;
  // Set even when it is 0; the request body then leaves the field out, so "--days 0" alone sends
  // {}.
  req.ExpiresInDays = *days;
  return printResult(io, setups::CreateSetupShare(signedIn->client, base::CancelToken(), *family, req),
                     setups::SetupShareJson);
}

// Downloads a setup by share code or by family and version, then installs it below the profile's
// setups folder.
base::Status runInstall(const Args& args, IO& io) {
  SubFlags f("install", io, true);
  std::string* code = f.fs.String("code", "", "share code (S-XXXXX-XXXXX)");
  std::string* family = f.fs.String("family", "", "owned setup family ID");
  int64_t* version = f.fs.Int("version", 0, "version number (required with --family)");
  std::string* subdir = f.fs.String("subdir", "Shared", "target subfolder under setups/<car_dir>");
  if (auto st = f.fs.Parse(args); !st) return st;
  auto signedIn = f.signIn();
  if (!signedIn) return std::unexpected(signedIn.error());
  const envprofile::Profile& p = signedIn->profile;

  // This check comes after the sign-in, unlike in the other sub-commands: "setups install" without
  // a session reports the missing sign-in, and a test expects that message.
  if (code->empty() && (family->empty() || *version < 1)) {
    return base::Fail("either --code or (--family and --version) is required");
  }
  // A code wins over a family: the share decides the version.
  auto dl = !code->empty() ? setups::DownloadSharedSetup(signedIn->client, base::CancelToken(), *code, std::nullopt)
                           : setups::DownloadSetupVersion(signedIn->client, base::CancelToken(), *family, *version);
  // A failed download ends here, before anything is written to the setups folder.
  if (!dl) return std::unexpected(dl.error());
  auto installed = setups::InstallDownloadedSetup(p.SetupsDir, p.Name, *dl, *subdir);
  // The error may be read only when the install failed, hence the null for success. An error of
  // another type also gives null and is returned unchanged by printResult.
  if (const auto* other = installed ? nullptr : base::As<setups::DownloadEnvMismatch>(installed.error())) {
    return base::Fail("downloaded setup env " + base::Quote(other->DownloadEnv) + " mismatches active profile " +
                      base::Quote(p.Name));
  }
  return printResult(io, installed, [](const setups::InstallResult& r) { return setups::ToJson(r); });
}

struct SubCommand {
  std::string_view name;
  base::Status (*run)(const Args& args, IO& io);
};

// Names are compared exactly, so "LOCAL" is unknown. A new sub-command needs a row here and a
// mention in both usage texts.
constexpr SubCommand kSubCommands[] = {
    {"local", runLocal}, {"list", runList},   {"upload", runUpload},
    {"diff", runDiff},   {"share", runShare}, {"install", runInstall},
};

std::string setupsHelp() {
  return "Usage: stewdesk setups <local|list|upload|diff|share|install> [flags]\n"
         "  local      list the .sto files of the environment's setups folder (offline)\n"
         "  list       list the setup families in the cloud vault\n"
         "  upload     upload a local setup as a new family or a new version\n"
         "  diff       compare two versions of a setup family\n"
         "  share      make a share code for a setup family\n"
         "  install    download a shared or owned setup and install it\n"
         "Run \"stewdesk setups <sub-command> -h\" for its flags.\n";
}

}  // namespace

// Help is recognised here in the first position; in "setups diff -h" the flag set of diff handles
// it.
base::Status RunSetups(const Args& args, IO& io) {
  // Has to come first, because the lines below read args[0].
  if (args.empty()) return base::Fail("usage: stewdesk setups <local|list|upload|diff|share|install> [flags]");
  if (base::IsHelpArg(args[0])) return base::HelpRequested(io.err, setupsHelp());
  for (const auto& sub : kSubCommands) {
    // The name itself is dropped: "diff --from 1" reaches runDiff as "--from 1".
    if (args[0] == sub.name) return sub.run(Args(args.begin() + 1, args.end()), io);
  }
  return base::Fail("unknown setups subcommand " + base::Quote(args[0]));
}

}  // namespace stewdesk::cmd
