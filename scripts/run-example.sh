#!/usr/bin/env bash
# The main job: builds the crate and runs the example that uses all three macros.
set -euo pipefail
source "$(dirname "$0")/setup.sh" build
cd "$project_root"
cargo run --example tuples
