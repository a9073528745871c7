// libFuzzer target: any text as the relative path of a setup to read, for
// upload, from a small setups folder that also holds a link leading out
// of it. A read may succeed only for the files inside; the name checks
// must agree with what was read.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "internal/setups/setups.h"

namespace fs = std::filesystem;
using namespace stewdesk;

namespace {

const std::string kInside = "inside setup file, 32 bytes long";
const std::string kOutside = "OUTSIDE the setups folder: never";

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// setups/car_a/base.sto, setups/car_a/Shared/x.sto, setups/car_a/out.sto
// (a link to ../secret.sto beside the folder).
const std::string& setupsDir() {
  static const std::string dir = [] {
    fs::path root = fs::temp_directory_path() / ("setups-read-fuzz-" + std::to_string(::getpid()));
    fs::remove_all(root);
    write(root / "setups/car_a/base.sto", kInside);
    write(root / "setups/car_a/Shared/x.sto", kInside);
    write(root / "secret.sto", kOutside);
    fs::create_symlink(root / "secret.sto", root / "setups/car_a/out.sto");
    return (root / "setups").string();
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string rel(reinterpret_cast<const char*>(data), size);
  auto r = setups::ReadLocalSetupBytes(setupsDir(), rel);
  if (r) {
    if (r->Bytes != kInside) __builtin_trap();
    if (!setups::ValidateCarDir(r->CarDir) || !setups::ValidateStoFilename(r->FileName)) __builtin_trap();
  }
  (void)setups::ValidateSubdir(rel);
  return 0;
}
