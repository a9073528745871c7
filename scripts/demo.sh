#!/usr/bin/env bash
# Sets up the machine, builds the program and runs its main offline job on
# the built-in demo data: a synthetic replay (made once, in data/replays/)
# is audited and a protest is planned from it; then the Studio starts on
# that replay folder and prints its address (Ctrl-C stops it).
# STEWDESK_DEMO_ADDR changes the address (default 127.0.0.1:8787);
# STEWDESK_DEMO_OPEN=false keeps the browser closed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target stewdesk rpywriter >/dev/null

replay=data/replays/1000001_demo.rpy
if [ ! -f "$replay" ]; then
  mkdir -p data/replays
  ./build/bin/rpywriter --demo --out "$replay"
fi

./build/bin/stewdesk version
echo "== audit of $replay =="
./build/bin/stewdesk audit "$replay" > data/demo_audit.json
python3 - data/demo_audit.json <<'PY' || true
import json, sys
a = json.load(open(sys.argv[1]))
print("%s: %d frames (%.1f s), %d drivers, %d findings in %d clusters" % (
    a["file_name"], a["frame_count"], a["duration_sec"], a["driver_count"], a["v2_total_findings"], a["cluster_count"]))
for c in a.get("top_clusters") or []:
    print("  cluster %s, frames %s-%s, score %s: %s" % (
        c["cluster_id"], c["start_frame"], c["end_frame"], c["score"], c["summary"]))
PY
echo "   full report: data/demo_audit.json"
echo "== plan =="
./build/bin/stewdesk plan --replay "$replay" --out data/demo_plan --violation unsafe_rejoin \
  --description "The car ahead rejoined the track right in front of me"
echo "   files: $(ls data/demo_plan | tr '\n' ' ')"
echo "== Studio on data/replays (Ctrl-C to stop) =="
exec ./build/bin/stewdesk serve --replay-dir data/replays --addr "${STEWDESK_DEMO_ADDR:-127.0.0.1:8787}" \
  --open="${STEWDESK_DEMO_OPEN:-true}"
