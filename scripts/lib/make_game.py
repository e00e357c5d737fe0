"""Makes a game folder to publish with mkupdate: the files an update server would keep.

usage: make_game.py <folder> demo|test|operator <game executable>

demo: about three hundred files (a few of several MB) in the folders of a real client, so
      that a first start downloads for a while and the bars visibly move;
test: forty-odd files, small, with the names that are easy to get wrong (blanks,
      non-ASCII letters, a deep folder, an empty file);
operator: the demo's files and a real game's mix besides: two files of tens of MB, hundreds
      of small ones (bundled), names in other scripts.
The game executable is copied to system/l2.exe. Contents are random (seeded: the same every
time) or repeated text, so that some files compress well and some not at all.
"""
import os
import random
import shutil
import sys


def text_block(rng, size):
    words = ["sword", "shield", "rune", "gate", "elder", "frost", "castle", "siege", "giran",
             "aden", "dion", "oren", "quest", "mana", "clan", "hall", "npc", "drop", "rate"]
    out = bytearray()
    while len(out) < size:
        out += (" ".join(rng.choice(words) for _ in range(12)) + "\r\n").encode()
    return bytes(out[:size])


def write(folder, rel, data):
    path = os.path.join(folder, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def demo_files(rng):
    files = []
    big = [("system/Engine.u", 3_500_000), ("textures/LineageWorld.utx", 6_000_000),
           ("maps/20_21.unr", 4_200_000), ("music/Giran Castle.ogg", 2_500_000)]
    files += [(rel, size, "random") for rel, size in big]
    for i in range(40):
        files.append((f"system/Interface{i:02d}.u", rng.randrange(20_000, 300_000), "random"))
    for i in range(40):
        files.append((f"system/L2_{i:02d}.int", rng.randrange(2_000, 40_000), "text"))
    for i in range(60):
        files.append((f"textures/T_{i:02d}.utx", rng.randrange(30_000, 400_000), "random"))
    for x in range(16, 26):
        for y in range(20, 26):
            files.append((f"maps/{x}_{y}.unr", rng.randrange(10_000, 160_000), "random"))
    for i in range(70):
        files.append((f"sounds/S_{i:02d}.uax", rng.randrange(5_000, 90_000), "random"))
    for i in range(20):
        files.append((f"music/Theme{i:02d}.ogg", rng.randrange(50_000, 250_000), "random"))
    return files


def operator_files(rng):
    files = demo_files(rng)
    files += [("textures/Élan Forest.utx", 24_000_000, "random"), ("system/Überwelt 日本.int", 12_000_000, "text")]
    for i in range(400):
        files.append((f"system/L10n/string_{i:03d}.dat", rng.randrange(300, 20_000), rng.choice(["random", "text"])))
    return files


def test_files(rng):
    files = [("system/Core.u", 600_000, "random"), ("system/Engine.u", 1_200_000, "random"),
             ("system/Interface.u", 300_000, "random"), ("system/l2.ini", 4_000, "text"),
             ("system/Lineage II.int", 20_000, "text"), ("textures/Élan Forest.utx", 200_000, "random"),
             ("music/silence.ogg", 0, "random"), ("deep/a/b/c/d/e/leaf.dat", 1_000, "random")]
    for i in range(20):
        files.append((f"maps/{20 + i // 5}_{20 + i % 5}.unr", rng.randrange(5_000, 80_000), "random"))
    for i in range(12):
        files.append((f"sounds/S_{i:02d}.uax", rng.randrange(1_000, 30_000), "random"))
    return files


def main():
    profiles = {"demo": demo_files, "test": test_files, "operator": operator_files}
    if len(sys.argv) != 4 or sys.argv[2] not in profiles:
        sys.exit(__doc__)
    folder, profile, game_exe = sys.argv[1:]
    rng = random.Random(7)
    for rel, size, kind in profiles[profile](rng):
        write(folder, rel, rng.randbytes(size) if kind == "random" else text_block(rng, size))
    os.makedirs(os.path.join(folder, "system"), exist_ok=True)
    shutil.copyfile(game_exe, os.path.join(folder, "system", "l2.exe"))


if __name__ == "__main__":
    main()
