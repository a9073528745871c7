/*
 * Checks recordings by running ffprobe and ffmpeg through RunProcess and reading what they
 * produce. ProbeClip parses JSON from standard output; ReadStillRGB has ffmpeg decode into a
 * scratch file and loads that.
 */
#include "tools/testsupport/recorded_media.h"

#include <nlohmann/json.hpp>

#include "tools/testsupport/process.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::testsupport {

using nlohmann::json;

ClipProbe ProbeClip(const std::filesystem::path& file, bool countFrames) {
  std::vector<std::string> argv = {"/usr/bin/ffprobe", "-v", "error"};
  // Without this option ffprobe reports no nb_read_frames, and the default below leaves frames at
  // 0.
  if (countFrames) argv.push_back("-count_frames");
  argv.insert(argv.end(), {"-select_streams", "v:0", "-show_entries",
                           "stream=codec_name,width,height,r_frame_rate,nb_read_frames:format=duration", "-of", "json",
                           file.string()});
  auto r = RunProcess(argv);
  ClipProbe p;
  if (r.status != 0) return p;
  json j = json::parse(r.out);
  const json& s = j["streams"][0];
  p.width = s.value("width", 0);
  p.height = s.value("height", 0);
  p.codec = s.value("codec_name", "");
  p.frameRate = s.value("r_frame_rate", "");
  // ffprobe writes the frame count and the duration as JSON strings, hence the conversions.
  p.frames = std::stoi(s.value("nb_read_frames", "0"));
  p.duration = std::stod(j["format"].value("duration", "0"));
  return p;
}

base::Result<std::string> ReadStillRGB(const std::filesystem::path& still, const std::filesystem::path& scratch,
                                       int width, int height) {
  // The -y lets ffmpeg overwrite a scratch file left by an earlier still instead of refusing.
  auto r = RunProcess({"/usr/bin/ffmpeg", "-y", "-hide_banner", "-loglevel", "error", "-i", still.string(), "-f",
                       "rawvideo", "-pix_fmt", "rgb24", scratch.string()});
  if (r.status != 0) return base::Fail("ffmpeg: " + r.err);
  std::string rgb = ReadTestFile(scratch);
  // The raw output has no header, so its length is the only check on the dimensions: 1920 x 1080
  // must give 6220800 bytes. The cast keeps the product from being computed in int.
  if (rgb.size() != size_t(width) * height * 3) return base::Fail("unexpected still size");
  return rgb;
}

}  // namespace stewdesk::testsupport
