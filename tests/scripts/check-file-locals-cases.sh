#!/usr/bin/env bash
# The file-local name check must refuse two same-named helpers of one batched
# target and pass everything else: each case writes two files into an empty
# tree and runs the check on it.
#   tests/scripts/check-file-locals-cases.sh CHECK_SCRIPT
set -euo pipefail
check=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# FILE_A|CONTENT_A|FILE_B|CONTENT_B|expected (pass or a piece of the message)
# "\n" in a content stands for a line break.
cases=(
  # Refused: the same name in one target, whatever kind of helper it is.
  "core/models/A.cpp|namespace {\nvoid removeQuietly(const QString &p) { p; }\n}|core/models/B.cpp|namespace lark {\nnamespace {\nvoid removeQuietly(int) {}\n}\n}|LarkCore: the file-local removeQuietly is defined in core/models/A.cpp, core/models/B.cpp"
  "core/util/A.cpp|static int counter = 0;|core/llm/B.cpp|namespace lark {\nstatic bool counter(int x)\n{\n    return x > 0;\n}\n}|LarkCore: the file-local counter"
  "Voxlark/state/A.cpp|namespace {\nconstexpr int kRetries = 1;\n}|Voxlark/update/B.cpp|namespace {\nconst int kRetries{2};\n}|VoxlarkState: the file-local kRetries"
  "Voxlark/widgets/A.cpp|namespace {\nstruct Row {\n    int a;\n};\n}|Voxlark/shell/B.cpp|namespace {\nclass Row : public QObject {\n    void f() { int Row = 1; }\n};\n}|VoxlarkUi: the file-local Row"
  "Voxlark/history/A.cpp|namespace {\nenum class Stop { none };\n}|Voxlark/history/B.cpp|namespace {\nusing Stop = int;\n}|VoxlarkUi: the file-local Stop"
  "Voxlark/history/A.cpp|namespace {\ntemplate <typename T>\nQList<T> readAll(const T &v) { return {v}; }\n}|Voxlark/readaloud/B.cpp|namespace {\nQByteArray readAll(int fd);\n}\nQByteArray readAll(int fd) { return {}; }|VoxlarkUi: the file-local readAll"
  "tests/core/config/A.cpp|namespace {\nconst QTimeZone kZone(\"Asia/Shanghai\");\n}|tests/core/config/B.cpp|namespace {\nconst QTimeZone kZone(\"UTC\");\n}|test_core_config: the file-local kZone"
  "tests/support/A.cpp|static QString helper() { return \"}\"; }|tests/support/B.cpp|namespace {\nQString helper() { return {}; }\n}|LarkTestSupport: the file-local helper"
  "tests/support/ui/WidgetTestMain.cpp|namespace {\nvoid setLook() {}\n}|tests/app/widgets/B.cpp|static void setLook() {}|test_app_widgets: the file-local setLook is defined in tests/app/widgets/B.cpp, tests/support/ui/WidgetTestMain.cpp"
  # Passed: other targets, members, names outside any helper, comments,
  # literals and the preprocessor.
  "core/util/A.cpp|namespace {\nvoid helper() {}\n}|Voxlark/state/B.cpp|namespace {\nvoid helper() {}\n}|pass"
  "Voxlark/state/A.cpp|namespace {\nvoid helper() {}\n}|Voxlark/widgets/B.cpp|namespace {\nvoid helper() {}\n}|pass"
  "tests/core/util/A.cpp|namespace {\nvoid helper() {}\n}|tests/core/config/B.cpp|namespace {\nvoid helper() {}\n}|pass"
  "core/util/A.cpp|namespace lark {\nvoid helper() {}\n}|core/util/B.cpp|namespace lark {\nvoid helper();\n}|pass"
  "core/util/A.cpp|namespace {\nclass Box {\n    static int count;\n    void helper();\n};\n}|core/util/B.cpp|int Box::count = 0;\nvoid Box::helper() {}\nstatic void count();|pass"
  "core/util/A.cpp|namespace {\nvoid helper()\n{\n    static int calls = 0;\n    auto f = [] { static int calls; };\n}\n}|core/util/B.cpp|namespace {\nvoid other() { int calls = 0; }\n}\nint calls = 0;|pass"
  "core/util/A.cpp|// namespace { void helper() {} }\n/* static int helper = 0; */|core/util/B.cpp|namespace {\nvoid helper() {}\n}|pass"
  "core/util/A.cpp|const char *text = \"namespace { void helper() {} }\";\n#define HELPER static int helper = 0;|core/util/B.cpp|namespace {\nvoid helper() {}\n}|pass"
  "core/util/A.cpp|namespace {\nQ_LOGGING_CATEGORY(lcOne, \"voxlark.one\")\nvoid one() {}\n}|core/util/B.cpp|namespace {\nQ_LOGGING_CATEGORY(lcTwo, \"voxlark.two\")\nvoid two() {}\n}|pass"
  "tests/support/ui/WidgetTestMain.cpp|namespace {\nvoid setLook() {}\n}|tests/app/state/B.cpp|static void setLook() {}|pass"
  "core/util/A.h|namespace {\nvoid helper() {}\n}|core/util/B.h|namespace {\nvoid helper() {}\n}|pass"
)

failed=0
for entry in "${cases[@]}"; do
  IFS='|' read -r file_a content_a file_b content_b expected <<<"$entry"
  rm -rf "$scratch/tree"
  mkdir -p "$scratch/tree/$(dirname "$file_a")" "$scratch/tree/$(dirname "$file_b")"
  printf '%b\n' "$content_a" >"$scratch/tree/$file_a"
  printf '%b\n' "$content_b" >"$scratch/tree/$file_b"
  what="$file_a and $file_b"
  if output=$(bash "$check" "$scratch/tree" 2>&1); then
    if [ "$expected" != pass ]; then
      echo "FAIL: $what passed; expected: $expected" >&2
      failed=1
    fi
  elif [ "$expected" = pass ]; then
    echo "FAIL: $what was refused:" >&2
    echo "$output" >&2
    failed=1
  elif [[ $output != *"$expected"* ]]; then
    echo "FAIL: $what was refused without '$expected':" >&2
    echo "$output" >&2
    failed=1
  fi
done
((failed == 0)) && echo "check-file-locals-cases: every case as expected"
exit "$failed"
