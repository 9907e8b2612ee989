"""wavesift.load reads an FST file's values as queries need them: a damaged value block that
the load did not read fails the queries that need it with ValueError, and only those."""

import pathlib

import pytest

import wavesift
from wavesift import PyTrace

CORPUS = pathlib.Path(__file__).resolve().parents[1] / "data" / "corpus"
DAMAGE = "FST signals: failed to decompress with zlib"


def varint(data, pos):
    value = shift = 0
    while True:
        byte = data[pos]
        pos += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            return value, pos


def damage_first_chain(data):
    """Breaks the zlib header of the first chain of the first value-change block."""
    data = bytearray(data)
    pos = 0
    while data[pos] not in (1, 5, 8):  # skip to the first value-change block
        pos += 1 + int.from_bytes(data[pos + 1:pos + 9], "big")  # the length counts itself
    pos += 1 + 32  # type, section length, start and end times, traversal memory
    _, pos = varint(data, pos)
    packed, pos = varint(data, pos)
    _, pos = varint(data, pos)
    _, pos = varint(data, pos + packed)  # past the frame, then the count of chains
    assert chr(data[pos]) == "Z", "a zlib-packed file"
    plain, pos = varint(data, pos + 1)
    assert plain and data[pos] == 0x78, "a compressed first chain"
    data[pos + 1] = 0xFF  # the header's check bits no longer match
    return bytes(data)


def test_damaged_block_fails_only_the_queries_that_need_it(tmp_path):
    source = CORPUS / "counter.iverilog.vcd2fst-zlib.fst"
    path = tmp_path / "damaged.fst"
    path.write_bytes(damage_first_chain(source.read_bytes()))
    with pytest.raises(ValueError, match=f"^{DAMAGE}$"):
        PyTrace.from_fst(str(path))  # the exact reading still fails at load

    trace = wavesift.load(path)
    failed, read = [], []
    for name in trace.signal_names():
        try:
            trace.changes(name)
            read.append(name)
        except ValueError as error:
            assert str(error) == DAMAGE
            failed.append(name)
    assert failed and read
    # Queries that read every signal, on several threads, fail the same way, each time.
    for query in (lambda: trace.engine.snapshot(0), lambda: trace.changed_at(1),
                  lambda: trace.engine.signal_value(failed[0], 0)):
        for _ in range(2):
            with pytest.raises(ValueError, match=f"^{DAMAGE}$"):
                query()
    intact = wavesift.load(source)
    assert [trace.changes(name) for name in read] == [intact.changes(name) for name in read]
