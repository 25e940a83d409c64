#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, preset "fuzz") and runs them.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#       Short mode: each target (default: all) for SECONDS (default 60).
#   scripts/fuzz.sh --long [--cap SECONDS] [--until TIME] [--runs N] [--hours H] [TARGET...]
#       Long campaign: each target runs until, counted over every long run so far, it has
#       done N executions (default 10 million) or H hours (default 1), whichever comes first;
#       this run gives a target at most --cap seconds (default: what it still needs) and stops
#       at TIME (e.g. 19:45, as date -d reads it). Runs at nice 19, one fuzzer at a time, with
#       -timeout=10 and -rss_limit_mb=2048.
#   scripts/fuzz.sh --ledger
#       What the long runs have done so far, per target.
#   scripts/fuzz.sh --coverage [TARGET...]
#       Line coverage of each target's parser files by its corpus and seeds (preset
#       "fuzz-coverage"); the lines no input reaches go to build/fuzz/coverage/<target>.txt.
#
# Corpus: build/fuzz/corpus/<target> grows across runs and is where a later run resumes.
# Seeds: build/fuzz/seeds/<target>, gathered afresh each run from tests/fixtures/fuzz/<target>
# and the real inputs of the tree that suit the target (scripts, pictures, workbooks...).
# Inputs that crash, hang or leak land in build/fuzz/crashes/<target>/; once the fault is
# fixed, copy them to tests/fixtures/fuzz/<target>/ under a name that says what they were, so
# the test command replays them. Ledger: build/fuzz/ledger.tsv, one line per target and run.
set -uo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT" || exit 1

OUT=build/fuzz
LEDGER=$OUT/ledger.tsv
# The fuzz build recovers from undefined behaviour; stopping at the first report lets libFuzzer
# keep the input, as it does for a crash.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

