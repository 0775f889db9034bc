#!/usr/bin/env bash
# The length check must refuse each long constructor below, naming its file,
# line and length, and pass the short ones and the long functions that are
# not constructors: each case writes one file into an empty tree and runs the
# check on it with a limit of 5 lines.
#   tests/scripts/check-units-cases.sh CHECK_SCRIPT
set -euo pipefail
check=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

body6='  a();\n  b();\n  c();\n'
# FILE|CONTENT|expected (pass or a piece of the message)
cases=(
  "core/util/A.cpp|A::A()\n{\n${body6}}|core/util/A.cpp:1: A::A is 6 lines"
  "core/util/A.cpp|int x;\n\nA::A(int v)\n    : m_v(v)\n{\n  a();\n}|pass"
  "Voxlark/retell/A.cpp|// header\nA::A(int v)\n    : m_v{v}\n    , m_w(v)\n{\n  a();\n}|Voxlark/retell/A.cpp:2: A::A is 6 lines"
  "Voxlark/retell/A.cpp|void A::build()\n{\n${body6}}|pass"
  "Voxlark/retell/A.cpp|A::~A()\n{\n${body6}}|pass"
  "Voxlark/retell/A.cpp|ns::A::A()\n{\n  auto s = \"}\";\n  auto t = '{';\n  /* } */\n}|Voxlark/retell/A.cpp:1: A::A is 6 lines"
  "Voxlark/retell/A.h|class A : public B\n{\npublic:\n  A()\n  {\n    a();\n  }\n};|pass"
  "Voxlark/retell/A.h|class A : public B\n{\npublic:\n  explicit A(int)\n  {\n${body6}  }\n  void f();\n};|Voxlark/retell/A.h:4: A::A is 6 lines"
  "Voxlark/retell/A.h|class A\n{\n  A();\n  A(const A &) = default;\n  B b{[] {\n${body6}  }};\n};|pass"
  "tests/app/A.cpp|A::A()\n{\n${body6}}|pass"
)

failed=0
for entry in "${cases[@]}"; do
  IFS='|' read -r file content expected <<<"$entry"
  rm -rf "$scratch/tree"
  mkdir -p "$scratch/tree/$(dirname "$file")"
  printf '%b\n' "$content" >"$scratch/tree/$file"
  if output=$(python3 "$check" --max 5 "$scratch/tree" 2>&1); then
    if [ "$expected" != pass ]; then
      echo "FAIL: $file passed; expected: $expected" >&2
      cat "$scratch/tree/$file" >&2
      failed=1
    fi
  elif [ "$expected" = pass ]; then
    echo "FAIL: $file was refused:" >&2
    echo "$output" >&2
    failed=1
  elif [[ $output != *"$expected"* ]]; then
    echo "FAIL: $file was refused without '$expected':" >&2
    echo "$output" >&2
    failed=1
  fi
done
# A file left out by --exclude is not measured.
rm -rf "$scratch/tree"
mkdir -p "$scratch/tree/Voxlark/banks"
printf '%b\n' "A::A()\n{\n${body6}}" >"$scratch/tree/Voxlark/banks/BankView.cpp"
if ! python3 "$check" --max 5 --exclude 'Voxlark/banks/BankView*' "$scratch/tree" >/dev/null 2>&1; then
  echo "FAIL: an excluded file was measured" >&2
  failed=1
fi
((failed == 0)) && echo "check-units-cases: every case as expected"
exit "$failed"
