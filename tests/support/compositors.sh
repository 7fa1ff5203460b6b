# shellcheck shell=bash
# shellcheck disable=SC2154 # user, as_user and sway_* come from script_checks.sh and sway.sh
# shellcheck disable=SC2034 # compositor_* are for the scripts that source this
# shellcheck disable=SC2016 # the private bus's shell lines expand there, not here
# A headless Wayland compositor of Debian 12 for a script, sourced after
# script_checks.sh and sway.sh (bash): sway, kwin (KDE), mutter (GNOME), phoc
# (phosh), cage (a kiosk) or weston. It runs as sway.sh's unprivileged user,
# in sway.sh's folders (a private 0700 XDG_RUNTIME_DIR), and KWin, mutter and
# phoc on a private session bus of their own; the caller's session is never
# touched.
#   compositor_folders          sway_folders: $sway_work, $sway_home, $sway_runtime
#   compositor_present NAME     true when NAME's programs are installed; else
#                               $compositor_missing says which is missing
#   start_compositor NAME [OUTPUTS]
#                               NAME headless with 1 (or 2) outputs of
#                               $compositor_size (WxH) when set, else 1024 x 768
#                               (cage's always at its headless backend's 1280 x 720),
#                               its log in $sway_work/NAME.log; true once it serves
#                               Wayland clients (and its D-Bus interfaces), with
#                               $sway_pid, $WAYLAND_DISPLAY, $compositor_bus (the
#                               private bus's address, or empty) and the prefix
#                               "${sway_client[@]}" of a client set; else says why.
#                               $compositor_started_ms: how long it took.
#                               mutter: with its Xwayland when $compositor_xwayland
#                               is set, its debug topics $compositor_mutter_debug (focus, ...)
#                               in its log when set
#                               all but sway: started on the CPUs $compositor_cpus (taskset
#                               list) when set
#   compositor_outputs          the outputs, one a line: the name, or "-" (wayland-info)
#   compositor_shot FILE [OUTPUT]
#                               a PNG of one output (the first when none is named)
#   compositor_can_type         true when the compositor offers a way to type here
#   compositor_type KEY         presses and releases KEY (Return, Escape, ...)
#   stop_compositor             stop_sway: ends it and what it started, by PID
# Tools of the build tree the caller gives: $fake_input_tool, $desktop_bus_tool.
# The recipes and what each lacks are in design.md's "Window systems" table.

compositor="" compositor_bus="" compositor_missing="" compositor_started_ms=0
fake_input_tool=${fake_input_tool:-} desktop_bus_tool=${desktop_bus_tool:-}

compositor_folders() { sway_folders; }

# The programs each needs, the compositor first.
compositor_programs() {  # name
  case "$1" in
    sway) echo sway swaymsg grim wtype ;;
    kwin) echo kwin_wayland dbus-run-session gdbus ;;
    mutter) echo mutter dbus-run-session gdbus pipewire wireplumber pw-dump gst-launch-1.0 ;;
    phoc) echo phoc dbus-run-session grim wtype ;;
    cage) echo cage grim ;;
    weston) echo weston weston-screenshooter ;;
    *) return 1 ;;
  esac
}

compositor_present() {  # name
  local program
  compositor_missing=""
  for program in $(compositor_programs "$1") wayland-info; do
    command -v "$program" >/dev/null || { compositor_missing=$program; return 1; }
  done
  if [ "$1" = mutter ] && ! gst-inspect-1.0 pipewiresrc >/dev/null 2>&1; then
    compositor_missing="GStreamer's pipewiresrc (gstreamer1.0-pipewire)"
    return 1
  fi
  return 0
}

compositor_socket() {  # the first Wayland socket in the private runtime folder
  local s
  for s in "$sway_runtime"/wayland-*; do
    [ -S "$s" ] && { basename "$s"; return 0; }
  done
  return 1
}

# Serves once a client's round trip succeeds (wayland-info binds every global).
compositor_serves() {
  local socket
  socket=$(compositor_socket) || return 1
  "${sway_user[@]}" WAYLAND_DISPLAY="$socket" timeout 5 wayland-info >/dev/null 2>&1
}

