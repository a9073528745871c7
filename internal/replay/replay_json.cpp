/*
 * Writes replay info and decoded frames as JSON by table: each constexpr record pairs member
 * pointers with keys, and a ToJson overload hands its table and the object to base::WriteRecord.
 * The order of the fields in a table is the order of the keys in the output. The tables for
 * ReplayInfo and FrameData name other tables as template arguments or inside a lambda for their
 * nested parts, so those must be declared first and need static storage.
 */
#include "internal/replay/replay_json.h"

#include "internal/base/json_record.h"

namespace stewdesk::replay {
namespace {

using base::Emit;
using base::Field;
using base::Json;

constexpr auto kQuickEntry =
    base::Record<QuickEntry>("QuickEntry", Field<&QuickEntry::UserID>("user_id"), Field<&QuickEntry::CarID>("car_id"),
                             Field<&QuickEntry::ClassID>("class_id"));

// What the struct computes, such as IsPaceCar, is not written; a reader of the JSON has to test
// cust_id for -1 and car_idx for 63 itself.
constexpr auto kDriver = base::Record<Driver>(
    "Driver", Field<&Driver::CarIdx>("car_idx"), Field<&Driver::CustID>("cust_id"), Field<&Driver::Name>("name"),
    Field<&Driver::KvScore>("kvscore"), Field<&Driver::CarNumber>("car_number"), Field<&Driver::CarPath>("car_path"),
    Field<&Driver::AbbrevName>("abbrev_name"));

// Two forms of empty list are kept apart: kNullWhenEmpty writes null for the string lists, while
// base::List writes []. Consumers see the difference, so swapping one for the other changes the
// format.
constexpr auto kReplayInfo = base::Record<ReplayInfo>(
    "ReplayInfo", Field<&ReplayInfo::FilePath>("file_path"), Field<&ReplayInfo::FileName>("file_name"),
    Field<&ReplayInfo::FileSize>("file_size"), Field<&ReplayInfo::UserID>("user_id"),
    Field<&ReplayInfo::UserName>("user_name"), Field<&ReplayInfo::Timestamp>("timestamp"),
    Field<&ReplayInfo::SessionID>("session_id"), Field<&ReplayInfo::TrackLayout>("track_layout"),
    Field<&ReplayInfo::Server>("server"), Field<&ReplayInfo::SessionPhases>("session_phases", Emit::kNullWhenEmpty),
    base::List<&ReplayInfo::QuickEntries, kQuickEntry>("quick_entries"),
    Field<&ReplayInfo::Assets>("assets", Emit::kNullWhenEmpty), base::List<&ReplayInfo::Drivers, kDriver>("drivers"),
    Field<&ReplayInfo::PTPROffset>("ptpr_offset"), Field<&ReplayInfo::PTPRDataSize>("ptpr_data_size"),
    Field<&ReplayInfo::SRPROffset>("srpr_offset"), Field<&ReplayInfo::VersKeyframes>("vers_keyframes"));

// No field here is conditional: zeros and false are written too, so a car object has the same
// twenty keys every time.
constexpr auto kCarState = base::Record<CarState>(
    "CarState", Field<&CarState::CarIdx>("car_idx"), Field<&CarState::DLong>("dlong"), Field<&CarState::DLat>("dlat"),
    Field<&CarState::Alt>("alt"), Field<&CarState::Yaw>("yaw"), Field<&CarState::Pitch>("pitch"),
    Field<&CarState::Roll>("roll"), Field<&CarState::VxRaw>("vx_raw"), Field<&CarState::VyRaw>("vy_raw"),
    Field<&CarState::AngVelRaw>("ang_vel_raw"), Field<&CarState::SteerAng>("steer_ang"),
    Field<&CarState::EngRPM>("eng_rpm"), Field<&CarState::EngPower>("eng_power"), Field<&CarState::Gear>("gear"),
    Field<&CarState::Brakelight>("brakelight"), Field<&CarState::StreamID>("stream_id"),
    Field<&CarState::LookLeft>("look_left"), Field<&CarState::LookRight>("look_right"),
    Field<&CarState::PitLimiter>("pit_limiter"), Field<&CarState::IsValid>("is_valid"));

constexpr auto kPlayerCarInputs = base::Record<PlayerCarInputs>(
    "PlayerCarInputs", Field<&PlayerCarInputs::Gear>("gear"), Field<&PlayerCarInputs::EngRPM>("eng_rpm"),
    Field<&PlayerCarInputs::SteerAng>("steer_ang"), Field<&PlayerCarInputs::Throttle>("throttle"),
    Field<&PlayerCarInputs::Brake>("brake"), Field<&PlayerCarInputs::Handbrake>("handbrake"));

constexpr auto kPlayerCarState = base::Record<PlayerCarState>(
    "PlayerCarState", Field<&PlayerCarState::Pos>("pos"), Field<&PlayerCarState::Vel>("vel"),
    Field<&PlayerCarState::AngVel>("ang_vel"), Field<&PlayerCarState::Orient>("orient"),
    Field<&PlayerCarState::SectionIndex>("section_index"));

constexpr auto kSessionTime = base::Record<SessionTime>(
    "SessionTime", Field<&SessionTime::SessionTimeHundredths>("session_time_hundredths"),
    Field<&SessionTime::SessionNum>("session_num"), Field<&SessionTime::SessionState>("session_state"),
    Field<&SessionTime::SessionCookie>("session_cookie"));

// The optional parts of a frame are left out when absent; the remote cars
// are decoded from their packed form as they are written.
template <auto M, const auto& Def>
constexpr auto optionalPart(const char* key) {
  // Builds the writer for one optional member. The lambda captures nothing: the member pointer M
  // and the table Def are template parameters, so each use gets its own function.
  return base::Custom<FrameData>(
      key,
      [](Json& obj, const char* k, Emit, const FrameData& f) {
        if (f.*M) obj.Add(k, base::WriteRecord(Def, *(f.*M)));
      },
      nullptr);
}

// The five plain fields are always present, the four parts after them only when there is something
// to write, so a reader must accept a frame that has just five keys.
constexpr auto kFrameData = base::Record<FrameData>(
    "FrameData", Field<&FrameData::FrameIndex>("frame_index"), Field<&FrameData::Offset>("offset"),
    Field<&FrameData::Size>("size"), Field<&FrameData::TickTime>("tick_time"), Field<&FrameData::Flags>("flags"),
    base::Custom<FrameData>("remote_cars",
                            [](Json& obj, const char* k, Emit, const FrameData& f) {
                              // Leaving before Add keeps the key out; adding the empty array would
                              // give [] instead.
                              if (f.RemoteCars.empty()) return;
                              Json cars = Json::MakeArray();
                              // The const reference can also hold a value that the iterator makes
                              // on the fly, and keeps it alive until the car is written.
                              for (const CarState& c : f.RemoteCars) cars.Push(base::WriteRecord(kCarState, c));
                              obj.Add(k, std::move(cars));
                            },
                            nullptr),
    optionalPart<&FrameData::PlayerCarInputs, kPlayerCarInputs>("player_car_inputs"),
    optionalPart<&FrameData::PlayerCarState, kPlayerCarState>("player_car_state"),
    optionalPart<&FrameData::SessionTime, kSessionTime>("session_time"));

}  // namespace

Json ToJson(const QuickEntry& q) { return base::WriteRecord(kQuickEntry, q); }
Json ToJson(const Driver& d) { return base::WriteRecord(kDriver, d); }
// The drivers inside go through kDriver directly and not through ToJson(Driver), so extra keys
// belong in the table, not in that overload.
Json ToJson(const ReplayInfo& info) { return base::WriteRecord(kReplayInfo, info); }
Json ToJson(const CarState& c) { return base::WriteRecord(kCarState, c); }
Json ToJson(const PlayerCarInputs& p) { return base::WriteRecord(kPlayerCarInputs, p); }
Json ToJson(const PlayerCarState& p) { return base::WriteRecord(kPlayerCarState, p); }
Json ToJson(const SessionTime& s) { return base::WriteRecord(kSessionTime, s); }
Json ToJson(const FrameData& f) { return base::WriteRecord(kFrameData, f); }

}  // namespace stewdesk::replay
