// The file layout of a synthetic replay: header, session record, roster,
// sim-var schema, frame stream and the section after it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "internal/replay/image_bytes.h"
#include "internal/replay/sim_var.h"
#include "tools/rpywriter/bit_writer.h"
#include "tools/rpywriter/roster.h"
#include "tools/rpywriter/rpywriter.h"
#include "tools/rpywriter/simulator.h"

namespace stewdesk::rpywriter {
namespace {

using replay::kPi;

// A growing byte buffer that writes numbers low byte first. The methods ending in At overwrite
// bytes that must already exist, which is how sizes and counts known only later get filled in.
class Image {
 public:
  std::string bytes;

  size_t size() const { return bytes.size(); }
  void U16(uint32_t v) {
    bytes.push_back(static_cast<char>(v & 0xFF));
    bytes.push_back(static_cast<char>((v >> 8) & 0xFF));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; i++) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  void Raw(std::string_view s) { bytes.append(s); }
  void Zeros(size_t n) { bytes.append(n, '\0'); }
  // Pads relative to the start of this buffer: size 5 gets three zeros, size 8 none.
  void Align4() { Zeros((4 - bytes.size() % 4) % 4); }
  void PutU16At(size_t off, uint32_t v) {
    bytes[off] = static_cast<char>(v & 0xFF);
    bytes[off + 1] = static_cast<char>((v >> 8) & 0xFF);
  }
  void PutU32At(size_t off, uint32_t v) {
    for (int i = 0; i < 4; i++) bytes[off + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  // Zero-terminated text in a field of width bytes (cut to width - 1).
  void TextAt(size_t off, std::string_view s, size_t width) {
    // No terminator is written: it is the zero already in the field, so the target must have been
    // zeroed before.
    s = s.substr(0, width - 1);
    std::memcpy(bytes.data() + off, s.data(), s.size());
  }
  // A record of size bytes starting with tag; returns its offset.
  size_t Record(std::string_view tag, size_t size) {
    // size must be at least the tag's length, or the unsigned subtraction below wraps round.
    size_t at = bytes.size();
    Raw(tag);
    Zeros(size - tag.size());
    return at;
  }
};

std::string joinWithCommas(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& s : items) out += (out.empty() ? "" : ",") + s;
  return out;
}

// Lays down 284 zero bytes, patches the fixed fields into them, then appends the variable parts:
// 12 bytes per car, the asset list and, if it fits, the session phases.
void writeHeader(Image& img, const Scenario& sc, const std::vector<RosterEntry>& roster) {
  img.Zeros(284);
  img.PutU32At(0, 0x52504c59);  // "YLPR"
  img.PutU32At(4, 1);
  img.PutU32At(44, static_cast<uint32_t>(sc.PlayerCustID));
  img.TextAt(56, sc.UserName, 64);
  img.TextAt(132, sc.Timestamp, 32);
  uint32_t n = 0;
  for (const RosterEntry& d : roster) {
    // Indexes 0 and 63 get no entry here, though they keep their roster records. The count
    // therefore comes from the loop and is patched in at 128 afterwards.
    if (d.CarIdx == 0 || d.CarIdx == 63) continue;
    img.U32(static_cast<uint32_t>(d.CustID));
    img.U32(static_cast<uint32_t>(d.CarID));
    img.U32(static_cast<uint32_t>(d.ClassID));
    n++;
  }
  img.PutU32At(128, n);
  const std::string assets = joinWithCommas(sc.Assets);
  // The length counts the closing zero, so an empty asset list is stored as length 1.
  img.U32(static_cast<uint32_t>(assets.size() + 1));
  img.Raw(assets);
  img.Zeros(1);
  const std::string phases = joinWithCommas(sc.SessionPhases);
  // Phases that would take the header to 4096 bytes are left out without an error. The 16 covers
  // the 9-byte prefix, the closing zero and up to 3 bytes of alignment.
  if (img.size() + phases.size() + 16 < 4096) {
    img.Raw("SESSIONS=" + phases);
    img.Zeros(1);
  }
  img.Align4();
}

void writeSessionAndRoster(Image& img, const Scenario& sc, const std::vector<RosterEntry>& roster) {
  size_t at = img.Record(replay::kTagSession, 212);
  img.PutU32At(at + 28, static_cast<uint32_t>(sc.SessionID));
  img.TextAt(at + 84, sc.Server, 32);
  img.TextAt(at + 148, sc.Track, 64);
  for (const RosterEntry& d : roster) {
    at = img.Record(replay::kTagDriver, 92);
    img.PutU32At(at + 12, static_cast<uint32_t>(d.CarIdx));
    img.PutU32At(at + 16, static_cast<uint32_t>(d.CustID));
    img.PutU32At(at + 20, static_cast<uint32_t>(d.KvScore));
    img.PutU32At(at + 24, static_cast<uint32_t>(d.CarNumber));
    img.TextAt(at + 28, d.Name, 64);
  }
  // The car records follow in a second pass, after all the driver records. They carry no car
  // index; the customer id is what ties one to its driver.
  for (const RosterEntry& d : roster) {
    at = img.Record(replay::kTagCar, 208);
    img.PutU32At(at + 12, static_cast<uint32_t>(d.CustID));
    img.TextAt(at + 80, d.AbbrevName, 32);
    img.TextAt(at + 144, d.CarPath, 64);
  }
}

struct SchemaEntry {
  std::string name;
  int type;
  std::string params;
};

// Builds the payload first because its size is written ahead of it. That size leaves out the
// alignment zeros at the end.
void writeSchema(Image& img, int32_t carIdx, const std::vector<SchemaEntry>& entries) {
  std::string payload;
  payload.push_back(1);  // header version: entries carry type parameters
  payload.push_back(static_cast<char>(entries.size() & 0xFF));
  payload.push_back(static_cast<char>(entries.size() >> 8));
  for (const SchemaEntry& e : entries) {
    payload += e.name;
    payload.push_back('\0');
    payload.push_back(static_cast<char>(e.type));
    payload.push_back(1);
    // The parameter length is a single byte, so an entry can carry at most 255 bytes of
    // parameters.
    payload.push_back(static_cast<char>(e.params.size()));
    payload += e.params;
  }
  img.Raw(replay::kTagSimVar);
  img.U32(0);
  img.U32(static_cast<uint32_t>(payload.size()));
  img.U32(static_cast<uint32_t>(carIdx));
  img.Raw(payload);
  img.Align4();
}

// Maps 0..1 to 0..255 with rounding, so 0.5 becomes 128; values outside are clamped.
uint32_t byteOf(double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

std::string playerChunkBody(const Scenario& sc, const TruthFrame& t, int frame) {
  const replay::PlayerCarInputs& in = t.Inputs;
  std::string body(16, '\0');
  Image rec;
  // Gear takes bits 0 to 3, engine speed bits 4 to 13 and steering bits 22 to 31.
  rec.U32((static_cast<uint32_t>(in.Gear) & 0xF) | (tanEncode(in.EngRPM, 10, false, 15000) << 4) |
          (tanEncode(in.SteerAng, 10, true, 3 * kPi) << 22));
  rec.U32((byteOf(in.Brake) << 16) | (byteOf(in.Handbrake) << 24));
  rec.bytes.push_back(static_cast<char>(byteOf(in.Throttle)));
  rec.Zeros(7);  // rest of the inputs record and the 4 unused bytes
  BitWriter bits;
  // The bit stream has no field markers, so the values must come in the order and form of the
  // schema entries WriteReplay declares: the flag, the optional float, then the reference frame.
  if (sc.Schema && sc.SchemaSkipEntries) {
    bits.Put(frame % 2, 1);                     // a flag (type 1)
    bits.Put(1, 1);                             // present optional float (type 5)
    bits.PutFloat(0.75 - frame * 1e-5, -6, 3, 6, false);
  }
  for (double v : t.Ref.R) bits.PutFloat(v, -11, 6, 23, true);
  for (double v : t.Ref.V) bits.PutFloat(v, -7, 4, 16, true);
  for (double v : t.Ref.W) bits.PutFloat(v, -7, 4, 16, true);
  for (double v : t.Ref.Q) bits.PutFloat(v, -15, 4, 16, true);
  bits.Put(static_cast<uint32_t>(t.Ref.SI) & 0xFFFF, 16);
  return rec.bytes + bits.Bytes();
}

void chunk(Image& img, int type, std::string_view body) {
  img.U16(static_cast<uint32_t>(type));
  // The length includes the 4 header bytes but not the padding: a 5-byte body is stored as 9 and
  // takes up 12.
  img.U16(static_cast<uint32_t>(body.size() + 4));
  img.Raw(body);
  img.Align4();
}

void writeFrame(Image& img, const Scenario& sc, const TruthFrame& t, int frame) {
  const size_t start = img.size();
  img.U16(0);  // size, filled in below
  img.U16(0);
  // Only the low 10 bits of the frame number are kept, so frame 1024 is stored as 0.
  img.U16(static_cast<uint32_t>(frame) & 0x3FF);
  img.U16(0);
  // Testing for a positive interval first lets 0 turn the chunk off without a division by zero.
  if (sc.SessionTimeEvery > 0 && frame % sc.SessionTimeEvery == 0) {
    Image st;
    const replay::SessionTime& s = t.Time;
    st.U32((static_cast<uint32_t>(s.SessionTimeHundredths) & 0xFFFFFF) |
           ((static_cast<uint32_t>(s.SessionState) & 0xF) << 24) |
           (static_cast<uint32_t>(s.SessionCookie) << 28));
    st.U32(static_cast<uint32_t>(s.SessionNum) & 0x3F);
    chunk(img, 50, st.bytes);
  }
  chunk(img, 1, playerChunkBody(sc, t, frame));
  if (sc.ExtraChunks && frame % 10 == 0) chunk(img, 7, std::string(8, '\x11'));
  Image cars;
  for (const replay::CarState& c : t.Cars) {
    const replay::PackedCar p = PackCar(c);
    // The 34 bytes of a car's entry are this 2-byte length and eight 4-byte words.
    cars.U16(34);
    for (uint32_t w : p.W) cars.U32(w);
  }
  if (!t.Cars.empty()) chunk(img, 3, cars.bytes);
  if (sc.ExtraChunks && frame % 30 == 5) chunk(img, 200, "\x01\x02\x03\x04\x05");
  // The stream probe only trusts frames of at least 100 bytes.
  if (img.size() - start < 100) chunk(img, 9, std::string(100 - (img.size() - start) - 4 + 3, '\0'));
  // The size spans the frame header, all chunks and their padding, so adding it to the frame's
  // start gives the end of the frame.
  img.PutU16At(start, static_cast<uint32_t>(img.size() - start));
}

// Breaks up accidental copies of section tags inside frame data, which
// would otherwise be taken for the real ones. The second byte of such a
// match is always a data byte (a header field there would need a high byte
// no frame size or length reaches), so flipping its low bit is harmless.
void scrubTags(std::string& img, size_t from, size_t to, const std::vector<size_t>& keyframes) {
  for (std::string_view tag : {replay::kTagAfterStream, replay::kTagDriver, replay::kTagCar,
                               replay::kTagSession, replay::kTagKeyframe, replay::kTagStream,
                               replay::kTagSimVar}) {
    size_t p = from;
    while ((p = img.find(tag, p)) != std::string::npos && p < to) {
      // The binary search relies on the offsets being in ascending order, which holds because
      // WriteReplay records them as the image grows.
      if (tag == replay::kTagKeyframe && std::binary_search(keyframes.begin(), keyframes.end(), p)) {
        p += 4;
        continue;
      }
      img[p + 1] = static_cast<char>(img[p + 1] ^ 1);
      // Moves on by one byte, not a whole tag, so a match overlapping this one is still found.
      p += 1;
    }
  }
}

}  // namespace

// Writes the sections in file order, with the simulator supplying one truth frame per step. Stream
// length and tag scrubbing wait until the last frame is in, since both need the finished stream.
std::string WriteReplay(const Scenario& sc) {
  const std::vector<RosterEntry> roster = BuildRoster(sc);
  Simulator sim(sc);
  Image img;
  const size_t cars = roster.size();
  // A rough estimate to avoid repeated regrowth: 34 bytes per car plus 120 for the rest of a
  // frame. The buffer still grows if it falls short.
  img.bytes.reserve(8192 + static_cast<size_t>(sim.FrameCount()) * (120 + 34 * cars));
  writeHeader(img, sc, roster);
  writeSessionAndRoster(img, sc, roster);
  if (sc.Schema) {
    // A remote car's schema first: the reader must pick the local one.
    writeSchema(img, 5, {{"RefFrame", replay::kSimVarTypeRefFrame, "\x01"}});
    std::vector<SchemaEntry> entries;
    if (sc.SchemaSkipEntries) {
      // These two entries and the bits playerChunkBody writes under the same flag must change
      // together, or the reference frame is read from the wrong bit.
      entries.push_back({"SteeringWheelTouched", replay::kSimVarTypeBool, ""});
      entries.push_back({"FuelLevel", replay::kSimVarTypeOptionalFloat, "\x02"});
    }
    // The explicit length makes the string exactly three bytes of parameters.
    entries.push_back({"RefFrame", replay::kSimVarTypeRefFrame, std::string("\x01\x02\x03", 3)});
    writeSchema(img, -1, entries);
  }

  const size_t ptpr = img.Record(replay::kTagStream, sc.StreamPad == 12 ? 12 : 16);
  img.PutU32At(ptpr + 4, 1);
  if (sc.StreamPad != 12) img.PutU16At(ptpr + 12, 64);  // looks like a (too small) frame
  const size_t streamStart = img.size();
  std::vector<size_t> keyframes;
  TruthFrame t;
  while (sim.Next(t)) {
    // Next has already moved the counter on, so the frame just produced is one less.
    const int f = sim.Frame() - 1;
    if (sc.KeyframeEvery > 0 && f % sc.KeyframeEvery == 0) {
      // The offset is noted before the tag is written, so it points at the tag itself and
      // scrubTags can spare it.
      keyframes.push_back(img.size());
      img.Raw(replay::kTagKeyframe);
      img.Zeros(4);
      img.U32(static_cast<uint32_t>(f));
      img.U32(0);
    }
    writeFrame(img, sc, t, f);
  }
  const size_t srpr = img.size();
  // The length covers the keyframe records as well as the frames, but not the stream's own header.
  img.PutU32At(ptpr + 8, static_cast<uint32_t>(srpr - streamStart));
  // Limited to the stream, so the real tags of the roster and schema sections before it stay
  // intact.
  scrubTags(img.bytes, streamStart, srpr, keyframes);
  img.Raw(replay::kTagAfterStream);
  img.U32(1);
  img.Zeros(8);
  // Short replays are filled with zeros to at least 1024 bytes.
  if (img.size() < 1024) img.Zeros(1024 - img.size());
  // A member of a local object is not moved on return by itself; without std::move the whole image
  // would be copied.
  return std::move(img.bytes);
}

}  // namespace stewdesk::rpywriter