start_compositor() {  # name [outputs]
  local name=$1 outputs=${2:-1} log=$sway_work/$1.log start=${EPOCHREALTIME/[.,]/} bus_file=$sway_work/bus
  local -a wlroots=(WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS="$outputs")
  # WxH, or WxH@HZ where the compositor takes a refresh (mutter, sway).
  local size=${compositor_size:-1024x768}
  local width=${size%%x*} height=${size#*x}
  height=${height%%@*}
  # A private bus: dbus-run-session's child writes down its address, then
  # becomes the compositor (and, for mutter, starts PipeWire on it first).
  local on_bus='printf %s "$DBUS_SESSION_BUS_ADDRESS" >"$0"; exec "$@"'
  # Started on its CPUs, not moved there later: Mesa sizes llvmpipe's threads
  # by the CPUs it may use when it starts.
  local -a start_as=("${sway_user[@]}")
  [ -n "${compositor_cpus:-}" ] && start_as=(taskset -c "$compositor_cpus" "${sway_user[@]}")
  compositor=$name compositor_bus=""
  rm -f "$bus_file"
  case "$name" in
    sway)
      [ -f "$sway_work/sway.config" ] || printf 'xwayland disable\n' >"$sway_work/sway.config"
      give_to_sway_user "$sway_work/sway.config"
      start_sway "$sway_work/sway.config" || return 1
      local n
      for ((n = 1; n < outputs; n++)); do on_sway swaymsg create_output >/dev/null; done
      for ((n = 1; n <= outputs; n++)); do on_sway swaymsg output "HEADLESS-$n" mode "$size" >/dev/null; done
      compositor_started_ms=$(((${EPOCHREALTIME/[.,]/} - start) / 1000))
      return 0
      ;;
    kwin)
      # The package gives kwin_wayland a file capability (CAP_SYS_RESOURCE),
      # which an exec through setpriv's cleared bounding set refuses: a copy
      # has none.
      cp "$(command -v kwin_wayland)" "$sway_work/kwin_wayland"
      give_to_sway_user "$sway_work/kwin_wayland"
      "${start_as[@]}" QT_QPA_PLATFORM=offscreen KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 \
        KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 XDG_CONFIG_HOME="$sway_home/.config" \
        dbus-run-session -- sh -c "$on_bus" "$bus_file" "$sway_work/kwin_wayland" --virtual \
        --width "$width" --height "$height" --output-count "$outputs" --no-lockscreen --socket wayland-kwin \
        >"$log" 2>&1 &
      ;;
    mutter)
      local -a monitors=()
      local n x11=--no-x11
      [ -n "${compositor_xwayland:-}" ] && x11=""
      for ((n = 0; n < outputs; n++)); do monitors+=(--virtual-monitor "$size"); done
      local -a debug=()
      [ -n "${compositor_mutter_debug:-}" ] && debug=(MUTTER_VERBOSE=1 MUTTER_DEBUG="$compositor_mutter_debug")
      # WirePlumber gives up when PipeWire's socket is not there yet.
      "${start_as[@]}" XDG_CONFIG_HOME="$sway_home/.config" "${debug[@]}" dbus-run-session -- sh -c \
        'printf %s "$DBUS_SESSION_BUS_ADDRESS" >"$0"; pipewire & n=0
         while [ ! -S "$XDG_RUNTIME_DIR/pipewire-0" ] && [ $n -lt 100 ]; do sleep 0.1; n=$((n + 1)); done
         wireplumber & exec "$@"' "$bus_file" \
        mutter --headless --wayland ${x11:+"$x11"} --wayland-display wayland-mutter "${monitors[@]}" >"$log" 2>&1 &
      ;;
    phoc)
      local n
      # Side by side, the one phoc announces first (the last) at the left, where
      # it puts new windows.
      for ((n = 1; n <= outputs; n++)); do printf '[output:HEADLESS-%d]\nmode = %s\nx = %d\ny = 0\n' "$n" "$size" $(((outputs - n) * width)); done >"$sway_work/phoc.ini"
      give_to_sway_user "$sway_work/phoc.ini"
      "${start_as[@]}" "${wlroots[@]}" dbus-run-session -- sh -c "$on_bus" "$bus_file" phoc -C "$sway_work/phoc.ini" \
        >"$log" 2>&1 &
      ;;
    cage)
      # A kiosk runs one client; a long sleep stands for it, and other clients
      # of the socket still show.
      "${start_as[@]}" "${wlroots[@]}" cage -- sleep 600 >"$log" 2>&1 &
      ;;
    weston)
      # --debug offers the screenshooter. Its headless backend makes one
      # output and no seat.
      "${start_as[@]}" weston --backend=headless-backend.so --use-pixman --width="$width" --height="$height" \
        --socket=wayland-weston --no-config --debug >"$log" 2>&1 &
      ;;
    *)
      echo "$(basename "$0" .sh): no such compositor: $name"
      return 1
      ;;
  esac
  sway_pid=$!
  local ok=no
  if wait_seconds 20 compositor_serves_or_ended; then
    kill -0 "$sway_pid" 2>/dev/null && ok=yes
  fi
  if [ "$ok" = yes ] && [ -e "$bus_file" ]; then
    compositor_bus=$(cat "$bus_file")
    local service=""
    case "$name" in
      kwin) service=org.kde.KWin ;;
      mutter) service=org.gnome.Mutter.ScreenCast ;;
    esac
    if [ -n "$service" ] && ! "${sway_user[@]}" DBUS_SESSION_BUS_ADDRESS="$compositor_bus" \
      gdbus wait --session --timeout 15 "$service" >/dev/null 2>&1; then
      echo "$(basename "$0" .sh): $name gave no $service on its bus within 15 s"
      ok=no
    fi
  fi
  # mutter's screencasts need PipeWire and its session manager, which links
  # the stream to its reader.
  if [ "$ok" = yes ] && [ "$name" = mutter ] && ! wait_seconds 15 compositor_pipewire_ready; then
    echo "$(basename "$0" .sh): no WirePlumber on PipeWire within 15 s"
    ok=no
  fi
  if [ "$ok" != yes ]; then
    if kill -0 "$sway_pid" 2>/dev/null; then
      echo "$(basename "$0" .sh): $name does not serve Wayland clients within 20 s:"
    else
      echo "$(basename "$0" .sh): $name ended before it served Wayland clients:"
    fi
    tail -n 20 "$log"
    return 1
  fi
  WAYLAND_DISPLAY=$(compositor_socket)
  sway_client=("${sway_user[@]}" WAYLAND_DISPLAY="$WAYLAND_DISPLAY")
  [ -n "$compositor_bus" ] && sway_client+=(DBUS_SESSION_BUS_ADDRESS="$compositor_bus")
  compositor_started_ms=$(((${EPOCHREALTIME/[.,]/} - start) / 1000))
  return 0
}

