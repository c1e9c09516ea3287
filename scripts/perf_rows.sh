#!/usr/bin/env bash
# The performance figures and their goals, measured for two builds in one run: for each figure its
# benchmark runs from BEFORE_BUILD and AFTER_BUILD in turn (before, after, before, after ...), so
# both see the same drift of a shared machine, each run pinned to CPUS with taskset. Prints one
# line per row: the figure, its goal, and the median over the rounds before and after, each as a
# ratio to its peer in the same binary, a p99 in ms or a share of a 60 Hz frame. A benchmark that
# a build does not have prints "n/a".
#   scripts/perf_rows.sh BEFORE_BUILD AFTER_BUILD [CPUS]          (CPUS: 12,13)
# ROUNDS=n rounds of each side (3), REPS=n Google Benchmark repetitions a run (5, their median;
# MATCH_REPS=n for the match frame and the replay's speed, 1: each of their runs is already the
# mean of many frames drawn by llvmpipe; the match's takes about a minute and a half on two cores),
# ONLY=regex runs only the benchmarks whose key matches (lobby transport packs page json world
# match crypto app_start join_storm crowd_leave account_saves matchsim poses lobby_screen world_renderer
# staff_pages editor_pages recordings_page clans_join options_display replay_speed),
# MATCHSIM_SECONDS=s of play per mode (60), OUT=folder keeps each run's output there (a temporary
# folder, removed at the end, otherwise). The benchmark targets: bench_lobby bench_transport
# bench_pack_set bench_game_ui_kit bench_eng_core bench_game_world bench_app_start
# bench_join_storm bench_crowd_leave bench_account_saves bench_game_ui_lobby bench_game_render bench_game_models
# bench_game_ui_staff bench_game_ui_replay bench_game_ui_social bench_game_ui_options lkvs_matchsim.
set -uo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 BEFORE_BUILD AFTER_BUILD [CPUS]" >&2
  exit 2
fi
before=$(cd "$1" && pwd) || exit 2
after=$(cd "$2" && pwd) || exit 2
cpus=${3:-12,13}
rounds=${ROUNDS:-3}
reps=${REPS:-5}
match_reps=${MATCH_REPS:-1}
only=${ONLY:-.}
matchsim_seconds=${MATCHSIM_SECONDS:-60}
keep=${OUT:-}
if [ -n "$keep" ]; then
  mkdir -p "$keep" && out=$(cd "$keep" && pwd) || exit 2
else
  out=$(mktemp -d /tmp/perf-rows.XXXXXX) || exit 2
  trap 'rm -rf "$out"' EXIT
fi

# The program named in a build tree, or nothing.
program() {
  find "$1" -name "$2" -type f -perm -u+x -not -path '*/CMakeFiles/*' 2>/dev/null | head -n 1
}

pin() { taskset -c "$cpus" "$@"; }

# gbench_run PROGRAM FILTER FILE REPETITIONS: one Google Benchmark run, as JSON in FILE.json.
gbench_run() {
  local bin=$1 filter=$2 file=$3 n=$4
  pin "$bin" --benchmark_filter="$filter" --benchmark_repetitions="$n" \
    --benchmark_report_aggregates_only=true --benchmark_format=json >"$file.json" 2>"$file.err"
}

# The runs of one benchmark: KEY PROGRAM KIND ARGS... where KIND is gbench (ARGS: the filter),
# text (ARGS: the program's arguments) or matchsim.
measure() {
  local key=$1 name=$2 kind=$3
  shift 3
  [[ $key =~ $only ]] || return 0
  local side build bin file r started=$SECONDS
  for ((r = 1; r <= rounds; ++r)); do
    for side in before after; do
      build=$before
      [ "$side" = after ] && build=$after
      bin=$(program "$build" "$name")
      file="$out/$key.$side.$r"
      if [ -z "$bin" ]; then
        : >"$file.missing"
        continue
      fi
      case $kind in
        gbench) gbench_run "$bin" "$1" "$file" "$([[ $key =~ ^(match|replay_speed)$ ]] && echo "$match_reps" || echo "$reps")" ;;
        text) pin "$bin" "$@" >"$file.txt" 2>"$file.err" ;;
        matchsim)
          local mode
          for mode in 0 1 2 3 4 5 6 7 8 9 10 11; do
            echo "== mode $mode"
            pin "$bin" --bench --players 0 --bots 24 --seed 42 --seconds "$matchsim_seconds" --mode "$mode" \
              2>>"$file.err" | grep '^bench '
          done >"$file.txt"
          ;;
      esac
      [ $? -eq 0 ] || echo "perf_rows: $key ($side, round $r) ended with a failure; see $file.err" >&2
    done
  done
  echo "perf_rows: $key measured in $((SECONDS - started)) s" >&2
}

