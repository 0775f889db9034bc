#!/usr/bin/env bash
# The format check must pass on a source laid out as .clang-format says and
# fail, naming the file, on one that is not; --fix must lay it out. Runs on a
# scratch repository holding the check, the layout and one source.
#   tests/scripts/check-format-cases.sh SOURCE_DIR
set -euo pipefail
root=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/scripts" "$scratch/core/util"
cp "$root/scripts/check-format" "$scratch/scripts/"
cp "$root/.clang-format" "$scratch/"
cd "$scratch"
git init -q .
cat >core/util/Sample.cpp <<'SOURCE'
#include "util/Sample.h"

namespace lark {

int twice(int value)
{
    return value * 2;
}

} // namespace lark
SOURCE
git add -A
failed=0
if ! bash scripts/check-format >/dev/null 2>&1; then
  echo "FAIL: a source laid out as .clang-format says was refused" >&2
  failed=1
fi
printf 'int thrice(int value) { return value*3; }\n' >>core/util/Sample.cpp
if output=$(bash scripts/check-format 2>&1); then
  echo "FAIL: a source laid out otherwise passed" >&2
  failed=1
elif [[ $output != *core/util/Sample.cpp* ]]; then
  echo "FAIL: the refusal does not name the file:" >&2
  echo "$output" >&2
  failed=1
fi
bash scripts/check-format --fix
if ! bash scripts/check-format >/dev/null 2>&1 || ! grep -q 'return value \* 3;' core/util/Sample.cpp; then
  echo "FAIL: --fix did not lay the source out" >&2
  failed=1
fi
((failed == 0)) && echo "check-format-cases: every case as expected"
exit "$failed"
