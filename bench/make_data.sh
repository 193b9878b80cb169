#!/usr/bin/env bash
# Makes the benchmark databases (deterministic): big.db with one table of
# 1,000,000 rows and 8 columns, tables.db with 10,000 tables, and refs.db
# with a table whose columns refer to two others and its twin that does not. With
# BIG_ROWS set, also big<BIG_ROWS>.db holding the same columns in a table
# of that many rows, named big10m for 10,000,000 rows, big100m for
# 100,000,000 (kept: made once, it takes minutes).
set -euo pipefail
out=${1:?folder for the databases}
rows=${ROWS:-1000000}
mkdir -p "$out"
# The bench's table of 8 columns: ROWS rows into TABLE of the file FILE
# (made anew), the same values for the same row number in every size.
make_table() { # make_table FILE TABLE ROWS [SQL run after]
  rm -f "$1"
  sqlite3 "$1" >/dev/null <<SQL
PRAGMA journal_mode = OFF;
PRAGMA synchronous = OFF;
CREATE TABLE $2 (
  id INTEGER PRIMARY KEY,
  name VARCHAR(40) NOT NULL,
  city VARCHAR(40) NOT NULL,
  price DECIMAL(10,2) NOT NULL,
  qty INTEGER NOT NULL,
  created DATETIME NOT NULL,
  note VARCHAR(30),
  active BIT NOT NULL);
WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < $3)
INSERT INTO $2
SELECT x, 'Customer ' || x, 'City ' || (x % 997), round((x * 37 % 100000) / 100.0, 2), x * 13 % 1000,
       datetime(1700000000 + x * 61, 'unixepoch'),
       CASE WHEN x % 5 = 0 THEN NULL
            ELSE substr('abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz', 1 + x % 30, 30) END,
       x % 2
FROM c;
${4:-}
SQL
}

if [ ! -f "$out/big.db" ] || [ "$(sqlite3 "$out/big.db" 'SELECT count(*) FROM big' 2>/dev/null)" != "$rows" ] \
   || [ "$(sqlite3 "$out/big.db" 'SELECT count(*) FROM big100k' 2>/dev/null)" != "100000" ]; then
  make_table "$out/big.db" big "$rows" "CREATE TABLE big100k (
  id INTEGER PRIMARY KEY, name VARCHAR(40) NOT NULL, city VARCHAR(40) NOT NULL, price DECIMAL(10,2) NOT NULL,
  qty INTEGER NOT NULL, created DATETIME NOT NULL, note VARCHAR(30), active BIT NOT NULL);
INSERT INTO big100k SELECT * FROM big WHERE id <= 100000;"
fi
if [ ! -f "$out/tables.db" ] || [ "$(sqlite3 "$out/tables.db" "SELECT count(*) FROM sqlite_master WHERE type='table'")" != "10000" ]; then
  rm -f "$out/tables.db"
  { echo "BEGIN;"; for i in $(seq 1 10000); do echo "CREATE TABLE t$i (id INTEGER PRIMARY KEY, v TEXT);"; done; echo "COMMIT;"; } \
    | sqlite3 "$out/tables.db"
fi

# refs.db: the same 100,000 rows twice, in [linked] with two columns that
# refer to [customers] (by name) and [products] (by title), in [plain] with
# the same columns referring to nothing.
if [ ! -f "$out/refs.db" ] || [ "$(sqlite3 "$out/refs.db" 'SELECT count(*) FROM linked' 2>/dev/null)" != "100000" ]; then
  rm -f "$out/refs.db"
  sqlite3 "$out/refs.db" >/dev/null <<'SQL'
PRAGMA journal_mode = OFF;
PRAGMA synchronous = OFF;
CREATE TABLE customers (id INTEGER PRIMARY KEY, name VARCHAR(40) NOT NULL);
CREATE TABLE products (id INTEGER PRIMARY KEY, title VARCHAR(40) NOT NULL);
CREATE TABLE plain (id INTEGER PRIMARY KEY, city VARCHAR(40) NOT NULL, price DECIMAL(10,2) NOT NULL,
  qty INTEGER NOT NULL, customer INTEGER, product INTEGER);
CREATE TABLE linked (id INTEGER PRIMARY KEY, city VARCHAR(40) NOT NULL, price DECIMAL(10,2) NOT NULL,
  qty INTEGER NOT NULL, customer INTEGER REFERENCES customers (id), product INTEGER REFERENCES products (id));
WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 10000)
INSERT INTO customers SELECT x, 'Customer ' || x FROM c;
INSERT INTO products SELECT id, 'Product ' || id FROM customers WHERE id <= 1000;
WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100000)
INSERT INTO plain SELECT x, 'City ' || (x % 997), round((x * 37 % 100000) / 100.0, 2), x * 13 % 1000,
  1 + x * 7 % 10000, 1 + x * 11 % 1000 FROM c;
INSERT INTO linked SELECT * FROM plain;
SQL
fi

# The tables past the row budget, held as windows by the program.
if [ -n "${BIG_ROWS:-}" ]; then
  case $BIG_ROWS in
    10000000) name=big10m ;;
    100000000) name=big100m ;;
    *) name=big$BIG_ROWS ;;
  esac
  file="$out/$name.db"
  if [ ! -f "$file" ] || [ "$(sqlite3 "$file" "SELECT max(id) FROM $name" 2>/dev/null)" != "$BIG_ROWS" ]; then
    make_table "$file" "$name" "$BIG_ROWS"
  fi
  # The same rows without a key, with columns that take every name SQLite
  # gives its row number: a table with no order to read windows by, read
  # into a file by the program, as a table without a key is on SQL Server.
  heap="heap${name#big}"
  if [ ! -f "$out/$heap.db" ] || [ "$(sqlite3 "$out/$heap.db" "SELECT max(id) FROM $heap" 2>/dev/null)" != "$BIG_ROWS" ]; then
    rm -f "$out/$heap.db"
    sqlite3 "$out/$heap.db" >/dev/null <<SQL
PRAGMA journal_mode = OFF;
PRAGMA synchronous = OFF;
ATTACH '$file' AS keyed;
CREATE TABLE $heap (id INTEGER, name VARCHAR(40) NOT NULL, city VARCHAR(40) NOT NULL, price DECIMAL(10,2) NOT NULL,
  qty INTEGER NOT NULL, created DATETIME NOT NULL, note VARCHAR(30), active BIT NOT NULL,
  rowid INTEGER, oid INTEGER, _rowid_ INTEGER);
INSERT INTO $heap SELECT *, 0, 0, 0 FROM keyed.$name ORDER BY id;
SQL
  fi
fi
