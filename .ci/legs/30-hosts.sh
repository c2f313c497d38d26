#!/usr/bin/env bash
# The outside validator on the built VST3 and LV2 bundles, at its strictest, with its editor tests
# under a virtual X display. Runs after scripts/test.sh has built build/ci-juce7 (and build/ci-juce8).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

pluginval=""
for candidate in "$root/../shared/tools/pluginval/pluginval" /work/shared/tools/pluginval/pluginval; do
  if [ -x "$candidate" ]; then pluginval=$candidate; break; fi
done
if [ -z "$pluginval" ]; then
  echo "30-hosts: pluginval not found next to the project" >&2
  exit 1
fi

builds=("$root/build/ci-juce7")
if [ -n "${QUILLMAR_CI_JUCE8:-}" ]; then builds+=("$root/build/ci-juce8"); fi

logs="$root/build/pluginval-logs"
mkdir -p "$logs"
# pluginval's LV2 host also scans ~/.lv2, where an installed copy would be validated instead of the
# bundle that was built: it runs with an empty home.
home="$root/build/pluginval-home"
rm -rf "$home"
mkdir -p "$home"

status=0
for build in "${builds[@]}"; do
  for bundle in "$build/Quillmar_artefacts/Release/VST3/QUILLMAR.vst3" "$build/Quillmar_artefacts/Release/LV2/QUILLMAR.lv2"; do
    if [ ! -e "$bundle" ]; then
      echo "30-hosts: $bundle was not built" >&2
      status=1
      continue
    fi
    name="$(basename "$build")-$(basename "$bundle")"
    echo "--- pluginval, strictness 10: $bundle"
    if HOME="$home" xvfb-run -a -s "-screen 0 1280x1024x24" "$pluginval" --strictness-level 10 --timeout-ms 300000 \
         --output-dir "$logs" --output-filename "$name.txt" --validate "$bundle" > "$logs/$name.out" 2>&1; then
      tail -n 1 "$logs/$name.out"
      # With other plug-ins installed, a scan could find and validate one of those instead.
      if ! grep -qx "Num plugins found: 1" "$logs/$name.out" ||
         ! grep -qx "BRELLIX AUDIO: QUILLMAR v.*" "$logs/$name.out"; then
        echo "30-hosts: pluginval did not validate QUILLMAR alone in $bundle" >&2
        grep -E "^(Num plugins found|Testing plugin|[^:]+: .* v)" "$logs/$name.out" >&2 || true
        status=1
      fi
    else
      echo "30-hosts: pluginval FAILED on $bundle; the end of its log:" >&2
      tail -n 60 "$logs/$name.out" >&2
      status=1
    fi
  done
done
exit $status
