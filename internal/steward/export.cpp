// The archive is written with libzip: clips and stills are stored as they
// are (already compressed), the text files deflated.
#include "internal/steward/export.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include <fmt/format.h>
#include <zip.h>

#include "internal/base/confine.h"
#include "internal/base/files.h"
#include "internal/base/sha256.h"
#include "internal/base/temp_file.h"
#include "internal/base/u8path.h"
#include "internal/protest/layout.h"
#include "internal/steward/angles.h"

namespace stewdesk::steward {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kReportFile = "report.txt";

// Discarding drops the pending changes and frees the handle, so every early return in writeArchive
// leaves without writing an archive.
struct ArchiveCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

// Copies the text, because libzip's own string belongs to the archive handle.
std::string zipError(zip_t* z) { return zip_strerror(z); }

// Chooses stored or deflated in addFile; the endings are compared with their case.
bool isMedia(std::string_view name) { return name.ends_with(".mp4") || name.ends_with(".jpg"); }

// Hashes the open file from its start and rewinds it.
base::Result<std::string> digestOf(std::FILE* f, const std::string& shown) {
  base::Sha256 h;
  std::vector<char> buf(1 << 16);
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) h.Update(std::string_view(buf.data(), n));
  // fread returns 0 at the end and on an error alike; without ferror a broken read would give the
  // digest of half a file.
  if (std::ferror(f) || std::fseek(f, 0, SEEK_SET) != 0) return base::Fail("read " + shown + ": read error");
  return h.FinalHex();
}

// Adds dir/rel as rel, read through the handle its digest was taken from.
base::Status addFile(zip_t* z, const fs::path& dir, const std::string& rel, std::vector<ExportEntry>& entries) {
  const std::string path = base::PathToUTF8(dir / base::PathFromUTF8(rel));
  std::error_code ec;
  // A missing file and one of another type are refused alike, before anything is opened.
  if (base::LinkType(base::PathFromUTF8(path), ec) != fs::file_type::regular) return base::Fail(rel + " is missing or not a regular file of the package");
  std::FILE* f = base::OpenFile(path, "rb");
  if (!f) return std::unexpected(base::PathError("open", path, errno));
  auto digest = digestOf(f, path);
  if (!digest) {
    std::fclose(f);
    return std::unexpected(digest.error());
  }
  // From 0 with length -1 means the whole file. Once the source exists it owns f and closes it;
  // until then f has to be closed here.
  zip_source_t* src = zip_source_filep(z, f, 0, -1);
  if (!src) {
    std::fclose(f);
    return base::Fail("archive " + rel + ": " + zipError(z));
  }
  const zip_int64_t idx = zip_file_add(z, rel.c_str(), src, ZIP_FL_ENC_UTF_8);
  if (idx < 0) {
    // The archive takes the source only when the add succeeds. Freeing it here also closes f, so
    // an fclose as well would close it twice.
    zip_source_free(src);
    return base::Fail("archive " + rel + ": " + zipError(z));
  }
  zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), isMedia(rel) ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
  entries.push_back({rel, *digest});
  return {};
}

base::Status addText(zip_t* z, std::string_view name, const std::string& text) {
  // libzip keeps the buffer until the archive is closed: a copy it frees.
  void* copy = std::malloc(text.size() + 1);
  // The extra byte in the allocation keeps an empty text from looking like a lack of memory, as
  // malloc(0) may return null.
  if (!copy) return base::Fail("archive: out of memory");
  std::memcpy(copy, text.data(), text.size());
  // The final 1 hands the copy to libzip, which releases it with free, hence malloc above.
  zip_source_t* src = zip_source_buffer(z, copy, text.size(), 1);
  if (!src) {
    std::free(copy);
    return base::Fail("archive " + std::string(name) + ": " + zipError(z));
  }
  const zip_int64_t idx = zip_file_add(z, std::string(name).c_str(), src, ZIP_FL_ENC_UTF_8);
  if (idx < 0) {
    zip_source_free(src);
    return base::Fail("archive " + std::string(name) + ": " + zipError(z));
  }
  return {};
}

// Whether target lies inside dir (or is dir), after resolving links; a
// path that cannot be resolved at all is not inside.
bool inside(const fs::path& target, const fs::path& dir) {
  auto t = base::RealPathToBe(target);
  auto d = base::RealPathToBe(dir);
  // Both paths have to resolve before they are compared.
  return t && d && base::IsInside(*d, *t, base::FolderItself::Inside);
}

