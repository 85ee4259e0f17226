#!/usr/bin/env bash
# The Debian package on this machine, as an operator uses it: scripts/package-deb builds it,
# lintian finds no error, installing it makes the service user and the private folders, the
# service template passes `systemd-analyze verify`, `admin` makes an agency's first head in the
# instance's folder, and the unit's own command line with its environment serves that agency.
# systemd is not the running init here, so the unit's command is run as the unit would run it.
# Needs root; installs the package and removes it (and the user it made) at the end.
#   deb_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1 build=$2
. "$src/tests/ops/lib.sh"

[ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root"; exit 77; }
if dpkg-query -W -f='${Status}' kalmorin-crm 2>/dev/null | grep -q 'ok installed'; then
  echo "SKIP: kalmorin-crm is installed on this machine; it is left alone"
  exit 77
fi
userBefore=$(getent passwd kalmorin-crm || true)
if [ -e /var/lib/kalmorin-crm ] || [ -e /etc/kalmorin-crm ]; then
  echo "SKIP: /var/lib/kalmorin-crm or /etc/kalmorin-crm exists here"
  exit 77
fi

work=$(mktemp -d)
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  dpkg --purge kalmorin-crm >/dev/null 2>&1 || true
  [ -z "$userBefore" ] && getent passwd kalmorin-crm >/dev/null && userdel kalmorin-crm
  rm -rf /var/lib/kalmorin-crm /etc/kalmorin-crm "$work"
}
trap cleanup EXIT

deb=$("$src/scripts/package-deb" --exe "$build/kalmorin-crm" --out "$work" --quick)
echo "built $deb"
lint=$(lintian --fail-on error "$deb" 2>/dev/null) || fail "lintian: $lint"
echo "ok: lintian finds no error${lint:+ (only: $lint)}"

dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }
dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "installing again"; }
IFS=: read -r _ _ uid _ _ home shell < <(getent passwd kalmorin-crm)
check "a system user without a login shell" test "$uid" -lt 1000 -a "$shell" = /usr/sbin/nologin
check "its home is the data root" test "$home" = /var/lib/kalmorin-crm
check "data root: the service user's alone" test "$(modeOwner /var/lib/kalmorin-crm)" = "700 kalmorin-crm"
check "settings folder: root's alone" test "$(modeOwner /etc/kalmorin-crm)" = "700 root"
check "executable installed" test -x /usr/bin/kalmorin-crm
for f in operations.md README.md copyright changelog.gz examples/agency.env \
  examples/nginx-kalmorin-crm.conf; do
  check "doc $f" test -s "/usr/share/doc/kalmorin-crm/$f"
done

unit=/lib/systemd/system/kalmorin-crm@.service
verify=$(cd / && systemd-analyze verify kalmorin-crm@agency1.service 2>&1) ||
  fail "systemd-analyze verify: $verify"
check "systemd-analyze verify says nothing: $verify" test -z "$verify"
for d in Restart=on-failure ProtectSystem=strict NoNewPrivileges=yes PrivateTmp=yes \
  ProtectHome=yes ReadWritePaths=/var/lib/kalmorin-crm/%i 'SystemCallFilter=@system-service' \
  'EnvironmentFile=/etc/kalmorin-crm/%i.env'; do
  check "unit has $d" grep -qxF "$d" "$unit"
done
check "unit has a MemoryMax" grep -qE '^MemoryMax=[0-9]+[KMGT]?$' "$unit"

# An agency as the operations guide makes one: its settings file, then its first head.
agency=agency1
install -m 0600 /usr/share/doc/kalmorin-crm/examples/agency.env "/etc/kalmorin-crm/$agency.env"
data=/var/lib/kalmorin-crm/$agency
out=$(runuser -u kalmorin-crm -- env "KR_DATA=$data" kalmorin-crm admin "Анна Петрова" secret123)
check "admin makes the first head: $out" grep -q "Руководитель создан" <<<"$out"
check "agency folder: the service user's alone" test "$(modeOwner "$data")" = "700 kalmorin-crm"
check "staff file: the service user's alone" \
  test "$(modeOwner "$data/Лавента - сотрудники.json")" = "600 kalmorin-crm"

# The unit's command line with the unit's environment, as the unit's user.
val() { sed -n "s/^$1=//p" "$unit" | sed "s/%i/$agency/g"; }
user=$(val User)
mapfile -t envs < <(val Environment)
mapfile -t fileEnvs < <(grep -E '^[A-Za-z_][A-Za-z0-9_]*=' "$(val EnvironmentFile)")
read -r -a cmd <<<"$(val ExecStart)"
runuser -u "$user" -- env -i "${envs[@]}" "${fileEnvs[@]}" "${cmd[@]}" >"$work/serve.log" 2>&1 &
server=$!
listen=$(grep '^KR_LISTEN=' "/etc/kalmorin-crm/$agency.env" | cut -d= -f2)
check "serve listens on $listen" waitPort "${listen##*:}"
login=$(curl -sS -X POST "http://$listen/api/login" -H 'Content-Type: application/json' \
  -d '{"name":"Анна Петрова","password":"secret123"}')
check "the head signs in: $login" grep -q '"token"' <<<"$login"
check "the journal is the service user's alone" test "$(modeOwner "$data/Лавента - журнал.jsonl")" = "600 kalmorin-crm"

out=$(KR_DATA=$data kalmorin-crm backup "$work/copy")
check "backup of the running agency: $out" test -s "$work/copy/Лавента - сотрудники.json"
kill "$server"
wait "$server" 2>/dev/null || true
server=""

dpkg --purge kalmorin-crm >/dev/null 2>&1
check "purge removes the executable" test ! -e /usr/bin/kalmorin-crm
check "purge keeps the agencies' data" test -s "$data/Лавента - сотрудники.json"
