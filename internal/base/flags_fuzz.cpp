// libFuzzer target: any bytes as a command line (arguments separated by
// NUL bytes) through the option parser with options of every kind.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "internal/base/flags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace stewdesk::base;
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back().push_back(static_cast<char>(data[i]));
    }
  }
  std::ostringstream err;
  FlagSet fs("fuzz", &err);
  fs.String("replay", "", "path to the `file`");
  fs.Int("n", 5, "how many");
  int64_t* fps = fs.IntInRange("fps", 60, 1, 240, "frames per second");
  double* speed = fs.Float("speed", 1.5, "play speed");
  fs.Bool("open", true, "open the browser");
  auto st = fs.Parse(args);
  if (st) {
    if (*fps < 1 || *fps > 240) __builtin_trap();  // a range holds whatever was typed
    if (fs.Args().size() > args.size()) __builtin_trap();
  } else if (!As<ExitRequest>(st.error())) {
    __builtin_trap();  // every refusal ends with a status
  }
  (void)speed;
  (void)IsHelpArg(args.front());
  return 0;
}