all_targets() {
  local f
  for f in fuzz/*_fuzz.cpp; do basename "$f" _fuzz.cpp; done
}

# The source files of the parser each target exercises (coverage is reported for these).
parser_files() {
  case $1 in
    calltext) echo src/lib/calls/calltext.cpp src/lib/calls/constants.cpp ;;
    catalogue) echo src/script/catalogue.cpp ;;
    cmdline) echo src/app/cmdline.cpp ;;
    custom_dialog) echo src/actions/prompts/rules.cpp ;;
    database) echo src/actions/database/rules.cpp src/actions/database/dataset.cpp ;;
    decompress) echo src/script/compress.cpp ;;
    document) echo src/script/documents.cpp src/script/packed.cpp src/script/resources.cpp ;;
    formula) echo src/vars/formula.cpp src/vars/formula_functions.cpp src/vars/formula_number.cpp \
      src/vars/formula_picture.cpp src/vars/condition.cpp src/vars/coords.cpp ;;
    keytokens) echo src/actions/keyboard/keytokens.cpp ;;
    package) echo src/script/packed.cpp ;;
    pdf) echo src/lib/pdf/params.cpp src/lib/pdf/lines.cpp src/lib/pdf/writer.cpp ;;
    pe_resource) echo src/script/resources.cpp ;;
    picture) echo src/lib/picture/bmp.cpp src/lib/picture/pattern.cpp src/lib/search/find.cpp ;;
    picture_file) echo src/lib/picture/load.cpp src/lib/picture/bmp.cpp ;;
    profile) echo src/platform/posix/profile.cpp ;;
    reader) echo src/script/reader.cpp src/script/step.cpp src/script/legacy.cpp ;;
    recording) echo src/actions/playback/recording.cpp ;;
    registry_path) echo src/store/registry.cpp ;;
    settings) echo src/store/settings.cpp ;;
    sheet_reader) echo src/lib/sheet/compound.cpp src/lib/sheet/reader.cpp ;;
    sheet_table) echo src/lib/sheet/table.cpp src/lib/sheet/values.cpp src/lib/sheet/writer.cpp ;;
    textfn) echo src/vars/dates.cpp src/vars/textutil.cpp src/actions/text/text.cpp ;;
  esac
}

# Scripts of the tree: examples, fixtures, benchmarks, and the script blocks of the docs.
script_inputs() {
  local dir=$1
  find examples tests bench -name '*.zks' -not -path 'tests/fixtures/fuzz/*' -print0 |
    while IFS= read -r -d '' f; do cp "$f" "$dir/$(echo "$f" | tr / _)"; done
  # Each fenced block of the docs that holds a step becomes one script.
  python3 - "$dir" <<'EOF'
import pathlib, re, sys
out = pathlib.Path(sys.argv[1])
for md in sorted(pathlib.Path("docs").rglob("*.md")):
    for n, block in enumerate(re.findall(r"```[^\n]*\n(.*?)```", md.read_text(errors="replace"), re.S)):
        if "<step>" in block:
            name = str(md).replace("/", "_") + f"_{n}.zks"
            text = block if "<Zelko>" in block else "<Zelko>\n" + block + "</Zelko>\n"
            (out / name).write_text(text.replace("\r\n", "\n").replace("\n", "\r\n"))
EOF
}

# Fills build/fuzz/seeds/<target> with the real inputs that suit the target.
gather_seeds() {
  local t=$1 dir=$OUT/seeds/$1 f
  rm -rf "$dir"
  mkdir -p "$dir"
  case $t in
    reader) script_inputs "$dir" ;;
    document)
      # The first byte picks how the bytes reach the loader: 0 a plain file, 3 the script
      # of a compiled file.
      local tmp=$OUT/seeds/.scripts
      rm -rf "$tmp" && mkdir -p "$tmp" && script_inputs "$tmp"
      for f in "$tmp"/*; do
        { printf '\0'; cat "$f"; } >"$dir/plain_$(basename "$f")"
        { printf '\3'; cat "$f"; } >"$dir/compiled_$(basename "$f")"
      done
      rm -rf "$tmp" ;;
    picture | picture_file)
      find tests -name '*.bmp' -print0 | while IFS= read -r -d '' f; do cp "$f" "$dir/$(echo "$f" | tr / _)"; done
      [[ $t == picture_file && -d tests/fixtures/fuzz/picture ]] && cp tests/fixtures/fuzz/picture/* "$dir/" ;;
    sheet_reader)
      find tests -name '*.xls' -print0 | while IFS= read -r -d '' f; do cp "$f" "$dir/$(echo "$f" | tr / _)"; done ;;
    sheet_table)
      for f in tests/fixtures/sheet/*.tsv tests/fixtures/dates/*.csv tests/fixtures/flow/lines.txt; do
        [[ -f $f ]] && cp "$f" "$dir/$(echo "$f" | tr / _)"
      done ;;
    pdf)
      # The text files of the tree behind the default settings of the kept seed.
      if [[ -f tests/fixtures/fuzz/pdf/seed_default ]]; then
        for f in tests/fixtures/flow/lines.txt tests/fixtures/sheet/expected.tsv docs/pdf.md; do
          [[ -f $f ]] && { head -c 8 tests/fixtures/fuzz/pdf/seed_default; cat "$f"; } >"$dir/$(echo "$f" | tr / _)"
        done
      fi ;;
  esac
  return 0
}

seed_dirs() {
  local t=$1
  [[ -d tests/fixtures/fuzz/$t ]] && echo "tests/fixtures/fuzz/$t"
  [[ -n $(ls -A "$OUT/seeds/$t" 2>/dev/null) ]] && echo "$OUT/seeds/$t"
  return 0
}

build_fuzzers() {
  cmake --preset fuzz >/dev/null || exit 1
  cmake --build "$OUT" -j2 "$@" || exit 1
}

# What a log says happened: "ok", or the kind of finding.
outcome() {
  local log=$1
  if grep -q 'ERROR: libFuzzer: timeout' "$log"; then echo timeout
  elif grep -q 'ERROR: libFuzzer: out-of-memory' "$log"; then echo oom
  elif grep -q 'ERROR: LeakSanitizer' "$log"; then echo leak
  elif grep -qE 'runtime error:' "$log"; then echo undefined-behaviour
  elif grep -qE 'ERROR: (AddressSanitizer|libFuzzer)' "$log"; then echo crash
  else echo ok
  fi
}

# CPU seconds this shell's finished children have used (the fuzzers run at nice 19 on a shared
# machine, so their wall-clock time says little of the work done).
children_cpu() {
  local st
  read -r -a st </proc/$$/stat
  echo $(((st[15] + st[16]) / $(getconf CLK_TCK)))
}

stat_of() { grep -E "stat::$2:" "$1" | tail -n 1 | awk '{print $2}'; }

# Executions and seconds the ledger holds for a target.
ledger_totals() {
  [[ -f $LEDGER ]] || { echo "0 0"; return; }
  awk -F'\t' -v t="$1" '$2 == t { r += $3; s += $4 } END { printf "%d %d\n", r, s }' "$LEDGER"
}

show_ledger() {
  [[ -f $LEDGER ]] || { echo "no ledger yet ($LEDGER)"; return 0; }
  printf '%-14s %12s %8s %9s %8s %8s %s\n' target executions seconds exec/s cpu_s corpus findings
  awk -F'\t' 'NR > 1 { r[$2] += $3; s[$2] += $4; c[$2] += $8; if ($7 != "ok") f[$2] = f[$2] $7 " "; seen[$2] = 1 }
              END { for (t in seen) printf "%s\t%d\t%d\t%d\t%s\n", t, r[t], s[t], c[t], f[t] }' "$LEDGER" |
    sort | while IFS=$'\t' read -r t runs secs cpu found; do
      local n rate
      n=$(find "$OUT/corpus/$t" -type f 2>/dev/null | wc -l)
      rate=$((secs > 0 ? runs / secs : 0))
      printf '%-14s %12d %8d %9d %8d %8d %s\n' "$t" "$runs" "$secs" "$rate" "$cpu" "$n" "${found:-none}"
    done
}

run_short() {
  local seconds=${1:-60}
  shift || true
  build_fuzzers
  local targets=("$@") status=0 t
  ((${#targets[@]})) || mapfile -t targets < <(all_targets)
  for t in "${targets[@]}"; do
    t=${t%_fuzz}
    local bin=$OUT/fuzz/${t}_fuzz corpus=$OUT/corpus/$t crashes=$OUT/crashes/$t
    [[ -x $bin ]] || { echo "no fuzz target $t"; status=1; continue; }
    mkdir -p "$corpus" "$crashes"
    gather_seeds "$t"
    local seeds
    mapfile -t seeds < <(seed_dirs "$t")
    echo "== $t: ${seconds}s"
    if ! "$bin" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$crashes/" \
        "$corpus" "${seeds[@]}" >"$OUT/$t.log" 2>&1; then
      echo "   FAILED: see $OUT/$t.log and $crashes/"
      status=1
    else
      grep -E 'stat::number_of_executed_units' "$OUT/$t.log" | sed 's/^/   /'
    fi
  done
  return $status
}

run_long() {
  local cap=0 goal_runs=10000000 goal_seconds=3600 deadline=0 targets=()
  while (($#)); do
    case $1 in
      --cap) cap=$2; shift 2 ;;
      --until) deadline=$(date -d "$2" +%s) || exit 1; shift 2 ;;
      --runs) goal_runs=$2; shift 2 ;;
      --hours) goal_seconds=$(awk -v h="$2" 'BEGIN { printf "%d", h * 3600 }'); shift 2 ;;
      *) targets+=("${1%_fuzz}"); shift ;;
    esac
  done
  ((${#targets[@]})) || mapfile -t targets < <(all_targets)
  build_fuzzers
  mkdir -p "$OUT"
  [[ -f $LEDGER ]] || printf 'date\ttarget\texecutions\tseconds\texec_per_s\tcorpus\tresult\tcpu_seconds\n' >"$LEDGER"
  local t status=0
  for t in "${targets[@]}"; do
    local bin=$OUT/fuzz/${t}_fuzz corpus=$OUT/corpus/$t crashes=$OUT/crashes/$t log=$OUT/$t.log
    [[ -x $bin ]] || { echo "no fuzz target $t"; status=1; continue; }
    local done_runs done_seconds
    read -r done_runs done_seconds < <(ledger_totals "$t")
    if ((done_runs >= goal_runs || done_seconds >= goal_seconds)); then
      echo "== $t: done already ($done_runs executions, ${done_seconds}s)"
      continue
    fi
    local runs=$((goal_runs - done_runs)) seconds=$((goal_seconds - done_seconds))
    ((cap > 0 && cap < seconds)) && seconds=$cap
    if ((deadline)); then
      local left=$((deadline - $(date +%s)))
      ((left > 0)) || { echo "== stopped at $(date -d "@$deadline" +%T): time is up"; break; }
      ((left < seconds)) && seconds=$left
    fi
    mkdir -p "$corpus" "$crashes"
    gather_seeds "$t"
    local seeds
    mapfile -t seeds < <(seed_dirs "$t")
    echo "== $t: up to $runs executions or ${seconds}s (so far $done_runs, ${done_seconds}s)"
    local start end cpu0
    start=$(date +%s)
    cpu0=$(children_cpu)
    nice -n "${FUZZ_NICE:-19}" "$bin" -runs="$runs" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$crashes/" \
      "$corpus" "${seeds[@]}" >"$log" 2>&1
    end=$(date +%s)
    local execs rate result size elapsed=$((end - start)) cpu=$(($(children_cpu) - cpu0))
    execs=$(stat_of "$log" number_of_executed_units)
    [[ -n $execs ]] || execs=$(grep -oE '^#[0-9]+' "$log" | tail -n 1 | tr -d '#')
    execs=${execs:-0}
    rate=$((elapsed > 0 ? execs / elapsed : execs))
    result=$(outcome "$log")
    size=$(find "$corpus" -type f | wc -l)
    printf '%s\t%s\t%d\t%d\t%d\t%d\t%s\t%d\n' "$(date -u +%FT%TZ)" "$t" "$execs" "$elapsed" "$rate" "$size" \
      "$result" "$cpu" >>"$LEDGER"
    echo "   $execs executions in ${elapsed}s ($rate/s; ${cpu}s of CPU), corpus $size, $result"
    if [[ $result != ok ]]; then
      echo "   FINDING: see $log and $crashes/"
      status=1
    fi
  done
  return $status
}

# Source-based coverage: the targets built with a plain main (fuzz/replay_main.cpp) and clang's
# profile instrumentation, run over each corpus and its seeds.
run_coverage() {
  local targets=("$@") t status=0 cov=$OUT/coverage build=build/fuzz-coverage
  ((${#targets[@]})) || mapfile -t targets < <(all_targets)
  targets=("${targets[@]%_fuzz}")
  cmake --preset fuzz-coverage >/dev/null || exit 1
  cmake --build "$build" -j2 --target "${targets[@]/%/_replay}" || exit 1
  mkdir -p "$cov"
  printf '%-14s %7s %7s %9s  %s\n' target lines missed covered files
  for t in "${targets[@]}"; do
    local bin=$build/fuzz/${t}_replay files seeds
    read -r -a files < <(parser_files "$t")
    ((${#files[@]})) || { echo "$t: no parser files listed"; status=1; continue; }
    gather_seeds "$t"
    mapfile -t seeds < <(seed_dirs "$t")
    [[ -d $OUT/corpus/$t ]] && seeds+=("$OUT/corpus/$t")
    rm -f "$cov/$t".profraw
    # Leaks are the fuzzer's business; here only the profile written at exit counts.
    if ! ASAN_OPTIONS=detect_leaks=0 LLVM_PROFILE_FILE="$cov/$t.profraw" "$bin" "${seeds[@]}" \
        >"$cov/$t.log" 2>&1; then
      echo "$t: the replay failed (see $cov/$t.log)"
      status=1
      continue
    fi
    llvm-profdata merge -sparse "$cov/$t.profraw" -o "$cov/$t.profdata" || { status=1; continue; }
    # The profile's file names are not matched reliably by llvm-cov's own file filter (ccache
    # rewrites the compile paths), so the whole report is read and the parser's rows picked.
    llvm-cov report "$bin" -instr-profile="$cov/$t.profdata" >"$cov/$t.report" 2>&1
    local lines missed pct
    read -r lines missed < <(awk -v list=" ${files[*]} " '
        index(list, " " $1 " ") { l += $8; m += $9 } END { print l + 0, m + 0 }' "$cov/$t.report")
    pct=$(awk -v l="$lines" -v m="$missed" 'BEGIN { printf "%.1f%%", l ? 100 * (l - m) / l : 0 }')
    printf '%-14s %7s %7s %9s  %s\n' "$t" "$lines" "$missed" "$pct" "${files[*]}"
    # Every line of the parser files with a count of zero, as file:line: text.
    llvm-cov show "$bin" -instr-profile="$cov/$t.profdata" -show-instantiations=false |
      awk -v root="$ROOT/" -v list=" ${files[*]} " '
        /^\/.*:$/ { file = substr($0, 1, length($0) - 1); sub(root, "", file); keep = index(list, " " file " "); next }
        !keep { next }
        { n = split($0, p, "|"); if (n < 3) next
          count = p[2]; gsub(/ /, "", count)
          if (count == "0") { line = p[1]; gsub(/ /, "", line); text = $0; sub(/^[^|]*\|[^|]*\|/, "", text)
                              print file ":" line ": " text } }' >"$cov/$t.txt"
  done
  echo "unreached lines: $cov/<target>.txt"
  return $status
}

case ${1:-} in
  --long) shift; run_long "$@" ;;
  --ledger) show_ledger ;;
  --coverage) shift; run_coverage "$@" ;;
  *) run_short "$@" ;;
esac
