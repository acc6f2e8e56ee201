#!/usr/bin/env bash
# A picture of every page of the signed-in main window and of the character overview, taken
# the way a player gets there: real clicks on the navigation bar and on the footer's "角色总览"
# button, sent through the X server with xdotool. Needs the X display the program runs on.
#
#   tools/tour.sh PID OUT_DIR [SIGN_IN_LIMIT_SECONDS]
#
# Waits for the window of process PID to show the shell (its navigation bar), then saves
# OUT_DIR/page-<n>-<page>.png for each page in navigation order and OUT_DIR/overview.png, and
# prints each path. Fails with a message when something it needs does not appear.
set -euo pipefail

pid="$1" out="$2" limit="${3:-90}"
mkdir -p "$out"

say() { printf '[tour] %s\n' "$*"; }
die() { printf '[tour] %s\n' "$*" >&2; exit 1; }

# The window's colours (src/ui/toolkit/theme) that the tour looks for.
NAV_BACKGROUND=152630
NAV_OUTLINE=293e4b
NAV_SELECTED=344f65
BACKGROUND=101c26
# The navigation buttons' widths at scaling 1, in page order, 1 px apart inside a 4 px inset.
NAV_WIDTHS=(104 138 104 72 72)
NAV_NAMES=(addons sync backups settings help)

# The pixels of a screen rectangle as RRGGBB, one per line, row by row.
pixels() {
    import -window root -crop "${3}x${4}+${1}+${2}" +repage -depth 8 txt:- 2>/dev/null |
        awk 'NR > 1 { sub("#", "", $3); print tolower(substr($3, 1, 6)) }'
}

# Whether colour $1 is within $3 of colour $2 in each channel.
near() {
    local a=$((16#$1)) b=$((16#$2)) tol="${3:-6}" s d
    for s in 0 8 16; do
        d=$((((a >> s) & 255) - ((b >> s) & 255)))
        ((d <= tol && d >= -tol)) || return 1
    done
}

# The top-level window of `pid` named "VarnelUpdater v…", mapped.
main_window() {
    xdotool search --onlyvisible --pid "$pid" --name '^VarnelUpdater v' 2>/dev/null | head -n1
}

geometry() {
    local w="$1"
    eval "$(xdotool getwindowgeometry --shell "$w")"
    WX="$X" WY="$Y" WW="$WIDTH" WH="$HEIGHT"
}

# The navigation bar's left and right edges on the header's middle row, when it is there: its
# outline, the first time followed by the bar's own background (antialiased title text can
# come close to either colour alone).
nav_edges() {
    local y=$((WY + 10 + 22)) x0=$((WX + 150)) i left=-1 right=-1
    local -a row
    mapfile -t row < <(pixels "$x0" "$y" 600 1)
    for ((i = 0; i + 1 < ${#row[@]}; i++)); do
        near "${row[i]}" "$NAV_OUTLINE" 2 || continue
        ((left < 0)) && near "${row[i + 1]}" "$NAV_BACKGROUND" 2 && left=$((x0 + i))
        ((left >= 0)) && right=$((x0 + i))
    done
    ((left >= 0)) && echo "$left $right"
}

# The middle of navigation button $1, given the bar's left edge $2.
nav_centre() {
    local i="$1" x=$(($2 + 4)) k
    for ((k = 0; k < i; k++)); do x=$((x + NAV_WIDTHS[k] + 1)); done
    echo $((x + NAV_WIDTHS[i] / 2))
}

wait_for() {  # seconds, then a command that succeeds when the wait is over
    local until=$((SECONDS + $1))
    shift
    while ((SECONDS < until)); do
        "$@" && return 0
        sleep 0.25
    done
    return 1
}

signed_in() {
    W="$(main_window)"
    [[ -n "$W" ]] || return 1
    geometry "$W"
    EDGES="$(nav_edges)"
    [[ -n "$EDGES" ]] || return 1
    # A stray pixel of the login view's header is no bar.
    local l r
    read -r l r <<<"$EDGES"
    ((r - l > 300))
}
wait_for "$limit" signed_in || die "no signed-in window of process $pid within $limit s"
read -r left right <<<"$EDGES"
expected=4
for w in "${NAV_WIDTHS[@]}"; do expected=$((expected + w + 1)); done
expected=$((expected + 3))
width=$((right - left + 1))
((width >= expected - 4 && width <= expected + 4)) ||
    die "the navigation bar is $width px wide, not the $expected px of its buttons at scaling 1"
# The signed-in program's start-up work (path refresh, sync start, first backup) runs on the
# interface thread first; a click in the middle of it arrives late.
sleep 2

selected() {  # whether navigation button $1 shows as the selected one
    near "$(pixels "$1" $((WY + 10 + 4 + 6)) 1 1)" "$NAV_SELECTED" 6
}

for i in "${!NAV_WIDTHS[@]}"; do
    cx="$(nav_centre "$i" "$left")"
    xdotool mousemove --sync "$cx" $((WY + 32)) click 1
    # Away from the bar, so that the picture shows no hover.
    xdotool mousemove --sync $((WX + WW / 2)) $((WY + WH - 4))
    wait_for 5 selected "$cx" || die "navigation button $((i + 1)) did not become the selected one"
    sleep 0.6  # the page's own first refresh
    file="$out/page-$((i + 1))-${NAV_NAMES[i]}.png"
    import -window "$W" "$file"
    say "$file"
done

# The overview button sits in the footer, left of the update actions: on the footer's middle
# row, from the right, the first run of button pixels after the primary "检查更新".
footer_buttons() {  # prints "start end" of each run of non-background pixels, right to left
    local y="$1" x0=$((WX + 18)) n=$((WW - 36)) i=0 start=-1 p
    local -a runs=()
    while read -r p; do
        if near "$p" "$BACKGROUND" 4; then
            ((start >= 0)) && runs+=("$((x0 + start)) $((x0 + i - 1))")
            start=-1
        elif ((start < 0)); then
            start=$i
        fi
        i=$((i + 1))
    done < <(pixels "$x0" "$y" "$n" 1)
    ((start >= 0)) && runs+=("$((x0 + start)) $((x0 + i - 1))")
    for ((i = ${#runs[@]} - 1; i >= 0; i--)); do echo "${runs[i]}"; done
}

# The footer's buttons are 32 px high with their bottom 10 px above the window's.
footer_y=$((WY + WH - 10 - 16))
mapfile -t runs < <(footer_buttons "$footer_y")
overview_x=""
if ((${#runs[@]} >= 2)); then
    read -r s e <<<"${runs[1]}"
    ((e - s >= 40)) && overview_x=$(((s + e) / 2))
fi
if [[ -z "$overview_x" ]]; then
    say "no 角色总览 button in this window's footer: no overview picture"
    exit 0
fi
before="$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | sort)"
xdotool mousemove --sync "$overview_x" "$footer_y" click 1
overview_window() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
        grep -qxF "$w" <<<"$before" && continue
        OW="$w"
        return 0
    done
    return 1
}
wait_for 15 overview_window || die "the 角色总览 button opened no window"
sleep 3  # the first scan of the saved-variables files and the icons
import -window "$OW" "$out/overview.png"
say "$out/overview.png"
