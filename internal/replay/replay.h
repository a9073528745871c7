// The replay file reader: header and roster, bit-level encodings and the
// per-frame car data. See the headers included here for each contract.
#pragma once

#include "internal/replay/bit_reader.h"
#include "internal/replay/frame_data.h"
#include "internal/replay/frame_decoder.h"
#include "internal/replay/image_bytes.h"
#include "internal/replay/replay_info.h"
#include "internal/replay/replay_json.h"
#include "internal/replay/sim_var.h"
