#!/usr/bin/env bash
# Placeholder demonstration until the SP5 driver lands: start the driver under
# the console and show the installation and one reply.
set -euo pipefail
bin=${1:-build/bin}
printf 'Definitions[]\niCanOuvrir["SysamSP5"]\nUninstall[]\n' | "$bin/console"
