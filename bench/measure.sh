# Shared by the benchmark scripts (sourced; needs $runs).
# field N of "key value key value ..." output: value after the key
value() { awk -v k="$1" '{for (i = 1; i < NF; i++) if ($i == k) print $(i + 1)}'; }
median() { sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
measure() { # measure KEY COMMAND...: the median of KEY over the runs
  local key=$1; shift
  for _ in $(seq "$runs"); do "$@" 2>/dev/null | value "$key"; done | median
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0) ? a / b : 0}'; }
row() { printf '%-44s %12s %-4s  %s\n' "$1" "$2" "$3" "$4"; }
phases() { # phases COMMAND...: the median of each step of opening a table
  local out step
  out=$(for _ in $(seq "$runs"); do "$@" 2>/dev/null; done)
  for step in login select first_rows bind paint; do
    printf '%s %s  ' "$step" "$(value "$step" <<<"$out" | median)"
  done
}
