#!/usr/bin/env bash
# Sets up the machine, builds the program and runs its main offline job on
# the built-in demo data: a synthetic replay (made once, in data/replays/)
# is audited and a protest is planned from it. Then it opens the Studio on
# the same data, with the simulator stand-in (kvsim, under a private Xvfb
# when there is no display) and the service stand-in (kvservice) running
# for it, until Ctrl-C. STEWDESK_DEMO_ADDR changes the address (default
# 127.0.0.1:8787); STEWDESK_DEMO_SERVICE_PORT the service stand-in's port
# (default 8788, the same on every run, so that the Studio's saved address
# stays valid); STEWDESK_DEMO_OPEN=false keeps the browser closed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target stewdesk rpywriter kvsim kvservice >/dev/null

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

echo "== Studio =="
# The demo keeps its own profiles and sign-in in data/studio-config, so it
# leaves the user's own stewdesk settings alone.
mkdir -p data/setups/demo_car data/packages data/captures data/studio-config
export XDG_CONFIG_HOME="$PWD/data/studio-config"
export STEWDESK_KVSDK_SHM="$PWD/data/kvsim.shm" STEWDESK_KVSDK_BROADCAST="$PWD/data/kvsim.sock"
unset STEWDESK_WORKER_URL STEWDESK_TOKEN
[ -f data/setups/demo_car/baseline.sto ] || printf 'demo car setup for the Studio demo\n' > data/setups/demo_car/baseline.sto

pids=()
cleanup() {
  for ((i=${#pids[@]}-1; i>=0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# wait_line FILE PATTERN [PID]: waits (at most 20 s) until FILE has a line
# matching PATTERN; fails at once when the program PID has ended.
wait_line() {
  for _ in $(seq 200); do
    if grep -Eq "$2" "$1" 2>/dev/null; then return 0; fi
    if [ -n "${3:-}" ] && ! kill -0 "$3" 2>/dev/null; then return 1; fi
    sleep 0.1
  done
  echo "demo: timed out waiting for $1" >&2
  return 1
}

if [ -z "${DISPLAY:-}" ]; then
  Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>data/xvfb.display 2>/dev/null &
  pids+=($!)
  wait_line data/xvfb.display '^[0-9]+$'
  export DISPLAY=":$(cat data/xvfb.display)"
  echo "   kvsim draws on the virtual display $DISPLAY"
fi
./build/bin/kvsim -rpy "$replay" >data/kvsim.out &
pids+=($!)
wait_line data/kvsim.out 'kvsim ready'
code=DEMO1-CODE2
service_port=${STEWDESK_DEMO_SERVICE_PORT:-8788}
# The stand-in forgets its sign-ins when it stops: a session saved by an
# earlier run would only be refused, so the demo starts signed out.
rm -f data/studio-config/stewdesk/session.json data/studio-config/stewdesk/session-*.json
./build/bin/kvservice -port "$service_port" -codes "$code" >data/kvservice.out 2>data/kvservice.err &
pids+=($!)
if ! wait_line data/kvservice.out '^http://' "${pids[-1]}"; then
  cat data/kvservice.err >&2
  echo "demo: the service stand-in cannot listen on 127.0.0.1:$service_port (is an earlier demo still running?);" \
    "stop the program holding that port or choose another with STEWDESK_DEMO_SERVICE_PORT=PORT" >&2
  exit 1
fi
service=$(head -n1 data/kvservice.out)
echo "   simulator stand-in running; service stand-in at $service (verification code $code)"

./build/bin/stewdesk serve --addr "${STEWDESK_DEMO_ADDR:-127.0.0.1:8787}" --replay-dir data/replays \
  --setups-dir data/setups --out data/packages --captures-dir data/captures --worker-url "$service" \
  --open="${STEWDESK_DEMO_OPEN:-true}" &
pids+=($!)
echo "   Ctrl-C (or Close App in the Studio) stops everything."
wait "${pids[-1]}" || true
