"""Writes a deflated ZIP of one plug-in bundle holding many small files of text, spread over
about a hundred folders, as a large sample library would be.

    python3 bench/lib/many-files-package.py OUT.zip FILES FILE_BYTES

The text is lines of made-up words drawn at random from a fixed pool: deflate finds words and
whole lines again, so it has real work to do, without the files being all alike. The same
arguments always give the same package.
"""

import random
import sys
import zipfile

out, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(25)

letters = "abcdefghijklmnopqrstuvwxyz"
words = ["".join(rng.choices(letters, k=rng.randint(2, 10))) for _ in range(2000)]
lines = [(" ".join(rng.choices(words, k=rng.randint(4, 14))) + "\n").encode() for _ in range(8192)]

folders = max(1, min(100, count))
per_folder = -(-count // folders)
stamp = (2026, 1, 1, 0, 0, 0)


def entry(name, mode):
    info = zipfile.ZipInfo(name, date_time=stamp)
    info.create_system = 3  # Unix, so that the modes below count
    info.external_attr = mode << 16
    return info


with zipfile.ZipFile(out, "w", compression=zipfile.ZIP_DEFLATED, compresslevel=6) as package:
    for folder in ["Bench.vst3/", "Bench.vst3/Contents/", "Bench.vst3/Contents/Resources/"]:
        package.writestr(entry(folder, 0o40755), b"")

    written = 0
    for f in range(folders):
        folder = "Bench.vst3/Contents/Resources/set-%03d/" % f
        package.writestr(entry(folder, 0o40755), b"")
        for _ in range(min(per_folder, count - written)):
            body = bytearray()
            while len(body) < size:
                body += rng.choice(lines)
            info = entry("%ssample-%05d.txt" % (folder, written), 0o100644)
            info.compress_type = zipfile.ZIP_DEFLATED
            package.writestr(info, bytes(body[:size]))
            written += 1