base::Status writeArchive(const PackageContents& pc, const CheckReport& report, const std::string& tmpPath,
                          std::vector<ExportEntry>& entries) {
  int err = 0;
  // The temporary file already exists and is empty; truncating makes libzip start afresh instead
  // of reading it as an archive.
  Archive z(zip_open(tmpPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err));
  // There is no handle to ask for the error, so the text is built from the code.
  if (!z) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    std::string msg = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return base::Fail("create archive " + tmpPath + ": " + msg);
  }
  const fs::path dir = base::PathFromUTF8(pc.Dir);
  // These three are required: addFile fails on a missing one, which refuses the export even when
  // FileProblems is empty.
  for (std::string_view name : {protest::kDossierFile, protest::kTelemetryFile, protest::kMashupFile}) {
    if (auto st = addFile(z.get(), dir, std::string(name), entries); !st) return st;
  }
  bool clipsDir = false, stillsDir = false;
  for (const auto& rel : pc.MediaFiles) {
    bool& made = rel.starts_with(protest::kClipsDir) ? clipsDir : stillsDir;
    if (!made) {
      // Each folder gets its own entry just before its first file: "clips/a.mp4" has its slash at
      // 5, so the first 6 characters, "clips/", are taken.
      const std::string folder = rel.substr(0, rel.find('/') + 1);
      if (zip_dir_add(z.get(), folder.c_str(), ZIP_FL_ENC_UTF_8) < 0) return base::Fail("archive " + folder + ": " + zipError(z.get()));
      made = true;
    }
    if (auto st = addFile(z.get(), dir, rel, entries); !st) return st;
  }
  // Built after all other files are added, since their digests must be complete; the report cannot
  // list its own.
  const std::string text = FormText(pc, report) +
                           "\nSHA-256 of every other file in this archive (check with: sha256sum -c):\n" +
                           DigestLines(entries);
  if (auto st = addText(z.get(), kReportFile, text); !st) return st;
  // libzip reads the sources and writes the archive only now. On failure the handle stays valid,
  // so the message can be read and the closer still discards it.
  if (zip_close(z.get()) != 0) return base::Fail("write archive: " + zipError(z.get()));
  z.release();  // zip_close freed it
  entries.push_back({std::string(kReportFile), base::Sha256Hex(text)});
  return {};
}

}  // namespace

base::Result<std::vector<ExportEntry>> WriteExport(const PackageContents& pc, const CheckReport& report,
                                                   const std::string& outPath) {
  if (!pc.Facts.FileProblems.empty()) {
    return base::Fail("the package is not whole (" + JoinText(pc.Facts.FileProblems, "; ") +
                      "): render it again before exporting");
  }
  const fs::path out = base::PathFromUTF8(outPath);
  // Tested before any folder is made, so a refused path leaves nothing in the package.
  if (inside(out, base::PathFromUTF8(pc.Dir))) {
    return base::Fail("the archive cannot be written inside the package folder: choose another --out");
  }
  fs::path folder = out.parent_path();
  if (folder.empty()) folder = ".";
  if (auto st = base::MakeDirs(base::PathToUTF8(folder), protest::kPackageDirPerm); !st) return std::unexpected(st.error());
  // The same folder as the target, so the final rename stays on one file system. For protest.zip
  // the pattern is ".protest.zip.*.partial".
  auto tmp = base::TempFile::Create(base::PathToUTF8(folder), "." + base::PathToUTF8(out.filename()) + ".*.partial", outPath);
  if (!tmp) return std::unexpected(tmp.error());
  std::vector<ExportEntry> entries;
  // libzip writes the archive beside the temporary file and moves it over
  // it, keeping its permissions.
  base::Status st = tmp->Chmod(protest::kPackageFilePerm);
  // Each step runs only if the one before it succeeded. The handle is closed first, because libzip
  // replaces the file by its path.
  if (st) st = tmp->Close();
  if (st) st = writeArchive(pc, report, tmp->Path(), entries);
  if (st) st = tmp->RenameTo(outPath);
  // outPath is not touched before RenameTo, so removing the temporary file is all the cleanup a
  // failure needs.
  if (!st) {
    tmp->Remove();
    return std::unexpected(st.error());
  }
  return entries;
}

}  // namespace stewdesk::steward
