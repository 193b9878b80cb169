#!/usr/bin/env bash
# The T-SQL test server with TLS on, for test_connection_tls_sqlserver: the
# Babelfish that ../shared/tds/start.sh runs (beside the checkout), in a data
# folder and on ports of its own, so that the plain server on 1433 is never
# touched. The test hands it the certificates it makes.
#
#   tls-server.sh CERT KEY   serve this certificate and key (PEM files): they
#                            are copied into the instance, which is restarted
#                            with TLS on (made on first use, a few seconds)
#   tls-server.sh stop
#
# Env: BBF_DATA (default tabloom-tls-server/data in the temp folder; its
#      parent holds the log), BBF_TDS_PORT (1434), BBF_PG_PORT (5434),
#      TABLOOM_TDS_DIR (the folder of start.sh; default the shared/tds that
#      tsql-server.sh finds beside the checkout).
# Runs as root (the server then runs as the user bbf) or as the data folder's owner.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tds=${TABLOOM_TDS_DIR:-$(bash "$here/tsql-server.sh" find || true)}
export BBF_DATA=${BBF_DATA:-${TMPDIR:-/tmp}/tabloom-tls-server/data}
export BBF_TDS_PORT=${BBF_TDS_PORT:-1434}
export BBF_PG_PORT=${BBF_PG_PORT:-5434}
[[ -f $tds/start.sh ]] || { echo "tls-server.sh: no start.sh in $tds (set TABLOOM_TDS_DIR)" >&2; exit 1; }

if [[ ${1:-} == stop ]]; then
  bash "$tds/start.sh" stop
  exit
fi
[[ $# == 2 && -f $1 && -f $2 ]] || { echo "usage: $0 CERT KEY | stop" >&2; exit 2; }

# First use: the cluster is made (plain), then given its certificate.
[[ -f $BBF_DATA/.babelfish_initialised ]] || bash "$tds/start.sh" start >/dev/null
bash "$tds/start.sh" stop >/dev/null
owner=$(stat -c %U "$BBF_DATA")
install -m 644 "$1" "$BBF_DATA/server.crt"
install -m 600 "$2" "$BBF_DATA/server.key"
[[ $(id -u) == 0 ]] && chown "$owner" "$BBF_DATA/server.crt" "$BBF_DATA/server.key"
grep -q "^ssl = on" "$BBF_DATA/postgresql.conf" \
  || printf "ssl = on\nssl_cert_file = 'server.crt'\nssl_key_file = 'server.key'\n" >>"$BBF_DATA/postgresql.conf"
bash "$tds/start.sh" start >/dev/null
echo "TLS server on 127.0.0.1:$BBF_TDS_PORT serves $1"
