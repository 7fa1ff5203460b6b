# shellcheck shell=bash
# Whether a screenshot shows the saver's background picture, sourced (bash).
# The average colours of four regions of the picture (x y width height of its
# 800 x 600) are compared with the same regions scaled to the screenshot:
#   picture_regions BACKGROUND_BMP SCREENSHOT  one line a region: NAME yes|no PICTURE SCREEN
#   shows_picture BACKGROUND_BMP SCREENSHOT    true when every region matches
#   check_picture BACKGROUND_BMP SCREENSHOT LABEL
#                                              each region through the script's own check NAME WANTED GOT

picture_tolerance=6  # a channel, of 255

picture_mean() {  # image geometry
  convert "$1" -crop "$2" +repage -scale '1x1!' -format '%[fx:int(255*r+0.5)] %[fx:int(255*g+0.5)] %[fx:int(255*b+0.5)]' info:
}

picture_regions() {  # background screenshot
  local size width height region name x y w h picture screen within c d
  local -a p s
  size=$(identify -format '%w %h' "$2" 2>/dev/null) || return 1
  read -r width height <<<"$size"
  for region in "nebula 150 100 150 150" "horizon 0 390 150 60" "mountain 250 410 150 40" "water 50 510 250 70"; do
    read -r name x y w h <<<"$region"
    picture=$(picture_mean "$1" "${w}x${h}+$x+$y")
    screen=$(picture_mean "$2" "$((w * width / 800))x$((h * height / 600))+$((x * width / 800))+$((y * height / 600))")
    read -ra p <<<"$picture"
    read -ra s <<<"$screen"
    within=yes
    for c in 0 1 2; do
      d=$((p[c] - s[c]))
      [ "${d#-}" -le "$picture_tolerance" ] || within=no
    done
    echo "$name $within ${picture// /,} ${screen// /,}"
  done
}

shows_picture() {  # background screenshot
  local lines
  lines=$(picture_regions "$1" "$2") || return 1
  [ -n "$lines" ] && ! grep -q ' no ' <<<"$lines"
}

check_picture() {  # background screenshot label
  local lines name within picture screen
  lines=$(picture_regions "$1" "$2")
  check "$3: the screenshot can be read" yes "$([ -n "$lines" ] && echo yes || echo no)"
  while read -r name within picture screen; do
    [ -n "$name" ] || continue
    echo "$3, $name: picture $picture, screen $screen (tolerance $picture_tolerance a channel)"
    check "$3: $name region matches the picture" yes "$within"
  done <<<"$lines"
}