echo "perf_rows: before $before, after $after, cores $cpus, $rounds rounds, $reps repetitions" >&2
measure lobby bench_lobby text
measure transport bench_transport text
measure packs bench_pack_set text
measure page bench_game_ui_kit gbench '^(BM_PageFrame|BM_StraightDrawList)$'
measure json bench_eng_core gbench '^(BM_JsonParse|BM_JsonParseClans|BM_RapidJsonParse|BM_RapidJsonParseClans)$'
measure world bench_game_world gbench '^(BM_WorldLoad|BM_DirectReads)$'
measure match bench_game_world gbench '^BM_MatchFrameCpu/'
measure replay_speed bench_game_world gbench '^BM_ReplaySpeed/'
measure crypto bench_eng_core gbench '^((Sha256|Sha512)_(Ours|OpenSsl)/1048576|Ed25519Verify_(Ours|OpenSsl))$'
# Off-screen, as the start-up figure was first taken.
(unset DISPLAY; measure app_start bench_app_start text)
measure join_storm bench_join_storm text
measure crowd_leave bench_crowd_leave text
measure account_saves bench_account_saves text
measure matchsim lkvs_matchsim matchsim
measure poses bench_game_models gbench '^BM_PoseCrowd/prepared:1$'
measure lobby_screen bench_game_ui_lobby gbench '^lobby_frame/rooms200_soldiers512_chat200$'
measure world_renderer bench_game_render gbench '^BM_FrameRecording/'
# The busiest pages beside the same page empty, headless (the Display page asks for the monitor).
measure staff_pages bench_game_ui_staff gbench '^reports_frame/(empty|reports1000_one_picked)$'
measure editor_pages bench_game_ui_staff gbench '^(calendar_frame|quests_frame)/'
measure recordings_page bench_game_ui_replay gbench '^page_frame/(0|2000)$'
measure clans_join bench_game_ui_social gbench '^join_tab/'
(export SDL_VIDEODRIVER=dummy; measure options_display bench_game_ui_options gbench '^options_frame/(servers_page|display_page)$')

python3 - "$out" "$rounds" <<'EOF'
import json, os, re, statistics, sys

out, rounds = sys.argv[1], int(sys.argv[2])
to_us = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}


def runs(key, side):
    """Each round's output of a side: text, a parsed JSON document, or None when missing."""
    found = []
    for r in range(1, rounds + 1):
        base = os.path.join(out, f"{key}.{side}.{r}")
        if os.path.exists(base + ".json"):
            try:
                with open(base + ".json") as f:
                    found.append(json.load(f))
            except ValueError:
                pass
        elif os.path.exists(base + ".txt"):
            with open(base + ".txt") as f:
                found.append(f.read())
    return found


def medians(doc):
    """A Google Benchmark document's medians by run name: (time in us, the entry). The time is the
    benchmark's own (real or manual): the world's load runs on its workers."""
    got = {}
    for b in doc.get("benchmarks", []):
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        if b.get("error_occurred"):
            continue
        name = b.get("run_name") or re.sub(r"_median$", "", b["name"])
        got[name] = (b["real_time"] * to_us.get(b.get("time_unit", "ns"), 1e-3), b)
    return got


def figure(key, side, pick):
    """The median over the rounds of pick(run), a number or a tuple of numbers; None if none."""
    values = []
    for run in runs(key, side):
        try:
            v = pick(run)
        except (KeyError, IndexError, ValueError, ZeroDivisionError, TypeError, AttributeError):
            v = None
        v = v if isinstance(v, tuple) else (v,)
        if all(x is not None for x in v):
            values.append(v)
    if not values:
        return None
    return tuple(statistics.median(v[i] for v in values) for i in range(len(values[0])))


def grab(pattern, text, *groups):
    m = re.search(pattern, text, re.M)
    if not m:
        return None
    return tuple(float(m.group(g)) for g in groups) if len(groups) > 1 else float(m.group(groups[0] if groups else 1))


def ratio(a, b):
    def pick(doc):
        m = medians(doc)
        return (m[a][0] / m[b][0], m[a][0], m[b][0])
    return pick


rows = []


def row(title, goal, key, pick, show):
    cells = []
    for side in ("before", "after"):
        v = figure(key, side, pick)
        cells.append("n/a" if v is None else show(v))
    rows.append((title, goal, cells[0], cells[1]))


