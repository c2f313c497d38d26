#!/usr/bin/env bash
# Builds QUILLMAR, installs the VST3 into ~/.vst3 and the LV2 into ~/.lv2, and opens the
# Standalone app when a display is available.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/release}

bash "$root/scripts/setup-debian.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUILLMAR_BUILD_TESTS=OFF -DQUILLMAR_BUILD_BENCHMARKS=OFF -DQUILLMAR_BUILD_ARTWORK_GENERATOR=OFF ${QUILLMAR_JUCE_DIR:+-DQUILLMAR_JUCE_DIR="$QUILLMAR_JUCE_DIR"}
cmake --build "$build" --parallel "$(nproc)"

artefacts="$build/Quillmar_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/QUILLMAR.vst3" "$HOME/.lv2/QUILLMAR.lv2"
cp -R "$artefacts/VST3/QUILLMAR.vst3" "$HOME/.vst3/"
cp -R "$artefacts/LV2/QUILLMAR.lv2" "$HOME/.lv2/"
echo "VST3 installed: $HOME/.vst3/QUILLMAR.vst3"
echo "LV2 installed:  $HOME/.lv2/QUILLMAR.lv2"
echo "Standalone app: $artefacts/Standalone/QUILLMAR"

if [ -n "${DISPLAY:-}" ] && [ -z "${QUILLMAR_NO_OPEN:-}" ]; then
  echo "Opening the Standalone app"
  exec "$artefacts/Standalone/QUILLMAR"
else
  echo "No display: not opening the Standalone app"
fi
