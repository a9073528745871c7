// libFuzzer target: parses any byte string as a replay and decodes its
// frame stream, both between its tags and over the whole image, touching
// every decoded value so that out-of-bounds reads show under ASan.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "internal/replay/replay.h"

namespace {

volatile double sink;

void touch(const std::vector<stewdesk::replay::FrameData>& frames) {
  double acc = 0;
  for (const auto& f : frames) {
    for (const auto& c : f.RemoteCars) acc += c.DLat + c.Yaw + static_cast<double>(c.DLong);
    if (f.PlayerCarInputs) acc += f.PlayerCarInputs->Brake;
    if (f.PlayerCarState) acc += f.PlayerCarState->Vel[0];
    if (f.SessionTime) acc += f.SessionTime->SessionTimeHundredths;
  }
  if (!frames.empty()) acc += static_cast<double>(stewdesk::replay::ToJson(frames.front()).Dump(false).size());
  sink = acc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace stewdesk::replay;
  const std::string_view image(reinterpret_cast<const char*>(data), size);
  auto info = ParseReplayBytes("fuzz.rpy", image);
  const auto schema = FindLocalSchema(image);
  if (info) {
    sink = static_cast<double>(ToJson(*info).Dump(false).size());
    touch(DecodeFrames(image, info->PTPROffset, info->SRPROffset, schema));
  }
  // The stream decoder must hold on any bounds inside the image too.
  if (size > 1) touch(DecodeFrames(image, 1, static_cast<int64_t>(size), schema));
  return 0;
}
