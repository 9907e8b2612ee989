"""Bit sets of cycles as Python ints: bit k stands for cycle k."""

import re

__all__ = ["bit_at", "set_bits", "to_bytes"]


def to_bytes(mask: int) -> bytes:
    """The bits as bytes, least significant first, for reading single bits in O(1)."""
    return mask.to_bytes((mask.bit_length() + 7) // 8, "little")


def bit_at(data: bytes, k: int) -> bool:
    """Bit k of bytes from `to_bytes`."""
    return k >> 3 < len(data) and bool(data[k >> 3] >> (k & 7) & 1)


_NONZERO = re.compile(rb"[^\x00]")
_BITS_OF_BYTE = [tuple(b for b in range(8) if byte >> b & 1) for byte in range(256)]


def set_bits(mask: int, limit: int | None = None) -> list[int]:
    """The positions of the set bits of `mask`, ascending; at most `limit` of them."""
    out: list[int] = []
    if limit == 0:
        return out
    data = to_bytes(mask)
    for found in _NONZERO.finditer(data):
        at = found.start()
        for b in _BITS_OF_BYTE[data[at]]:
            out.append(at * 8 + b)
            if len(out) == limit:
                return out
    return out