compositor_pipewire_ready() {
  "${sway_user[@]}" DBUS_SESSION_BUS_ADDRESS="$compositor_bus" timeout 5 pw-dump 2>/dev/null |
    grep -q '"application.name": "WirePlumber"'
}

compositor_serves_or_ended() { compositor_serves || ! kill -0 "$sway_pid" 2>/dev/null; }

# One line each, its name where it gives one (wl_output 4; mutter's 3 gives
# none, and a line "-").
compositor_outputs() {
  "${sway_client[@]}" timeout 5 wayland-info 2>/dev/null |
    awk '/^interface: .wl_output/ { if (want) print "-"; want = 1; next }
         /^interface:/ { if (want) print "-"; want = 0 }
         want && $1 == "name:" { print $2; want = 0 }
         END { if (want) print "-" }'
}

compositor_shot() {  # file [output]
  local file=$1 output=${2:-} shot=$sway_work/shot.png
  [ -n "$output" ] || output=$(compositor_outputs | head -n 1)
  rm -f "$shot"
  case "$compositor" in
    sway | phoc | cage) on_sway timeout 10 grim -o "$output" "$shot" ;;
    kwin) on_sway timeout 15 "$desktop_bus_tool" kwin-shot "$shot" "$output" ;;
    # mutter names its monitors by connector (Meta-0, ...), not as wl_output does.
    mutter)
      on_sway timeout 30 "$desktop_bus_tool" mutter-shot "$shot" ||
        on_sway timeout 30 "$desktop_bus_tool" mutter-shot "$shot"
      ;;
    weston)
      # weston-screenshooter writes wayland-screenshot-DATE.png (all outputs)
      # into its working folder.
      rm -f "$sway_work"/wayland-screenshot-*.png
      (cd "$sway_work" && on_sway timeout 10 weston-screenshooter) &&
        mv "$(compgen -G "$sway_work/wayland-screenshot-*.png" | head -n 1)" "$shot"
      ;;
  esac
  [ -s "$shot" ] || { echo "$(basename "$0" .sh): no screenshot from $compositor"; return 1; }
  cp "$shot" "$file"
}

