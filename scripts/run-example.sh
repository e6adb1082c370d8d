#!/usr/bin/env bash
# The main job: builds the crate and runs the two examples, which between them
# use all five macros.
set -euo pipefail
source "$(dirname "$0")/setup.sh" build
cd "$project_root"
cargo run --example tuples
cargo run --example serialize
