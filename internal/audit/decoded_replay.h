// The decoded form of one replay that the audit and the protest planner
// work on: header and roster, every frame, the session clock, the
// recording player's car and the lateral baseline.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/replay/frame_data.h"
#include "internal/replay/replay_info.h"

namespace stewdesk::audit {

// Width of a baseline bin in raw DLong units.
inline constexpr int kDLongBinSize = 15000;
// Raw velocity units per metre per second.
inline constexpr double kSpeedScaleRawPerMPS = 47250.0;
// Cars slower than this (raw units, about 9.5 m/s) never enter the baseline.
inline constexpr double kBaselineMinRawSpeed = 450000.0;

struct DecodedReplay {
  std::string Path;                               // as given
  replay::ReplayInfo Info;                        // header and roster
  std::vector<replay::FrameData> Frames;          // FrameIndex equals the position
  std::vector<int> STKeys;                        // frames with a session time, ascending
  std::map<int, double> STMap;                    // frame index -> session seconds
  std::optional<int64_t> ProtesterCarIdx;         // the recording player's car
  std::map<int64_t, replay::Driver> DriverByIdx;  // roster by car index, no spectators
  std::map<int, double> DLatBaseline;             // bin -> median DLat in metres
  int DLongBinSize = kDLongBinSize;
  double SpeedScaleRawPerMPS = kSpeedScaleRawPerMPS;
};

// Reads, parses and decodes the replay at path. Errors: the reader's read
// and parse errors unchanged, "missing PTPR/SRPR sections in <path>" and
// "no PTPR frames decoded in <path>".
base::Result<DecodedReplay> LoadDecodedReplay(const std::string& path);

// The same for a file image already in memory; path only names the replay.
base::Result<DecodedReplay> DecodeReplayImage(const std::string& path, std::string_view image);

// Lateral baseline: per DLong bin (DLong / binSize) the median DLat of the
// valid, non-pit remote cars other than car 0 whose raw speed is at least
// minSpeed. Bins with fewer than 3 samples get no entry. The samples are
// collected for groups of bins of at most groupSamples samples at a time
// (one pass over the frames each), which bounds the memory they take.
inline constexpr size_t kBaselineGroupSamples = size_t{1} << 21;
std::map<int, double> buildDLatBaseline(const std::vector<replay::FrameData>& frames, int binSize,
                                        double minSpeed,
                                        size_t groupSamples = kBaselineGroupSamples);

// Speed of a remote car in raw units: sqrt(VxRaw^2 + VyRaw^2).
double RawSpeed(const replay::CarState& car);

// Speed of a remote car in km/h, using the replay's raw-units scale.
double CarKPH(const DecodedReplay& d, const replay::CarState& car);

// Speed of the recording player's car in km/h: |Vel| * 3.6.
double PlayerKPH(const replay::PlayerCarState& s);

// The car's DLat relative to the baseline of its bin (else the bin below,
// else the bin above); none when no such bin has a baseline or the replay
// has no baseline at all.
std::optional<double> RelativeDLat(const DecodedReplay& d, const replay::CarState& car);
std::optional<double> RelativeDLat(const DecodedReplay& d, int64_t dlong, double dlat);

// Session time of a frame of this replay (InterpTime with its clock).
double FrameTime(const DecodedReplay& d, int frame);

}  // namespace stewdesk::audit
