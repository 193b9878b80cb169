#!/usr/bin/env bash
# Measures Tabloom on big tables against its baselines, in one run:
#   bash bench/run.sh [runs] [--server "host,port;user;password"] [--huge]
# Builds the project, makes the data (cached in bench-data/), and prints each
# figure as the median of the runs with its ratio to its baseline. With a
# server named (or TABLOOM_BENCH_SERVER set), the fetch figures are measured
# over TDS too, through FreeTDS, in a database tabloom_bench made on it.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=5
server=${TABLOOM_BENCH_SERVER:-}
huge=
while [ $# -gt 0 ]; do
  case $1 in
    --server) server=$2; shift 2 ;;
    --huge) huge=1; shift ;;
    *) runs=$1; shift ;;
  esac
done
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target tabloom_bench raw_odbc_fetch raw_odbc_insert >/dev/null
data=$PWD/bench-data
BIG_ROWS=10000000 bash bench/make_data.sh "$data"
[ -z "$huge" ] || BIG_ROWS=100000000 bash bench/make_data.sh "$data"

# SQLite's ODBC driver under the name the program asks for.
odbc=$(mktemp -d)
trap 'rm -rf "$odbc"' EXIT
driver=$( (ls /usr/lib/*/odbc/libsqlite3odbc.so /usr/lib/odbc/libsqlite3odbc.so 2>/dev/null || true) | head -n1)
printf '[SQL Server]\nDriver=%s\n' "$driver" > "$odbc/odbcinst.ini"
export ODBCSYSINI=$odbc QT_QPA_PLATFORM=offscreen TEMP=$data
big="$data/big.db"
connection="Driver={SQL Server};Server=localhost;Database=$big;Uid=;Pwd=;"
bench=build/bin/tabloom_bench
raw=build/bin/raw_odbc_fetch

source bench/measure.sh

echo "Tabloom benchmarks: median of $runs runs"
raw_char=$(measure seconds "$raw" "$connection" "SELECT * FROM [big];")
raw_wide=$(measure seconds "$raw" "$connection" "SELECT * FROM [big];" wide)
raw_cpu=$(measure cpu_seconds "$raw" "$connection" "SELECT * FROM [big];" wide)
raw_peak=$(measure peak_kb "$raw" "$connection" "SELECT * FROM [big];" wide)
raw_private=$(measure private_kb "$raw" "$connection" "SELECT * FROM [big];" wide)
tsv_size=$(sqlite3 -separator $'\t' "$big" "SELECT * FROM big" | wc -c)
shell_tsv=$( for _ in $(seq "$runs"); do
  /usr/bin/time -f "%e" sqlite3 -separator $'\t' "$big" "SELECT * FROM big" 2>&1 >/dev/null | tail -n1; done | median)
row "baseline: raw ODBC loop (char)" "$raw_char" "s" ""
row "baseline: raw ODBC loop (wide)" "$raw_wide" "s" ""
row "baseline: raw ODBC loop (wide) processor time" "$raw_cpu" "s" ""
row "baseline: raw ODBC loop peak" "$raw_peak" "KiB" ""
row "baseline: raw ODBC loop private memory" "$raw_private" "KiB" ""
row "baseline: sqlite3 shell TSV" "$shell_tsv" "s" ""
row "baseline: table text (TSV bytes)" "$tsv_size" "B" ""

first=$(measure seconds "$bench" first-rows "$big")
row "a. first 200 rows shown by the grid" "$first" "s" "the table's own, editable"
shown=$(measure shown_s "$bench" first-rows "$big")
row "a. first rows painted, read ahead of the table's own" "$shown" "s" "target <= 0.3 s"
echo "   steps (s): $(phases "$bench" phases "$big")"
all=$(measure seconds "$bench" all-rows "$big")
row "b. all rows fetched" "$all" "s" "x$(ratio "$all" "$raw_wide") wide loop, x$(ratio "$all" "$raw_char") char loop (target 1.3)"
cpu=$(measure cpu_seconds "$bench" all-rows "$big")
row "b. processor time of it" "$cpu" "s" "x$(ratio "$cpu" "$raw_cpu") wide loop"
peak=$(measure peak_kb "$bench" all-rows "$big")
own=$(( (peak - raw_peak) * 1024 ))
row "c. peak after full fetch" "$peak" "KiB" "own share x$(ratio "$own" "$tsv_size") of the text (target 1.3)"
private=$(measure private_kb "$bench" all-rows "$big")
own=$(( (private - raw_private) * 1024 ))
row "c. private memory after full fetch" "$private" "KiB" "own share x$(ratio "$own" "$tsv_size") of the text"
for m in tsv xml csv; do
  if "$bench" "export-$m" "$big" "$data/out.$m" >/dev/null 2>&1; then
    t=$(measure seconds "$bench" "export-$m" "$big" "$data/out.$m")
    row "d. export $m (1,000,000 rows)" "$t" "s" "x$(ratio "$t" "$shell_tsv") sqlite3 shell TSV (target 1.5)"
  fi
done
for m in xlsx pdf; do
  if "$bench" "export-$m" "$big" "$data/out.$m" >/dev/null 2>&1; then
    t=$(measure seconds "$bench" "export-$m" "$big" "$data/out.$m")
    row "d. export $m (first 100,000 rows)" "$t" "s" ""
  fi
done
t=$(measure seconds "$bench" tables "$data/tables.db")
row "e. FillTableList, 10,000 tables" "$t" "s" "target <= 1 s"
t=$(measure per_key_ms "$bench" find-table "$data/tables.db")
row "e. Find table, a keystroke over 10,000 tables" "$t" "ms" "narrowed, laid out and painted; longest $(measure longest_key_ms "$bench" find-table "$data/tables.db") ms (target < 20 ms)"
# The edits change their table, so they work on a copy.
cp "$big" "$data/edits.db"
if "$bench" edits "$data/edits.db" >/dev/null 2>&1; then
  t=$(measure per_edit_ms "$bench" edits "$data/edits.db")
  row "f. single-cell edit committed" "$t" "ms" "target <= 2 ms"
fi

# 100,000 rows pasted as new rows against a minimal prepared INSERT with
# bound parameter arrays in one transaction, each into an empty table.
paste_table="CREATE TABLE pasted (id INTEGER PRIMARY KEY, name VARCHAR(40) NOT NULL, city VARCHAR(40) NOT NULL,
  price DECIMAL(10,2) NOT NULL, qty INTEGER NOT NULL, created DATETIME NOT NULL, note VARCHAR(30), active BIT NOT NULL);"
fresh_paste_db() { rm -f "$data/paste.db"; sqlite3 "$data/paste.db" "$paste_table"; }
paste_runs() {
  for _ in $(seq "$runs"); do fresh_paste_db; "$@" | value seconds; done | median
}
raw_insert=$(paste_runs build/bin/raw_odbc_insert "Driver={SQL Server};Database=$data/paste.db;" pasted 100000)
row "baseline: prepared INSERT, parameter arrays, 100,000 rows" "$raw_insert" "s" ""
t=$(paste_runs "$bench" paste "$data/paste.db")
row "i. paste of 100,000 new rows" "$t" "s" "x$(ratio "$t" "$raw_insert") INSERT with arrays (target 1.5)"
# The 1,000,000-row table's own CSV export imported into an empty copy,
# against the same loop and the sqlite3 shell's .import of the same file.
"$bench" export-csv "$big" "$data/big.csv" >/dev/null
raw_million=$(paste_runs build/bin/raw_odbc_insert "Driver={SQL Server};Database=$data/paste.db;" pasted 1000000)
shell_import=$(for _ in $(seq "$runs"); do fresh_paste_db
  /usr/bin/time -f "%e" sqlite3 "$data/paste.db" ".import --csv --skip 1 $data/big.csv pasted" 2>&1 >/dev/null | tail -n1
done | median)
t=$(for _ in $(seq "$runs"); do fresh_paste_db; "$bench" import "$data/paste.db" "$data/big.csv" | value seconds; done | median)
peak=$(fresh_paste_db; "$bench" import "$data/paste.db" "$data/big.csv" | value peak_kb)
row "baseline: prepared INSERT, parameter arrays, 1,000,000 rows" "$raw_million" "s" ""
row "baseline: sqlite3 shell .import of the CSV" "$shell_import" "s" ""
row "i. import of the CSV export, 1,000,000 rows" "$t" "s" "x$(ratio "$t" "$raw_million") INSERT with arrays (target 1.5), x$(ratio "$t" "$shell_import") .import; peak $peak KiB"
# Its first 100,000 rows: as many as the Changes list keeps, so the import
# reads its rows back for the list; against the same loop of as many rows.
head -n 100001 "$data/big.csv" > "$data/big100k.csv"
t=$(for _ in $(seq "$runs"); do fresh_paste_db; "$bench" import "$data/paste.db" "$data/big100k.csv" | value seconds; done | median)
row "i. import of 100,000 rows, kept for Changes" "$t" "s" "x$(ratio "$t" "$raw_insert") INSERT with arrays"
# The Changes window opened with the import in the history: past the
# budget (its count alone) and at it (its rows kept, opened to the first).
for file in big big100k; do
  out=$(for _ in $(seq "$runs"); do fresh_paste_db; "$bench" changes-window "$data/paste.db" "$data/$file.csv"; done)
  rows=$(echo "$out" | value kept_rows | median)
  row "l. Changes window, $file.csv imported" "$(echo "$out" | value seconds | median)" "s" "target < 0.2 s; $rows rows kept, opened in $(echo "$out" | value expand_s | median) s"
done

# Sort, filter and find over the 1,000,000 rows, against std::sort and a
# contains scan of the same texts in this run; undo on a copy of the table.
base_sort=$(measure seconds "$bench" baseline-sort "$big")
base_scan=$(measure seconds "$bench" baseline-scan "$big")
row "baseline: std::sort of 1,000,000 names" "$base_sort" "s" ""
row "baseline: contains scan of every cell" "$base_scan" "s" ""
for m in sort filter find; do
  t=$(measure seconds "$bench" "$m" "$big")
  pass=$(measure longest_pass_ms "$bench" "$m" "$big")
  base=$base_scan; name="scan"; target="0.3 s"
  [ "$m" = sort ] && { base=$base_sort; name="std::sort"; target="1 s"; }
  [ "$m" = filter ] && target="0.5 s"
  row "g. $m (1,000,000 rows)" "$t" "s" "x$(ratio "$t" "$base") $name (target $target); longest pass ${pass} ms"
done
# The undo figures and, from the same runs, the edit's own write before each.
undo_figures() {
  local out
  out=$(for _ in $(seq "$runs"); do "$bench" undo "$1" 2>/dev/null; done)
  echo "$(echo "$out" | value per_undo_ms | median) $(echo "$out" | value per_write_ms | median)"
}
cp "$big" "$data/undo.db"
if "$bench" undo "$data/undo.db" >/dev/null 2>&1; then
  read -r t w < <(undo_figures "$data/undo.db")
  row "baseline: one-row UPDATE committed" "$w" "ms" "the edit written before each undo"
  row "h. undo of a written edit, sorted view" "$t" "ms" "x$(ratio "$t" "$w") UPDATE (target <= 2 ms)"
fi
# Each write above waits for the disk to sync SQLite's journal; on storage
# kept in memory what is left is mostly the program's own share of an undo.
if [ -d /dev/shm ] && cp "$big" /dev/shm/tabloom-undo.db 2>/dev/null; then
  read -r t w < <(undo_figures /dev/shm/tabloom-undo.db)
  rm -f /dev/shm/tabloom-undo.db /dev/shm/tabloom-undo.db-journal
  row "h. the same, database in memory (no sync)" "$t" "ms" "x$(ratio "$t" "$w") UPDATE in memory ($w ms)"
fi

# Tables past the row budget, held as windows read from the server. Each
# run opens the table and goes through it as a user would; the figures are
# the medians of the runs, against the same statements run raw here.
shell_seconds() { # shell_seconds DB SQL: the sqlite3 shell's time for the statement
  for _ in $(seq "$runs"); do /usr/bin/time -f "%e" sqlite3 "$1" "$2" 2>&1 >/dev/null | tail -n1; done | median
}
windows_bench() { # windows_bench TABLE
  local db="$data/$1.db" out key t
  out=$(for _ in $(seq "$runs"); do "$bench" windows "$db" "$data/windows.tsv" "$1" 2>/dev/null; done)
  fig() { echo "$out" | value "$1" | median; }
  local wconn="Driver={SQL Server};Server=localhost;Database=$db;Uid=;Pwd=;"
  local sorted filtered match place export
  sorted=$(shell_seconds "$db" "SELECT * FROM $1 ORDER BY city, id LIMIT 256")
  filtered=$(shell_seconds "$db" "SELECT * FROM $1 WHERE city LIKE '%ity 99%' ORDER BY id LIMIT 256")
  match=$(shell_seconds "$db" "SELECT * FROM $1 WHERE city LIKE '%ity 99%' AND (id LIKE '%Customer 4999%' OR name LIKE '%Customer 4999%' OR city LIKE '%Customer 4999%' OR price LIKE '%Customer 4999%' OR qty LIKE '%Customer 4999%' OR created LIKE '%Customer 4999%' OR note LIKE '%Customer 4999%' OR active LIKE '%Customer 4999%') AND id > 99 ORDER BY id LIMIT 1")
  place=$(shell_seconds "$db" "SELECT COUNT(*) FROM $1 WHERE city LIKE '%ity 99%' AND id < 4999057")
  export=$(measure seconds "$raw" "$wconn" "SELECT * FROM $1 WHERE city LIKE '%ity 99%' ORDER BY id" wide)
  row "j. $1: first screen (login included)" "$(fig first_s)" "s" "target <= 0.3 s"
  row "j. $1: its own first screen, bound" "$(fig bound_s)" "s" "key and size read; the table editable"
  row "j. $1: exact count arrived" "$(fig count_s)" "s" ""
  row "j. $1: Ctrl+End, last row shown" "$(fig end_s)" "s" "target <= 0.5 s"
  row "j. $1: jump to the middle" "$(fig middle_s)" "s" "target <= 0.5 s"
  row "j. $1: jump once the rows are walked" "$(fig walked_jump_s)" "s" "to 3/8 of the table (target <= 0.5 s)"
  t=$(fig sorted_s); row "j. $1: first screen sorted by city" "$t" "s" "x$(ratio "$t" "$sorted") raw ORDER BY (target 1.2)"
  t=$(fig filtered_s); row "j. $1: first screen filtered" "$t" "s" "x$(ratio "$t" "$filtered") raw WHERE ($filtered s)"
  t=$(fig find_s); local both; both=$(awk -v a="$match" -v b="$place" 'BEGIN {print a + b}')
  row "j. $1: find, next match and its line" "$t" "s" "x$(ratio "$t" "$both") raw match + count (target 1.2)"
  t=$(fig export_s); row "j. $1: TSV export of the filtered view" "$t" "s" "x$(ratio "$t" "$export") raw loop (target 1.3)"
  row "j. $1: longest pass of the event loop" "$(fig longest_pass_ms)" "ms" "while windows are read (target 50 ms)"
  row "j. $1: peak memory of all of it" "$(fig peak_kb)" "KiB" "target < 300 MB"
}
windows_bench big10m
[ -z "$huge" ] || windows_bench big100m
# The same rows without a key or row number: read once into a file.
windows_bench heap10m
[ -z "$huge" ] || windows_bench heap100m

# A table with two reference columns against its twin without: the first
# screen with the labels shown, and a painting of it after.
refs="$data/refs.db"
plain=$(measure seconds "$bench" first-screen-plain "$refs")
linked=$(measure seconds "$bench" first-screen-linked "$refs")
row "k. first screen, two reference columns" "$linked" "s" "x$(ratio "$linked" "$plain") without references (target 1.2)"
plain=$(measure paint_ms "$bench" first-screen-plain "$refs")
linked=$(measure paint_ms "$bench" first-screen-linked "$refs")
row "k. painting that screen again" "$linked" "ms" "x$(ratio "$linked" "$plain") without references"

[ -n "$server" ] || exit 0
bash bench/tds.sh "$server" "$runs"
