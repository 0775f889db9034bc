# Sourced by the scripts: the compiler cache settings and the configuration of
# the three build trees, so that every script configures a tree the same way
# and a second configure of it changes nothing.
#   configure_tree normal|sanitize|bench DIR

# A fresh clone of the same code reuses the cache of an earlier build here.
export CCACHE_BASEDIR="$here"
export CCACHE_NOHASHDIR=true
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
# Precompiled headers are cacheable only with these relaxations.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

configure_tree() {
  local kind=$1 dir=$2
  case "$kind" in
    normal)
      # Everything the tests need; the benchmarks build in their own run
      # (scripts/bench), which keeps CI within its time on two cores.
      cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DVOXLARK_SANITIZE=OFF -DVOXLARK_UI=ON -DVOXLARK_BENCH=OFF -DVOXLARK_WERROR=ON >/dev/null ;;
    bench)
      cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DVOXLARK_SANITIZE=OFF -DVOXLARK_UI=ON -DVOXLARK_BENCH=ON -DVOXLARK_WERROR=ON >/dev/null ;;
    sanitize)
      # clang with AddressSanitizer and UBSan for the core, the state and the
      # sessions (the screens are tested in the normal pass), and the fuzz
      # targets in the same tree, so the core is compiled once for both.
      if [ -f "$dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' "$dir/CMakeCache.txt"; then
        # A tree configured with another compiler cannot be switched in place.
        rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
      fi
      CC=clang CXX=clang++ cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DVOXLARK_SANITIZE=ON -DVOXLARK_FUZZ=ON -DVOXLARK_UI=OFF -DVOXLARK_BENCH=OFF \
        -DVOXLARK_WERROR=ON >/dev/null ;;
    *) echo "configure_tree: unknown kind $kind" >&2; return 2 ;;
  esac
}
