#!/usr/bin/env bash
# What the output benchmark needs beyond the tests' packages: gLabels, run side by side with the
# program on the same job (never a part of the program or of its tests).
set -eu
if ! command -v glabels-3-batch >/dev/null; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "bench-output: glabels-3-batch is missing; run as root once to install Debian's glabels" >&2
    exit 1
  fi
  apt-get install -y --no-install-recommends glabels
fi
for tool in xvfb-run WebKitWebDriver xdotool pdfinfo; do
  command -v "$tool" >/dev/null || { echo "bench-output: $tool is missing (make test-deps)" >&2; exit 1; }
done