# The table.
row("bench_lobby: 512 players, 128 rooms, tick CPU p99", "under 0.833 ms", "lobby",
    lambda t: grab(r"tick CPU time: median ([\d.]+) ms, p99 ([\d.]+) ms, longest ([\d.]+) ms", t, 2, 3),
    lambda v: f"{v[0]:.3f} ms, longest {v[1]:.2f}")


def transport(t):
    us = {}
    for line in t.splitlines():
        f = line.split()
        if len(f) > 5 and f[0].isdigit() and f[1] in ("ours", "enet"):
            us[(int(f[0]), f[1])] = float(f[5])
    return tuple(us[(n, "ours")] / us[(n, "enet")] for n in (16, 64, 256, 512))


row("bench_transport: CPU per message against ENet, 16 / 64 / 256 / 512 clients", "at most 0.8x", "transport",
    transport, lambda v: " / ".join(f"{x:.2f}" for x in v))
row("bench_pack_set: load and check 50 MiB against OpenSSL SHA-256", "at most 1.3x", "packs",
    lambda t: (grab(r"ratio load / hash\s+([\d.]+)", t),
               grab(r"load_pack_files? \+ check_all\s+([\d.]+) ms", t), grab(r"SHA-256 alone\s+([\d.]+) ms", t)),
    lambda v: f"{v[0]:.2f}x ({v[1]:.1f} vs {v[2]:.1f} ms)")
row("check_server_packs with the lay-out, against the same hash", "at most 3x", "packs",
    lambda t: grab(r"ratio mount / hash ([\d.]+)", t), lambda v: f"{v[0]:.2f}x")
row("bench_game_ui_kit: page frame against the same glyphs and images", "at most 3x", "page",
    ratio("BM_PageFrame", "BM_StraightDrawList"), lambda v: f"{v[0]:.2f}x ({v[1]:.1f} vs {v[2]:.1f} us)")
row("eng::json::parse of 1 MB against RapidJSON", "at most 1.5x", "json",
    ratio("BM_JsonParse", "BM_RapidJsonParse"), lambda v: f"{v[0]:.2f}x ({v[1] / 1e3:.2f} vs {v[2] / 1e3:.2f} ms)")
row("eng::json::parse of the clan directory against RapidJSON", "at most 1.5x", "json",
    ratio("BM_JsonParseClans", "BM_RapidJsonParseClans"),
    lambda v: f"{v[0]:.2f}x ({v[1] / 1e3:.1f} vs {v[2] / 1e3:.1f} ms)")
row("match world load, 24 soldiers of 12 looks, against the direct reads", "at most 1.2x", "world",
    ratio("BM_WorldLoad", "BM_DirectReads"), lambda v: f"{v[0]:.2f}x ({v[1] / 1e3:.1f} vs {v[2] / 1e3:.1f} ms)")


def match_frame(doc):
    share, changes = {}, {}
    for name, (_, b) in medians(doc).items():
        share[name.split("/")[1]] = b["frame_%"]
        changes[name.split("/")[1]] = (b["state_changes"], b["draws"])
    return (share["0"], share["1"]) + changes["1"]


row("match frame: update + render, 24 soldiers, GLES device, Fidelity off / on", "under 25 % of 60 Hz", "match",
    match_frame, lambda v: f"{v[0]:.1f} % / {v[1]:.1f} % (on: {v[2]:.0f} changes, {v[3]:.0f} draws)")


def replay_speed(doc):
    speed = {}
    for name, (_, b) in medians(doc).items():
        speed["/".join(name.split("/")[1:3])] = b["speed_x"]
    return (speed["8/0"], speed["8/1"], speed["1/0"])


row("replay at x8: recording seconds a wall second, frames of 0.2 s / 2 s (llvmpipe)", "8x", "replay_speed",
    replay_speed, lambda v: f"{v[0]:.2f}x / {v[1]:.2f}x (x1: {v[2]:.2f}x)")
row("SHA-512 of 1 MiB against OpenSSL", "at most 1.2x", "crypto",
    ratio("Sha512_Ours/1048576", "Sha512_OpenSsl/1048576"), lambda v: f"{v[0]:.2f}x")


def page_row(title, key, busy, empty):
    row(title, "at most 3x", key, ratio(busy, empty), lambda v: f"{v[0]:.2f}x ({v[1]:.1f} vs {v[2]:.1f} us)")


page_row("staff panel: Reports with 1,000 rows, one picked, against the tab empty", "staff_pages",
         "reports_frame/reports1000_one_picked", "reports_frame/empty")
page_row("staff panel: Quests, 48 in the pool, against the pool empty", "editor_pages", "quests_frame/quests48",
         "quests_frame/no_quests")
page_row("staff panel: the events calendar with 64 events against none", "editor_pages", "calendar_frame/events64",
         "calendar_frame/no_events")
