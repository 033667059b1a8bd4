#!/usr/bin/env bash
# Runs a command inside a headless sway session of its own: the command sees
# only Wayland (WAYLAND_DISPLAY set, DISPLAY unset, GDK_BACKEND=wayland).
# sway refuses to run as root, so under root it runs as an unprivileged user.
set -euo pipefail

if ! command -v sway >/dev/null; then
  echo "sway is not installed" >&2
  exit 77
fi

# A runtime directory of its own per run, so parallel runs never share a
# socket; under /tmp, which the unprivileged user can reach.
runtime=$(mktemp -d /tmp/quorell-sway.XXXXXX)
chmod 0700 "$runtime"
cat > "$runtime/config" <<'CONFIG'
xwayland disable
output HEADLESS-1 resolution 1280x1024
CONFIG

as_user=()
if [ "$(id -u)" -eq 0 ]; then
  user=${QUORELL_SWAY_USER:-nobody}
  chown "$user" "$runtime" "$runtime/config"
  as_user=(setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups --)
fi

sway_pid=
cleanup() {
  if [ -n "$sway_pid" ]; then
    kill "$sway_pid" 2>/dev/null || true
    wait "$sway_pid" 2>/dev/null || true
  fi
  rm -rf "$runtime"
}
trap cleanup EXIT

env -i PATH="$PATH" HOME="$runtime" XDG_RUNTIME_DIR="$runtime" \
  WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  "${as_user[@]}" sway -c "$runtime/config" >"$runtime/sway.log" 2>&1 &
sway_pid=$!

socket=
for _ in $(seq 100); do
  socket=$(find "$runtime" -maxdepth 1 -type s -name 'wayland-*' -print -quit)
  [ -n "$socket" ] && break
  if ! kill -0 "$sway_pid" 2>/dev/null; then
    cat "$runtime/sway.log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$socket" ]; then
  echo "sway did not open its socket" >&2
  cat "$runtime/sway.log" >&2
  exit 1
fi

unset DISPLAY XAUTHORITY
# GTK takes the socket's name only, looked up in the runtime directory.
export XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=${socket##*/} GDK_BACKEND=wayland
"$@"
