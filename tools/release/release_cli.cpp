/*
 * Command-line front end that creates signing keys and signs and checks release manifests.
 * RunReleaseTool picks a subcommand by the first argument and passes it the rest. The subcommands
 * parse their flags, check that the required ones are present before reading or writing files, and
 * hand failures back as a Status for the caller to report. Keys, manifests and the verification
 * summary go to out, while the signing summary goes to err.
 */
#include "tools/release/release_cli.h"

#include <chrono>
#include <filesystem>

#include "internal/base/files.h"
#include "internal/base/flags.h"
#include "internal/base/sha256.h"
#include "internal/base/split.h"
#include "internal/base/text.h"
#include "internal/base/timefmt.h"
#include "tools/release/signer.h"

namespace stewdesk::release {
namespace {

const char kUsage[] = "usage: stewdesk-release <keygen|pubkey|sign|verify> [flags] [files]";

// Shared by pubkey and sign. The check for an empty path makes a forgotten flag show up by its
// name and not as a file error.
base::Result<SigningKey> loadKey(const std::string& path) {
  if (path.empty()) return base::Fail("-key is required");
  auto pem = base::ReadFile(path);
  if (!pem) return std::unexpected(pem.error());
  return SigningKey::FromPEM(*pem);
}

base::Status runKeygen(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  base::FlagSet fs("keygen", &err);
  auto* outPath = fs.String("out", "", "where to write the new private key (PEM)");
  if (auto st = fs.Parse(args); !st) return st;
  if (outPath->empty()) return base::Fail("-out is required");
  // Replacing a private key would lose it for good, so an existing file stops the command before a
  // key is generated.
  if (std::filesystem::exists(*outPath)) return base::Fail("refusing to overwrite " + *outPath);
  auto key = SigningKey::Generate();
  if (!key) return std::unexpected(key.error());
  auto pem = key->PEM();
  if (!pem) return std::unexpected(pem.error());
  // Mode 0600 keeps the private key readable by its owner only. Just the public half is printed,
  // in the hex form that verify takes as -public-key.
  if (auto st = base::WriteFileAtomic(*outPath, *pem, 0600); !st) return st;
  out << key->PublicKeyHex() << "\n";
  return {};
}

base::Status runPubkey(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  base::FlagSet fs("pubkey", &err);
  auto* keyPath = fs.String("key", "", "private key file (PEM)");
  if (auto st = fs.Parse(args); !st) return st;
  auto key = loadKey(*keyPath);
  if (!key) return std::unexpected(key.error());
  out << key->PublicKeyHex() << "\n";
  return {};
}

base::Status runSign(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  base::FlagSet fs("sign", &err);
  auto* keyPath = fs.String("key", "", "private key file (PEM)");
  auto* version = fs.String("version", "", "release version, e.g. 1.2.3");
  auto* publishedAt = fs.String("published-at", "", "publication time (RFC 3339; default now, UTC)");
  auto* outPath = fs.String("out", "", "manifest file to write (default standard output)");
  if (auto st = fs.Parse(args); !st) return st;
  // Trimming first means that a version of nothing but spaces is refused too; the manifest stores
  // the trimmed text.
  if (base::TrimSpace(*version).empty()) return base::Fail("-version is required");
  if (fs.Args().empty()) return base::Fail("no executables given");
  auto key = loadKey(*keyPath);
  if (!key) return std::unexpected(key.error());

  updater::Manifest m;
  m.Version = base::TrimSpace(*version);
  m.PublishedAt = publishedAt->empty() ? base::FormatRFC3339UTC(std::chrono::system_clock::now()) : *publishedAt;
  for (const auto& path : fs.Args()) {
    std::string name = std::filesystem::path(path).filename().string();
    // Entries are keyed by bare file name, so a/app.exe and b/app.exe collide. Without this check
    // the second would silently replace the first.
    if (m.Files.contains(name)) return base::Fail("executable name " + name + " given twice");
    auto data = base::ReadFile(path);
    if (!data) return std::unexpected(data.error());
    m.Files[name] = updater::FileEntry{base::Sha256Hex(*data), static_cast<int64_t>(data->size())};
  }
  std::string payload = ManifestPayload(m);
  auto doc = SignedManifestDocument(payload, *key);
  if (!doc) return std::unexpected(doc.error());
  // A manifest the program would refuse must not leave the tool.
  if (auto v = updater::VerifyManifest(*doc, {key->PublicKey()}); !v) {
    return base::FailWrap("self-check of the signed manifest", v.error());
  }
  // Nothing but the document is printed in this case, so the output can be redirected straight
  // into a file.
  if (outPath->empty()) {
    out << *doc << "\n";
    return {};
  }
  if (auto st = base::WriteFileAtomic(*outPath, *doc, 0644); !st) return st;
  err << "signed " << m.Files.size() << " executable(s) for version " << m.Version << " into " << *outPath << "\n";
  return {};
}

base::Status runVerify(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  base::FlagSet fs("verify", &err);
  auto* keysHex = fs.String("public-key", "", "trusted public key(s), hex, comma-separated");
  if (auto st = fs.Parse(args); !st) return st;
  if (fs.Args().empty()) return base::Fail("no manifest given");
  std::vector<std::string> hexKeys;
  for (auto piece : base::Split(*keysHex, ',')) {
    // Empty pieces are skipped, so a doubled or trailing comma does no harm: "k1,,k2," gives two
    // keys.
    if (std::string k = base::TrimSpace(piece); !k.empty()) hexKeys.push_back(k);
  }
  if (hexKeys.empty()) return base::Fail("-public-key is required");
  auto keys = updater::ParsePublicKeysHex(hexKeys);
  if (!keys) return base::Fail("-public-key: each key must be 64 hex digits");
  auto doc = base::ReadFile(fs.Args()[0]);
  if (!doc) return std::unexpected(doc.error());
  // The signature comes first because the digests compared below prove nothing unless the list
  // that holds them is genuine.
  auto m = updater::VerifyManifest(*doc, *keys);
  if (!m) return std::unexpected(m.error());
  // Argument 0 is the manifest itself; the others are executables to compare with it. With no
  // others, only the manifest is verified.
  for (size_t i = 1; i < fs.Args().size(); ++i) {
    const std::string& path = fs.Args()[i];
    // The lookup uses the bare name, as runSign stored it, so a file may sit in another directory
    // but must not be renamed.
    std::string name = std::filesystem::path(path).filename().string();
    auto it = m->Files.find(name);
    if (it == m->Files.end()) return base::Fail("manifest does not list " + name);
    auto data = base::ReadFile(path);
    if (!data) return std::unexpected(data.error());
    // Ignoring case accepts a manifest whose hex digits are in upper case.
    if (!base::EqualFoldASCII(base::Sha256Hex(*data), it->second.SHA256)) return base::Fail("digest mismatch for " + name);
    // A size of 0 or less in the manifest counts as not given, and the file then passes on its
    // digest alone.
    if (it->second.Size > 0 && it->second.Size != static_cast<int64_t>(data->size())) {
      return base::Fail("size mismatch for " + name);
    }
  }
  // The count is of the manifest's entries, not of the files compared: checking one executable
  // against a manifest of three still reports 3.
  out << "manifest " << m->Version << " verified (" << m->Files.size() << " executable(s))\n";
  return {};
}

}  // namespace

base::Status RunReleaseTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return base::Fail(kUsage);
  // The empty check has to come before this, since begin() + 1 is not valid on an empty vector.
  std::vector<std::string> rest(args.begin() + 1, args.end());
  const std::string& cmd = args[0];
  if (cmd == "keygen") return runKeygen(rest, out, err);
  if (cmd == "pubkey") return runPubkey(rest, out, err);
  if (cmd == "sign") return runSign(rest, out, err);
  if (cmd == "verify") return runVerify(rest, out, err);
  return base::Fail(kUsage);
}

}  // namespace stewdesk::release
