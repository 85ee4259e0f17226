#!/usr/bin/env bash
# Debian's nginx with the example configuration in front of two agencies' servers on loopback:
# each host name reaches its own agency, an unknown one none, plain HTTP goes to HTTPS, an
# attachment-sized body passes, and the journal records the address that connected to nginx
# (never one the caller wrote in a forwarding header). Runs in a network namespace of its own,
# where the example's ports (80, 443, 47901, 47902) are free.
#   nginx_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1 build=$2
. "$src/tests/ops/lib.sh"

[ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root"; exit 77; }
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Two agencies as their settings files name them: agency1 trusts X-Real-IP as the example
# says; agency2 was left without KR_TRUST_HEADER, which nginx must not let a caller abuse.
serveAgency() {
  local name=$1 port=$2 head=$3
  shift 3
  local env=(KR_DATA="$work/$name" KR_LISTEN="127.0.0.1:$port" KR_URL="https://$name.crm.example.uz"
    KR_TIME_TRACE_URL=http://127.0.0.1:9/ KR_TIME_DATE_URL=http://127.0.0.1:9/ "$@")
  env "${env[@]}" "$build/kalmorin-crm" admin "$head" secret123 >/dev/null
  env "${env[@]}" "$build/kalmorin-crm" serve >"$work/$name.log" 2>&1 &
  pids+=($!)
  waitPort "$port" || fail "$name does not listen"
}
serveAgency agency1 47901 "Анна" KR_TRUST_HEADER=X-Real-IP
serveAgency agency2 47902 "Борис"

# The example as it ships, with a certificate of our own for the agencies' names.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=crm.example.uz \
  -addext "subjectAltName=DNS:*.crm.example.uz" -keyout "$work/key.pem" -out "$work/cert.pem" \
  2>/dev/null
sed -e "s#/etc/ssl/kalmorin-crm/fullchain.pem#$work/cert.pem#" \
  -e "s#/etc/ssl/kalmorin-crm/privkey.pem#$work/key.pem#" \
  "$src/packaging/nginx-kalmorin-crm.conf" >"$work/site.conf"
mkdir -p "$work/nginx"
cat >"$work/nginx.conf" <<CONF
user root;
daemon off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events {}
http {
  include /etc/nginx/mime.types;
  access_log $work/nginx-access.log;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  include $work/site.conf;
}
CONF
nginx -t -c "$work/nginx.conf" -p "$work/nginx" 2>"$work/nginx-t.log" ||
  fail "nginx -t: $(cat "$work/nginx-t.log")"
nginx -c "$work/nginx.conf" -p "$work/nginx" &
pids+=($!)
waitPort 443 || fail "nginx does not listen: $(cat "$work/nginx-error.log")"

# A caller connecting from its own loopback address, through the agency's host name.
call() {
  local host=$1 from=$2
  shift 2
  curl -sS -k --interface "$from" --resolve "$host:443:127.0.0.1" --resolve "$host:80:127.0.0.1" \
    "$@"
}
login() {
  local host=$1 from=$2 name=$3
  shift 3
  call "$host" "$from" -o /dev/null -w '%{http_code}' -X POST "https://$host/api/login" \
    -H 'Content-Type: application/json' -d "{\"name\":\"$name\",\"password\":\"secret123\"}" "$@"
}
a1=agency1.crm.example.uz a2=agency2.crm.example.uz

check "agency1's head signs in at agency1" test "$(login $a1 127.0.0.21 "Анна" \
  -H 'X-Real-IP: 203.0.113.9' -H 'X-Forwarded-For: 203.0.113.9')" = 200
check "agency2's head signs in at agency2" test "$(login $a2 127.0.0.22 "Борис" \
  -H 'Cf-Connecting-Ip: 203.0.113.9' -H 'X-Forwarded-For: 203.0.113.9')" = 200
check "agency2's head is unknown at agency1" test "$(login $a1 127.0.0.23 "Борис")" = 401
check "agency1's head is unknown at agency2" test "$(login $a2 127.0.0.24 "Анна")" = 401
code=$(call $a2 127.0.0.25 -o /dev/null -w '%{http_code}' "https://$a2/api/status")
check "a monitor's GET /api/status through nginx ($code)" test "$code" = 200
code=$(call other.crm.example.uz 127.0.0.25 -o /dev/null -w '%{http_code}' \
  https://other.crm.example.uz/api/status)
check "a host of no agency is refused ($code)" test "$code" = 421
where=$(call $a1 127.0.0.26 -o /dev/null -w '%{http_code} %{redirect_url}' "http://$a1/api/status")
check "plain HTTP goes to HTTPS ($where)" test "$where" = "301 https://$a1/api/status"

# Each journal holds its own sign-ins with the address that connected to nginx.
journal() { cat "$work/$1/Лавента - журнал.jsonl"; }
check "agency1's journal: the caller's address" grep -q 'Вход в программу (127.0.0.21)' <(journal agency1)
check "agency2's journal: the caller's address" grep -q 'Вход в программу (127.0.0.22)' <(journal agency2)
check "no journal names a forged address" bash -c "! grep -q 203.0.113.9 '$work'/agency*/*.jsonl"
check "agency1's journal has no sign-in of agency2" bash -c "! grep -q 127.0.0.22 '$work/agency1/Лавента - журнал.jsonl'"

# An attachment near the largest (25 MB) passes nginx's body limit and reaches the agency.
token=$(call $a1 127.0.0.21 -X POST "https://$a1/api/login" -H 'Content-Type: application/json' \
  -d '{"name":"Анна","password":"secret123"}' | sed -n 's/.*"token":"\([0-9a-f]*\)".*/\1/p')
{ printf '%%PDF-1.7\n'; head -c 24000000 /dev/zero; } >"$work/big.pdf"
up=$(call $a1 127.0.0.21 -o "$work/up.json" -w '%{http_code}' -X POST "https://$a1/api/files" \
  -H "X-Token: $token" -H 'X-Name: big.pdf' -H 'Content-Type: application/pdf' \
  --data-binary "@$work/big.pdf")
check "a 24 MB attachment passes ($up $(cat "$work/up.json"))" test "$up" = 200
check "it is in agency1's folder" test "$(find "$work/agency1/Скриншоты" -size +20M | wc -l)" = 1
