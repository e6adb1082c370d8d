#!/bin/sh
# RUSTC_WRAPPER: the compile of MEASURE_PACKAGE's build script runs under
# cachegrind (rustc alone, not the linker it starts), writing MEASURE_OUT.
case " $* " in
  *" --crate-name build_script_"*)
    if [ "${CARGO_PKG_NAME:-}" = "$MEASURE_PACKAGE" ]; then
      exec valgrind --quiet --tool=cachegrind --cache-sim=no --trace-children=no \
        --cachegrind-out-file="$MEASURE_OUT" "$@"
    fi
    ;;
esac
exec "$@"
