#!/usr/bin/env bash
# Fails when a program's manual page and its --help name different long
# options: every --option of the help must be in the page, and every one the
# page names must still be in the help.
#   man-page-in-step.sh PROGRAM PAGE.1
set -euo pipefail
program=$1
page=$2
options() { grep -oE -- '--[a-z][a-z0-9-]*[a-z0-9]' | sort -u; }
text=$("$program" --help)
# A program of subcommands: each one's own --help names its options too.
subs=$(echo "$text" | awk '/^Subcommands:/ { on = 1; next } on && /^  [a-z]/ { print $1; next } on { exit }')
for sub in $subs; do
    text+=$'\n'$("$program" "$sub" --help)
done
help=$(echo "$text" | options)
man=$(sed 's/\\-/-/g; s/\\f[BIRP]//g' "$page" | options)
missing=$(comm -23 <(echo "$help") <(echo "$man"))
stale=$(comm -13 <(echo "$help") <(echo "$man"))
[ -z "$missing" ] || echo "$(basename "$page"): not in the manual page: $missing" >&2
[ -z "$stale" ] || echo "$(basename "$page"): not in $(basename "$program") --help: $stale" >&2
[ -z "$missing$stale" ]
