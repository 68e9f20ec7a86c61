#!/usr/bin/env bash
# Fails when a C++ source of the project is not formatted as .clang-format says.
# `scripts/check-format.sh --fix` formats them instead.
#
# The formatting is pinned to one clang-format major version (other versions
# lay out the same code differently): clang-format-N is used when present,
# else clang-format if it is that version; CLANG_FORMAT=path chooses another
# binary, which must be that version too.
set -euo pipefail
cd "$(dirname "$0")/.."

want=14
cf=${CLANG_FORMAT:-}
if [ -z "$cf" ]; then
    cf=clang-format
    command -v "clang-format-$want" >/dev/null 2>&1 && cf="clang-format-$want"
fi
if ! command -v "$cf" >/dev/null 2>&1; then
    echo "check-format.sh: $cf not found; install clang-format-$want (Debian: apt-get install clang-format-$want)" >&2
    exit 1
fi
have=$("$cf" --version | sed -n 's/.*clang-format version \([0-9][0-9]*\)\..*/\1/p')
if [ "$have" != "$want" ]; then
    echo "check-format.sh: clang-format $want is expected, but $cf is version ${have:-unknown}" \
        "($("$cf" --version | head -1)); install clang-format-$want or set CLANG_FORMAT to it" >&2
    exit 1
fi

mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
[ ${#files[@]} -eq 0 ] && exit 0
if [ "${1:-}" = "--fix" ]; then
    "$cf" -i "${files[@]}"
else
    "$cf" --dry-run --Werror "${files[@]}"
fi
