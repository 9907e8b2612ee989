"""The load sandbox tells every kind of outcome apart: were a crash, a hang or a memory
blow-up reported as a load, the mutation test would pass whatever it met."""

import json
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent

# Run in a fresh interpreter: the sandbox forks, and this process may run threads by now.
SCRIPT = """
import json, os, sys
sys.path.insert(0, sys.argv[1])
import load_sandbox

def loads(path): return "fine"
def refuses(path): raise ValueError("not a trace")
def raises(path): raise KeyError(path)
def crashes(path): os.abort()
def spins(path):
    while True:
        pass
def hogs(path): return str(len(bytearray(load_sandbox.ADDRESS_SPACE_BYTES)))
def exits(path): os._exit(3)

kinds = {f.__name__: load_sandbox.outcome_of(os.devnull, f, cpu_seconds=1).kind
         for f in (loads, refuses, raises, crashes, spins, hogs, exits)}
print(json.dumps(kinds))
"""


def test_each_outcome_is_told_apart() -> None:
    run = subprocess.run([sys.executable, "-c", SCRIPT, str(HERE)], capture_output=True,
                         text=True, check=True, timeout=120)
    assert json.loads(run.stdout) == {
        "loads": "loaded", "refuses": "refused", "raises": "exception", "crashes": "crash",
        "spins": "hang", "hogs": "memory", "exits": "crash"}
