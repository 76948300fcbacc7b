# A home of the bench's own inside its work folder, as the tests have: the
# programs a bench starts keep their settings, data, caches and documents
# (the product registry's database, crash logs) there, and the folder goes
# with the work folder. Never the user's own home.
# Sourced by the shell benches: bench_home WORK exports the home's variables.
bench_home() {
    local home="$1/home"
    export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" XDG_DOCUMENTS_DIR="$home/Documents"
    # Without it the sound server's library makes a runtime folder in the
    # temp folder for a fresh home and never removes it.
    export PULSE_RUNTIME_PATH="$home/.pulse-runtime"
    # It would put the settings back in a folder of the user's.
    unset TESSARO_CONFIG_HOME
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$XDG_DOCUMENTS_DIR" \
        "$PULSE_RUNTIME_PATH"
}
