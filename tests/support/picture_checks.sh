# shellcheck shell=bash
# Whether a screenshot shows the saver's background picture, sourced (bash).
# The average colours of four regions of the picture (x y width height of its
# 800 x 600) are compared with the same regions of the screenshot scaled to
# 800 x 600:
#   picture_regions BACKGROUND_BMP SCREENSHOT  one line a region: NAME yes|no PICTURE SCREEN
#   shows_picture BACKGROUND_BMP SCREENSHOT    true when every region matches
#   check_picture BACKGROUND_BMP SCREENSHOT LABEL
#                                              each region through the script's own check NAME WANTED GOT

picture_tolerance=6  # a channel, of 255

picture_region_names=(nebula horizon mountain water)
picture_region_geometries=(150x150+150+100 150x60+0+390 150x40+250+410 250x70+50+510)

# The average colour of each region, one line each, from one convert: the image
# scaled to 800 x 600 first (a process less counts on a loaded machine).
picture_means() {  # image
  local -a crops=()
  local g
  for g in "${picture_region_geometries[@]}"; do crops+=("(" -clone 0 -crop "$g" +repage -scale '1x1!' ")"); done
  convert "$1" -resize '800x600!' "${crops[@]}" -delete 0 \
    -format '%[fx:int(255*r+0.5)] %[fx:int(255*g+0.5)] %[fx:int(255*b+0.5)]\n' info: 2>/dev/null
}

# The picture's own means, kept: called in the caller's shell, not in $(...).
picture_background_file="" picture_background_means=""
picture_load() {  # background
  [ "$picture_background_file" = "$1" ] && return
  picture_background_means=$(picture_means "$1")
  picture_background_file=$1
}

picture_regions() {  # background screenshot
  local -a pictures screens p s
  local i within c d
  picture_load "$1"
  mapfile -t pictures <<<"$picture_background_means"
  mapfile -t screens < <(picture_means "$2")
  [ "${#screens[@]}" -eq "${#picture_region_names[@]}" ] || return 1
  for i in "${!picture_region_names[@]}"; do
    read -ra p <<<"${pictures[i]}"
    read -ra s <<<"${screens[i]}"
    within=yes
    for c in 0 1 2; do
      d=$((p[c] - s[c]))
      [ "${d#-}" -le "$picture_tolerance" ] || within=no
    done
    echo "${picture_region_names[i]} $within ${pictures[i]// /,} ${screens[i]// /,}"
  done
}

shows_picture() {  # background screenshot
  local lines
  picture_load "$1"
  lines=$(picture_regions "$1" "$2") || return 1
  [ -n "$lines" ] && [[ $lines != *" no "* ]]
}

check_picture() {  # background screenshot label
  local lines name within picture screen
  picture_load "$1"
  lines=$(picture_regions "$1" "$2")
  check "$3: the screenshot can be read" yes "$([ -n "$lines" ] && echo yes || echo no)"
  while read -r name within picture screen; do
    [ -n "$name" ] || continue
    echo "$3, $name: picture $picture, screen $screen (tolerance $picture_tolerance a channel)"
    check "$3: $name region matches the picture" yes "$within"
  done <<<"$lines"
}
