#!/usr/bin/env python3
"""Writes one well-formed payload per protocol command into the folder given."""
import struct
import sys
from pathlib import Path

# (command, is response, size)
MESSAGES = [
    (7021, 0, 60), (7501, 0, 44), (7502, 0, 24), (7503, 0, 68), (7504, 0, 60),
    (7612, 0, 24), (7615, 0, 64), (7616, 0, 2108), (7617, 0, 64),
    (7001, 1, 28), (7002, 1, 28), (7004, 1, 28), (7005, 1, 28), (7008, 1, 28),
    (7010, 1, 28), (7021, 1, 28), (7003, 1, 64), (7006, 1, 64), (7007, 1, 32),
    (7009, 1, 548), (7612, 1, 32), (7012, 1, 68), (7018, 1, 68),
    (7701, 0, 12388), (7702, 1, 28), (7703, 1, 28), (7704, 1, 12356),
]


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    for command, response, size in MESSAGES:
        frame = struct.pack("<IB3xIIII", 0, response, command, 1, 2, 3)
        body = bytearray(size - len(frame))
        body[: min(len(body), 9)] = b"control-1"[: len(body)]
        (folder / f"{command}_{response}").write_bytes(frame + bytes(body))


if __name__ == "__main__":
    main()
