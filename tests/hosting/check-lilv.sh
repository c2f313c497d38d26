#!/usr/bin/env bash
# Checks that Debian's lilv tools find the LV2 bundle and describe it correctly.
#   check-lilv.sh <bundle dir> <plug-in URI>
set -euo pipefail
bundle=$1
uri=$2
export LV2_PATH
LV2_PATH=$(dirname "$bundle")

fail() { echo "FAIL: $*" >&2; exit 1; }

# lv2ls exits 0 even when it rejects the bundle: look at what it lists.
listed=$(lv2ls)
[ "$listed" = "$uri" ] || fail "lv2ls listed '$listed', expected exactly '$uri'"

info=$(lv2info "$uri")
expect() { grep -Eq "$1" <<<"$info" || fail "lv2info lacks /$1/"; }
expect "^[[:space:]]*Name:[[:space:]]+QUILLMAR$"
expect "^[[:space:]]*Author:[[:space:]]+BRELLIX AUDIO$"
expect "^[[:space:]]*Author Homepage:[[:space:]]+https://"
expect "^[[:space:]]*Bundle:[[:space:]]+file://.*QUILLMAR\\.lv2/$"
if grep -Eq "Author Email:[[:space:]]+file:" <<<"$info"; then fail "the author e-mail is read as a file path"; fi

# Two audio inputs and two audio outputs, nothing else of audio. lilv lists a port's types in no
# fixed order, so each "Port N:" block is looked at as a whole.
audioPorts() {
  awk -v direction="lv2core#$1" '
    function close_port() { if (audio && flow) n++; audio = 0; flow = 0 }
    /^[[:space:]]*Port [0-9]+:/ { close_port(); inPort = 1; next }
    inPort && /lv2core#AudioPort/ { audio = 1 }
    inPort && index($0, direction) { flow = 1 }
    END { close_port(); print n + 0 }' <<<"$info"
}
inputs=$(audioPorts InputPort)
outputs=$(audioPorts OutputPort)
[ "$inputs" = 2 ] || fail "$inputs audio inputs"
[ "$outputs" = 2 ] || fail "$outputs audio outputs"
echo "lilv lists $uri with its name, author and stereo ports"
