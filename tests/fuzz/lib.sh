# Shared by tests/fuzz/run and scripts/fuzz: builds the libFuzzer targets in build/fuzz with
# Debian's clang and runs one of them on a throwaway copy of its corpus. Source, don't run.
# shellcheck shell=bash

# shellcheck disable=SC2034 # read by the scripts that source this file
ZV_FUZZ_TARGETS=(second_launch page_calls local_content browser_args)
ZV_FUZZ_BUILD=${ZV_FUZZ_BUILD:-$PWD/build/fuzz}

# Sanitizer reports stop the run and show where; libFuzzer turns the abort into a saved input.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

zv_fuzz_build() {
    for tool in clang clang++; do
        command -v "$tool" >/dev/null || { echo "fuzz: missing $tool (scripts/setup fuzz)" >&2; return 1; }
    done
    # The libraries get coverage instrumentation without libFuzzer's main; the targets add it
    # (tests/fuzz/CMakeLists.txt). Assertions stay on: no NDEBUG in this build.
    local flags="-O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
    cmake -S . -B "$ZV_FUZZ_BUILD" -G Ninja \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE= \
        "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
        "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" \
        -DZV_FUZZ=ON -DZV_BUILD_TESTS=ON >"$ZV_FUZZ_BUILD.configure.log" 2>&1 \
        || { cat "$ZV_FUZZ_BUILD.configure.log" >&2; return 1; }
    rm -f "$ZV_FUZZ_BUILD.configure.log"
    cmake --build "$ZV_FUZZ_BUILD" --target fuzz_targets
}

# zv_fuzz_run NAME SECONDS LOG: replays the in-tree corpus, then fuzzes for SECONDS on a copy
# of it. New inputs and crash files stay out of the tree: crashes go to build/fuzz/artifacts.
zv_fuzz_run() {
    local name=$1 seconds=$2 log=$3
    local exe="$ZV_FUZZ_BUILD/tests/fuzz/fuzz_$name"
    local seeds="$PWD/tests/fuzz/corpus/$name"
    local artifacts="$ZV_FUZZ_BUILD/artifacts/$name"
    local work
    work=$(mktemp -d "/tmp/zv-fuzz-$name.XXXXXX")
    mkdir -p "$artifacts"
    cp -a "$seeds/." "$work/"
    local status=0
    {
        "$exe" -runs=0 "$seeds" || status=$?
        if [ "$status" -eq 0 ]; then
            "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
                -artifact_prefix="$artifacts/" "$work" || status=$?
        fi
    } >"$log" 2>&1
    rm -rf "$work"
    return "$status"
}

# One line of figures from a run's log: executions, exec/s, cov, ft and corpus size.
zv_fuzz_summary() {
    local log=$1
    local execs rate last cov ft corp
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n1)
    last=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -n1)
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
    corp=$(sed -n 's/.* corp: \([0-9]*\/[^ ]*\).*/\1/p' <<<"$last")
    echo "execs=${execs:-?} exec/s=${rate:-?} cov=${cov:-?} ft=${ft:-?} corp=${corp:-?}"
}