page_row("recordings page with 2,000 rows against the page empty", "recordings_page", "page_frame/2000",
         "page_frame/0")
page_row("clans window's join tab, 5,000 clans of 24-layer emblems, against the tab empty", "clans_join",
         "join_tab/clans5000_layers24", "join_tab/empty")
page_row("Options' Display page over the server list against the list alone", "options_display",
         "options_frame/display_page", "options_frame/servers_page")

# What met its goal, measured again.
row("stays met: Ed25519 verify against OpenSSL", "was 0.49x (goal 3x)", "crypto",
    ratio("Ed25519Verify_Ours", "Ed25519Verify_OpenSsl"), lambda v: f"{v[0]:.2f}x ({v[1]:.1f} vs {v[2]:.1f} us)")
row("stays met: SHA-256 of 1 MiB against OpenSSL", "was 1.00x", "crypto",
    ratio("Sha256_Ours/1048576", "Sha256_OpenSsl/1048576"), lambda v: f"{v[0]:.2f}x")
row("stays met: client start-up against the bare device demo", "was 0.72x", "app_start",
    lambda t: grab(r"start-up ratio lkv / render_demo: ([\d.]+)", t), lambda v: f"{v[0]:.2f}x")
row("stays met: join storm, longest tick (connections; joins) / CPU per join against one verification",
    "was 3.9 ms / 2.7x (goal 8.3 ms / 5x)", "join_storm",
    lambda t: (grab(r"^connections .*longest tick ([\d.]+) ms", t), grab(r"^ticks \d+, longest tick ([\d.]+) ms", t),
               grab(r"ratio ([\d.]+) \(goal 5\)", t)),
    lambda v: f"{v[0]:.2f}; {v[1]:.2f} ms / {v[2]:.2f}x")
row("crowd leave: 470 players silent at once, longest tick (CPU) until the last leave", "under 8.3 ms",
    "crowd_leave", lambda t: grab(r"longest tick [\d.]+ ms \(([\d.]+) ms of the thread's CPU\)", t),
    lambda v: f"{v[0]:.2f} ms")


def matchsim(t):
    p99, longest = [], []
    for part in t.split("== mode ")[1:]:
        clock = re.search(r"^bench ticks=.*\(p99 ([\d.]+)% of", part, re.M)
        cpu = re.search(r"^bench cpu .*max=([\d.]+) us", part, re.M)
        p99.append(float(clock.group(1)))
        longest.append(float(cpu.group(1)) / 1e3)
    if len(p99) != 12:
        return None
    return (min(p99), max(p99), max(longest))


row("stays met: every mode, 24 Hard bots, tick p99 (clock) / longest (CPU)", "was 4.0-7.0 % / 3.1 ms",
    "matchsim", matchsim, lambda v: f"{v[0]:.1f}-{v[1]:.1f} % / {v[2]:.2f} ms")
row("stays met: 1,000 posed soldiers, share of a 60 Hz frame", "was 9.8 % (goal 10 %)", "poses",
    lambda d: medians(d)["BM_PoseCrowd/prepared:1"][0] * 60 / 1e6 * 100, lambda v: f"{v[0]:.1f} %")
row("stays met: account saves off the tick, longest save handed over (CPU) / at once", "was 0.016x",
    "account_saves",
    lambda t: (grab(r"handed to the task:.*CPU median\s+[\d.]+ ms, longest\s+([\d.]+) ms", t),
               grab(r"background / at once: wall [\d.]+, CPU ([\d.]+)", t),
               grab(r"written at once:.*CPU median\s+[\d.]+ ms, longest\s+([\d.]+) ms", t)),
    lambda v: f"{v[0]:.2f} ms / {v[1]:.4f}x (at once {v[2]:.0f} ms)")
row("stays met: lobby screen with 200 rooms", "was 42 us", "lobby_screen",
    lambda d: medians(d)["lobby_frame/rooms200_soldiers512_chat200"][0], lambda v: f"{v[0]:.1f} us")


def renderer(doc):
    times = [t for name, (t, _) in medians(doc).items() if name.startswith("BM_FrameRecording/")]
    return (min(times), max(times)) if times else None


row("stays met: world renderer's frame on the recording device (4 maps)", "was 66-74 us", "world_renderer",
    renderer, lambda v: f"{v[0]:.0f}-{v[1]:.0f} us")

widths = [max(len(r[i]) for r in rows + [("figure", "goal", "before", "after")]) for i in range(4)]
line = lambda r: " | ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip()
print(line(("figure", "goal", "before", "after")))
print("-|-".join("-" * w for w in widths))
for r in rows:
    print(line(r))
EOF
