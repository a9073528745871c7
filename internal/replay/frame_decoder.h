// Decoding of the frame stream between "PTPR" and "SRPR".
//
// Stream: starts 12 or 16 bytes after "PTPR" (probed); items are "VERS"
// keyframes (16 bytes, not frames) and frames:
//   u16 size (incl. 8-byte header; 8..60000)  u16 unused  u16 tick  u16 flags
//   chunks on 4-byte boundaries: u16 type (0..300), u16 length (>= 4, incl.
//   head), body. Type 1: 12-byte player inputs, 4 unused bytes, reference
//   frame bits. Type 3: records of u16 length (low 10 bits, 34..1000) + a
//   32-byte car state. Type 50: two u32 session-time words. Others skipped.
//
// Decoding never fails and never reads outside the image: a damaged frame
// header ends the stream (earlier frames are kept), a bad chunk ends its
// frame's chunk list, a bad car record ends its chunk's car list.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "internal/replay/bit_reader.h"
#include "internal/replay/frame_data.h"
#include "internal/replay/sim_var.h"

namespace stewdesk::replay {

// How DecodeFrames spreads its work. The frames are the same for any
// choice: one pass over the frame headers finds every frame (with the same
// stopping rules as decoding), then runs of frames of about ChunkBytes
// decode on their own threads, each straight into its place in the list.
struct DecodeOptions {
  unsigned Threads = 0;           // 0: as many as the stream's size is worth
  int64_t ChunkBytes = 1 << 20;   // stream bytes per run of frames
  // Called (from any thread) once the decoder will read none of the image's
  // bytes in [from, to) again, so the caller can hand them back.
  std::function<void(int64_t from, int64_t to)> Done;
};

// All frames of the stream from start (the "PTPR" offset) to end (the
// "SRPR" offset); empty for bad bounds or when the probe finds no frame.
// schema is the local player's sim-var schema (FindLocalSchema), if any.
std::vector<FrameData> DecodeFrames(std::string_view image, int64_t start, int64_t end,
                                    const std::optional<SimVarBlockHeader>& schema,
                                    const DecodeOptions& options = {});

// REQUIRES: offset + 32 <= image.size().
PackedCar ReadPackedCar(std::string_view image, size_t offset);
CarState DecodeSchunkCar(std::string_view image, size_t offset);
// REQUIRES: offset + 12 <= image.size().
PlayerCarInputs DecodePlayerCarInputs(std::string_view image, size_t offset);
// Session-time words v and s as found in a type-50 chunk body.
SessionTime DecodeSessionTime(uint32_t v, uint32_t s);

// The reference frame packed in bytes, walking the schema's entries up to
// its type-15 entry (from bit 0 without a schema); none when it cannot be
// reached or decoded.
std::optional<RefFrame> DecodeLocalRefFrame(const std::optional<SimVarBlockHeader>& schema,
                                            std::span<const uint8_t> bytes);

// Thirteen floats (R, V, W, Q) and the 16-bit section index; the first
// error is returned, a short stream gives zeros for the missing values.
base::Result<RefFrame> DecodeSimRefFrame(BitBufferReader& r);

}  // namespace stewdesk::replay
