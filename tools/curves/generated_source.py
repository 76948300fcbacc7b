"""Shared by the curve generators: the sources they write, or only compare
with --check."""

import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]


def write_or_check(failures, files, argv):
    """With failures, lists them and gives 1. Else `files()` (paths under the
    repository root to their texts) are written, or with --check compared:
    1 when one is missing or differs."""
    if failures:
        print("\n".join(failures), file=sys.stderr)
        return 1
    texts = {ROOT / name: text for name, text in files().items()}
    if "--check" in argv:
        stale = [p.name for p, text in texts.items() if not p.exists() or p.read_text() != text]
        if stale:
            print("out of date with the generator: " + ", ".join(stale), file=sys.stderr)
            return 1
        return 0
    for path, text in texts.items():
        path.write_text(text)
    return 0
