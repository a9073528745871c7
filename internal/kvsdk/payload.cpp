/*
 * Describes how the snapshot structs become JSON and applies those descriptions. Each constexpr
 * record ties struct members to their key names, and the ToJson overloads pass the matching record
 * with a value to base::WriteRecord. The snapshot's record refers to the other two for its lists,
 * so an item inside a snapshot and one converted alone share one description.
 */
#include "internal/kvsdk/payload.h"

#include "internal/base/json_record.h"

namespace stewdesk::kvsdk {

namespace {

// Has to be defined before kInspectPayload, which takes it as a template argument.
constexpr auto kCameraGroup = base::Record<CameraGroup>(
    "CameraGroup", base::Field<&CameraGroup::GroupNum>("group_num"), base::Field<&CameraGroup::GroupName>("group_name"));

constexpr auto kDriverEntry = base::Record<DriverEntry>(
    "DriverEntry", base::Field<&DriverEntry::CarIdx>("car_idx"), base::Field<&DriverEntry::CarNumber>("car_number"),
    base::Field<&DriverEntry::UserName>("user_name"), base::Field<&DriverEntry::CarScreenName>("car_screen_name"),
    base::Field<&DriverEntry::IsPaceCar>("is_pace_car"));

// The keys are what readers of the JSON see, so renaming a member is harmless but changing a
// string is not. Empty lists keep their key with a null value, whereas an empty setup text drops
// its key.
constexpr auto kInspectPayload = base::Record<InspectPayload>(
    "InspectPayload", base::Field<&InspectPayload::TrackDisplayName>("track_display_name"),
    base::Field<&InspectPayload::TrackConfigName>("track_config_name"),
    base::Field<&InspectPayload::SessionID>("session_id"), base::Field<&InspectPayload::SubSessionID>("subsession_id"),
    base::Field<&InspectPayload::ReplayFrameNum>("replay_frame_num"),
    base::Field<&InspectPayload::ReplayFrameEnd>("replay_frame_end"),
    base::Field<&InspectPayload::ReplayPlaySpeed>("replay_play_speed"),
    base::Field<&InspectPayload::CamCarIdx>("cam_car_idx"),
    base::Field<&InspectPayload::CamGroupNumber>("cam_group_number"),
    base::Field<&InspectPayload::CamCameraState>("cam_camera_state"),
    base::List<&InspectPayload::CameraGroups, kCameraGroup>("camera_groups", base::Emit::kNullWhenEmpty),
    base::List<&InspectPayload::Drivers, kDriverEntry>("drivers", base::Emit::kNullWhenEmpty),
    base::Field<&InspectPayload::CarSetupYAML>("car_setup_yaml", base::Emit::kOmitEmpty));

}  // namespace

base::Json ToJson(const CameraGroup& g) { return base::WriteRecord(kCameraGroup, g); }
base::Json ToJson(const DriverEntry& d) { return base::WriteRecord(kDriverEntry, d); }
base::Json ToJson(const InspectPayload& p) { return base::WriteRecord(kInspectPayload, p); }

}  // namespace stewdesk::kvsdk
