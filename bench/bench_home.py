"""A home of the bench's own inside its work folder, as the tests have: the
programs a bench starts keep their settings, data, caches and documents
(the product registry's database, crash logs) there, and the folder goes
with the work folder. Never the user's own home."""

import os


def enter(work):
    """Points this process's environment, and so every program it starts
    from now on, at a fresh home in `work`; returns the home's path."""
    home = os.path.join(work, "home")
    folders = {
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_STATE_HOME": os.path.join(home, ".local", "state"),
        "XDG_DOCUMENTS_DIR": os.path.join(home, "Documents"),
        # Without it the sound server's library makes a runtime folder in the
        # temp folder for a fresh home and never removes it.
        "PULSE_RUNTIME_PATH": os.path.join(home, ".pulse-runtime"),
    }
    for folder in folders.values():
        os.makedirs(folder, exist_ok=True)
    os.environ.update(folders)
    # It would put the settings back in a folder of the user's.
    os.environ.pop("TESSARO_CONFIG_HOME", None)
    return home