compositor_can_type() { [ "$compositor" != weston ] && [ "$compositor" != cage ]; }

compositor_type() {  # key
  case "$compositor" in
    # A virtual keyboard's first key can be lost while clients follow the new
    # keymap: the pause first.
    sway | phoc) on_sway timeout 10 wtype -s 300 -k "$1" ;;
    kwin) on_sway timeout 10 "$fake_input_tool" -s 300 "$1" ;;
    mutter)
      local keysym
      case "$1" in
        Return) keysym=0xff0d ;;
        Escape) keysym=0xff1b ;;
        space) keysym=0x20 ;;
        *) keysym=$1 ;;
      esac
      on_sway timeout 15 "$desktop_bus_tool" mutter-keys -s 300 "$keysym"
      ;;
    *)
      echo "$(basename "$0" .sh): $compositor offers no way to type here"
      return 1
      ;;
  esac
}

stop_compositor() { stop_sway; compositor=""; compositor_bus=""; }

# compositor_test_start TEST: the start of a test on the compositor $name,
# with $program, $components, $fake_input_tool and $desktop_bus_tool set:
# skipped (exit 77) when the compositor is not installed; the program, its
# components and the tools copied into a folder of the test's own ($work, with
# $home), since the build tree may be where the compositor's user cannot go;
# $client_pid and the compositor ended at the exit.
compositor_test_start() {
  local tool
  if ! compositor_present "$name"; then
    echo "SKIP: $name: $compositor_missing is not installed (scripts/install-deps.sh installs it)"
    exit 77
  fi
  for tool in convert compare; do
    command -v "$tool" >/dev/null || { echo "$1: $tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
  done
  compositor_folders
  work=$sway_work home=$sway_home
  mkdir -p "$home/drive_c"
  cp "$program" "$work/dralin"
  cp "$fake_input_tool" "$work/fake_input"
  cp "$desktop_bus_tool" "$work/desktop_bus"
  fake_input_tool=$work/fake_input desktop_bus_tool=$work/desktop_bus
  for tool in password.cpl.so mpr.dll.so; do cp "$components/$tool" "$work/"; done
  give_to_sway_user "$work"
  client_pid=""
  trap compositor_test_end EXIT
  trap 'exit 1' INT TERM HUP
}
compositor_test_end() {
  [ -n "$client_pid" ] && end_process "$client_pid"
  stop_compositor
}

# client_start CMD...: a client of this compositor only, its output in
# $work/client.out and $work/client.err and, once it has ended, its exit code in $work/client.rc.
client_start() {
  rm -f "$work/client.pid" "$work/client.rc" "$work/client.out" "$work/client.err"
  (
    "${sway_client[@]}" "$@" >"$work/client.out" 2>"$work/client.err" &
    echo $! >"$work/client.pid"
    wait $!
    echo $? >"$work/client.rc"
  ) &
  wait_for 50 test -s "$work/client.pid"
  client_pid=$(cat "$work/client.pid")
}
client_ended() { test -s "$work/client.rc"; }
# said LABEL: what the client said besides its trace, each line labelled.
said() { grep -v -e '^[A-Za-z_0-9]*(.*' -e '^ ' "$work/client.err" | sed "s|^|$1: |"; }
