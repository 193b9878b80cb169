#!/usr/bin/env bash
# The fetch figures over TDS, run by bench/run.sh when a server is named:
#   bash bench/tds.sh "host,port;user;password" [runs]
# Makes database tabloom_bench on the server with tables [big] (1,000,000 rows
# x 8 columns, the values of the SQLite table), [big10m] (10,000,000 rows) and
# [heap10m] (the same without a key) unless they are there already.
# freebcp cannot load it (the server refuses its bulk copy), and 1,000-row
# INSERTs take minutes, so the server computes the rows itself: ~25 s.
set -euo pipefail
cd "$(dirname "$0")/.."
IFS=';' read -r address user password <<<"$1"
runs=${2:-5}
host=${address%%,*}
port=${address#*,}
[ "$port" != "$address" ] || port=1433
database=tabloom_bench

sql() { tsql -S "$host" -p "$port" -U "$user" -P "$password" 2>&1 >/dev/null <<<"$1" | grep -v '^locale\|charset\|^Changed database context' || true; }
count_of() {
  printf 'SELECT count_big(*) FROM %s.dbo.%s\ngo\n' "$database" "$1" \
    | tsql -S "$host" -p "$port" -U "$user" -P "$password" 2>/dev/null | grep -E '^[0-9]+$' || true
}
# make_table NAME ROWS KEY: the rows of the SQLite table, computed by the
# server, a million at a time; KEY "PRIMARY KEY" or empty for a heap.
make_table() {
  local name=$1 rows=$2 key=$3 from=0
  [ "$(count_of "$name")" != "$rows" ] || return 0
  echo "making $database.dbo.$name ($rows rows) on the server"
  sql "IF DB_ID('$database') IS NULL CREATE DATABASE $database
go
USE $database
go
IF OBJECT_ID('$name') IS NOT NULL DROP TABLE $name
go
CREATE TABLE $name (id int $key NOT NULL, name nvarchar(40) NOT NULL, city nvarchar(40) NOT NULL,
  price decimal(10,2) NOT NULL, qty int NOT NULL, created datetime NOT NULL, note nvarchar(30) NULL, active bit NOT NULL)
go"
  while [ "$from" -lt "$rows" ]; do
    sql "USE $database
go
WITH d AS (SELECT v FROM (VALUES (0),(1),(2),(3),(4),(5),(6),(7),(8),(9)) AS t(v)),
     k AS (SELECT a.v + 10 * b.v + 100 * c.v AS v FROM d a CROSS JOIN d b CROSS JOIN d c)
INSERT INTO $name
SELECT x, N'Customer ' + CAST(x AS nvarchar(20)), N'City ' + CAST(x % 997 AS nvarchar(20)),
       ROUND((x * 37 % 100000) / 100.0, 2), x * 13 % 1000,
       DATEADD(second, x * 61, CAST('2023-11-14T22:13:20' AS datetime)),  -- 1,700,000,000 s after 1970
       CASE WHEN x % 5 = 0 THEN NULL
            ELSE SUBSTRING(N'abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz', 1 + x % 30, 30) END,
       x % 2
FROM (SELECT $from + a.v * 1000 + b.v + 1 AS x FROM k a CROSS JOIN k b) AS n
go"
    from=$((from + 1000000))
  done
}
make_table big 1000000 "PRIMARY KEY"
make_table big10m 10000000 "PRIMARY KEY"
make_table heap10m 10000000 ""

# FreeTDS under the name the program asks for.
odbc=$(mktemp -d)
out=$(mktemp)
trap 'rm -rf "$odbc" "$out"' EXIT
driver=$( (ls /usr/lib/*/odbc/libtdsodbc.so /usr/lib/odbc/libtdsodbc.so 2>/dev/null || true) | head -n1)
printf '[SQL Server]\nDriver=%s\n' "$driver" > "$odbc/odbcinst.ini"
export ODBCSYSINI=$odbc QT_QPA_PLATFORM=offscreen TABLOOM_BENCH_SERVER=$1
connection="Driver={SQL Server};Server=$host,$port;Database=$database;Uid=$user;Pwd=$password;"
bench=build/bin/tabloom_bench
raw=build/bin/raw_odbc_fetch

source bench/measure.sh
bcp_out() {
  local start end
  start=$(date +%s.%N)
  freebcp "$database.dbo.big" out "$out" -c -S "$host:$port" -U "$user" -P "$password" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN {printf "seconds %.4f\n", b - a}'
}

echo
echo "Over TDS ($host,$port, FreeTDS): median of $runs runs"
raw_wide=$(measure seconds "$raw" "$connection" "SELECT * FROM [big];" wide)
raw_cpu=$(measure cpu_seconds "$raw" "$connection" "SELECT * FROM [big];" wide)
raw_peak=$(measure peak_kb "$raw" "$connection" "SELECT * FROM [big];" wide)
raw_private=$(measure private_kb "$raw" "$connection" "SELECT * FROM [big];" wide)
bcp=$(measure seconds bcp_out)
text_size=$(wc -c <"$out")
row "baseline: raw ODBC loop, 1,024-row arrays" "$raw_wide" "s" ""
row "baseline: raw ODBC loop processor time" "$raw_cpu" "s" ""
row "baseline: raw ODBC loop peak" "$raw_peak" "KiB" ""
row "baseline: raw ODBC loop private memory" "$raw_private" "KiB" ""
row "baseline: freebcp out" "$bcp" "s" ""
row "baseline: table text (freebcp bytes)" "$text_size" "B" ""
first=$(measure seconds "$bench" first-rows "$database")
row "a. first 200 rows shown, login included" "$first" "s" "the table's own, editable"
shown=$(measure shown_s "$bench" first-rows "$database")
row "a. first rows painted, read ahead of the table's own" "$shown" "s" "target <= 0.3 s"
echo "   steps (s): $(phases "$bench" phases "$database")"
all=$(measure seconds "$bench" all-rows "$database")
row "b. all rows fetched" "$all" "s" "x$(ratio "$all" "$raw_wide") loop (target 1.3), x$(ratio "$all" "$bcp") freebcp (target < 1)"
cpu=$(measure cpu_seconds "$bench" all-rows "$database")
row "b. processor time of it, login included" "$cpu" "s" "x$(ratio "$cpu" "$raw_cpu") loop"
peak=$(measure peak_kb "$bench" all-rows "$database")
own=$(( (peak - raw_peak) * 1024 ))
row "c. peak after full fetch" "$peak" "KiB" "own share x$(ratio "$own" "$text_size") of the text (target 1.2)"
private=$(measure private_kb "$bench" all-rows "$database")
own=$(( (private - raw_private) * 1024 ))
row "c. private memory after full fetch" "$private" "KiB" "own share x$(ratio "$own" "$text_size") of the text"

# Tables past the row budget over TDS, gone through as a user would (see
# windows_bench in run.sh): held in windows, and without a key, read into a
# file on this computer.
tds_windows() { # tds_windows TABLE
  local result
  result=$(for _ in $(seq "$runs"); do "$bench" windows "$database" "$out" "$1" 2>/dev/null; done)
  fig() { echo "$result" | value "$1" | median; }
  row "j. $1: first screen (login included)" "$(fig first_s)" "s" "target <= 0.3 s"
  row "j. $1: its own first screen, bound" "$(fig bound_s)" "s" "key and size read; the table editable"
  row "j. $1: exact count arrived" "$(fig count_s)" "s" ""
  row "j. $1: Ctrl+End, last row shown" "$(fig end_s)" "s" "target <= 0.5 s"
  row "j. $1: jump to the middle" "$(fig middle_s)" "s" "target <= 0.5 s"
  row "j. $1: jump once the rows are walked" "$(fig walked_jump_s)" "s" "target <= 0.5 s"
  row "j. $1: first screen sorted by city" "$(fig sorted_s)" "s" ""
  row "j. $1: first screen filtered" "$(fig filtered_s)" "s" ""
  row "j. $1: find, next match and its line" "$(fig find_s)" "s" ""
  row "j. $1: TSV export of the filtered view" "$(fig export_s)" "s" ""
  row "j. $1: longest pass of the event loop" "$(fig longest_pass_ms)" "ms" "target 50 ms"
  row "j. $1: peak memory of all of it" "$(fig peak_kb)" "KiB" "target < 300 MB"
}
tds_windows big10m
tds_windows heap10m

# 100,000 rows pasted and the 1,000,000-row CSV imported as new rows, each
# into an empty table, against the minimal prepared INSERT with parameter
# arrays.
fresh_pasted() {
  sql "USE $database
go
IF OBJECT_ID('pasted') IS NOT NULL DROP TABLE pasted
go
CREATE TABLE pasted (id int IDENTITY(1,1) PRIMARY KEY, name nvarchar(40) NOT NULL, city nvarchar(40) NOT NULL,
  price decimal(10,2) NOT NULL, qty int NOT NULL, created datetime NOT NULL, note nvarchar(30) NULL, active bit NOT NULL)
go"
}
writes() { for _ in $(seq "$runs"); do fresh_pasted; "$@" | value seconds; done | median; }
raw_insert=$(writes build/bin/raw_odbc_insert "$connection" pasted 100000)
row "baseline: prepared INSERT, parameter arrays, 100,000 rows" "$raw_insert" "s" ""
t=$(writes "$bench" paste "$database")
row "i. paste of 100,000 new rows" "$t" "s" "x$(ratio "$t" "$raw_insert") INSERT with arrays (target 1.5)"
# The CSV export of the 1,000,000-row table, made here from the server's
# copy when run.sh has not made it.
csv=bench-data/big.csv
[ -f "$csv" ] || { mkdir -p bench-data; "$bench" export-csv "$database" "$csv" >/dev/null 2>&1 || rm -f "$csv"; }
if [ -f "$csv" ]; then
  raw_million=$(writes build/bin/raw_odbc_insert "$connection" pasted 1000000)
  row "baseline: prepared INSERT, parameter arrays, 1,000,000 rows" "$raw_million" "s" ""
  t=$(writes "$bench" import "$database" "$csv")
  row "i. import of the CSV export, 1,000,000 rows" "$t" "s" "x$(ratio "$t" "$raw_million") INSERT with arrays (target 1.5)"
fi
