# shellcheck shell=bash
# Sourced by the scripts/bench* scripts (not run on its own): where a bench's
# programs, its build tree and the shared floor come from.
#
# Settings (environment), the same for every bench:
#   PIPEVAL_BENCH_BUILD       a build tree configured with -DPIPEVAL_BENCH=ON and built
#                             (build/default is one): used as it is; nothing is
#                             installed, configured or built. Unset: the bench builds
#                             Release in its own build/bench-... tree.
#   PIPEVAL_BENCH_SOFT_BUILD  the same for the software working format (bench-web,
#                             bench-working-format); with PIPEVAL_BENCH_BUILD alone,
#                             that tree stands in for both formats
#   PIPEVAL_PEERS             the shared floor and peers (floor.cpp, peer_numpy.py);
#                             default ../shared/bench from the project root
#   PIPEVAL_BENCH_JOBS        build jobs (default 6)
# A bench that cannot run here (no shared floor, no browser) says so and exits
# 77, which CTest counts as skipped.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
peers="${PIPEVAL_PEERS:-$root/../shared/bench}"
bench_jobs="${PIPEVAL_BENCH_JOBS:-6}"
bench_failures=()

# bench_tree NAME "CMAKE OPTIONS" TARGET...: prints the build tree of the bench,
# building build/NAME in Release with the options and the targets unless
# PIPEVAL_BENCH_BUILD names one. NAME soft-... takes PIPEVAL_BENCH_SOFT_BUILD.
bench_tree() {
  local name="$1" options="$2" given="${PIPEVAL_BENCH_BUILD:-}"
  shift 2
  [[ "$name" == *soft* ]] && given="${PIPEVAL_BENCH_SOFT_BUILD:-$given}"
  if [ -n "$given" ]; then
    (cd "$given" && pwd)
    return
  fi
  echo "building Release in build/$name ..." >&2
  # shellcheck disable=SC2086
  cmake -S "$root" -B "$root/build/$name" -DCMAKE_BUILD_TYPE=Release -DPIPEVAL_BENCH=ON -DPIPEVAL_TESTS=OFF \
        $options >/dev/null || return 1
  cmake --build "$root/build/$name" -j"$bench_jobs" --target "$@" >/dev/null || return 1
  echo "$root/build/$name"
}

# bench_build_type TREE: Release, RelWithDebInfo, ... of a build tree.
bench_build_type() {
  sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$1/CMakeCache.txt"
}

# bench_install GROUP...: the packages the bench needs, unless its build is given.
bench_install() {
  [ -n "${PIPEVAL_BENCH_BUILD:-}" ] || "$root/scripts/install-deps" "$@"
}

# bench_needs FILE-OR-COMMAND...: what the bench cannot run without.
bench_needs() {
  local what
  for what in "$@"; do
    if [[ "$what" == */* ]]; then
      [ -e "$what" ] && continue
      echo "$(basename "$0"): $what not found (PIPEVAL_PEERS names the shared floor's folder): not run" >&2
    else
      command -v "$what" >/dev/null && continue
      echo "$(basename "$0"): no $what here: not run" >&2
    fi
    exit 77
  done
}

# bench_floor OUT: the shared floor program, compiled as its README says.
bench_floor() {
  bench_needs "$peers/floor.cpp"
  g++ -O2 -std=c++20 -pthread -o "$1" "$peers/floor.cpp"
}

# bench_failed WHAT: a bench program or run that broke; the script exits 1 at
# its end (bench_end). Goals not met are not failures.
bench_failed() {
  bench_failures+=("$1")
  echo "FAILED: $1" >&2
}
bench_end() {
  local f
  [ ${#bench_failures[@]} -eq 0 ] && return 0
  for f in "${bench_failures[@]}"; do echo "FAILED: $f"; done
  exit 1
}
