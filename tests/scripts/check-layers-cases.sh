#!/usr/bin/env bash
# The layer check must fail on each include below and pass on the clean tree:
# each case writes one file into a small copy of the folder layout and runs the
# check on it.
#   tests/scripts/check-layers-cases.sh CHECK_SCRIPT
set -euo pipefail
check=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# FILE|CONTENT|expected (pass or a piece of the message)
cases=(
  "Voxlark/sessions/A.cpp|#include \"state/AppState.h\"|pass"
  "Voxlark/update/A.cpp|#include \"state/AppState.h\"|pass"
  "Voxlark/shell/A.cpp|#include \"update/Updater.h\"|pass"
  "Voxlark/sessions/A.cpp|#include \"update/Updater.h\"|sessions/ and update/ stand side by side"
  "Voxlark/update/A.cpp|#include \"sessions/DiarySession.h\"|sessions/ and update/ stand side by side"
  "Voxlark/update/A.cpp|#include \"widgets/Theme.h\"|which is above update/"
  "Voxlark/retell/A.cpp|#include \"diary/DiaryView.h\"|screen family retell/ uses family diary/"
  "Voxlark/retell/A.cpp|#include \"../diary/DiaryView.h\"|climbs with \"../\""
  "Voxlark/retell/A.h|#  include \"widgets/../diary/DiaryView.h\"|climbs with \"../\""
  "core/util/A.cpp|#include \"../config/AppConfig.h\"|climbs with \"../\""
  "tests/app/records/A.h|#include \"../state/AppStateFixture.h\"|climbs with \"../\""
  "bench/widgets/A.cpp|#include \"../support/ProcessMemory.h\"|climbs with \"../\""
  "core/util/A.cpp|#include \"config/AppConfig.h\"|which is above util/"
)

failed=0
for entry in "${cases[@]}"; do
  IFS='|' read -r file content expected <<<"$entry"
  rm -rf "$scratch/tree"
  mkdir -p "$scratch/tree"/{core/util,core/config,Voxlark/state,tests,bench,fuzz}
  mkdir -p "$scratch/tree/$(dirname "$file")"
  printf '%s\n' "$content" >"$scratch/tree/$file"
  if output=$(bash "$check" "$scratch/tree" 2>&1); then
    if [ "$expected" != pass ]; then
      echo "FAIL: $file with '$content' passed; expected: $expected" >&2
      failed=1
    fi
  elif [ "$expected" = pass ]; then
    echo "FAIL: $file with '$content' was refused:" >&2
    echo "$output" >&2
    failed=1
  elif [[ $output != *"$expected"* ]]; then
    echo "FAIL: $file with '$content' was refused without '$expected':" >&2
    echo "$output" >&2
    failed=1
  fi
done
((failed == 0)) && echo "check-layers-cases: every case as expected"
exit "$failed"
