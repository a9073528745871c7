// The replay audit in one include: decoded replay, numeric helpers,
// detectors, clustering, report and timeline.
#pragma once

#include "internal/audit/cluster.h"
#include "internal/audit/decoded_replay.h"
#include "internal/audit/finding.h"
#include "internal/audit/numeric.h"
#include "internal/audit/report.h"
#include "internal/audit/timeline.h"
