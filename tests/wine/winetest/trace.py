"""Reads what Wine's debug channels wrote into a program's log: the modules
each process loaded (+loaddll) and the calls of relay-traced functions
(+relay), each line led by its process and thread ids (+pid).

A program's log holds the lines of every process it started as well, so
each record says whose it is."""

import re
from dataclasses import dataclass

# The channels Session.relay_traced turns on.
RELAY_CHANNELS = "-all,+pid,+loaddll,+relay"

_LOADED = re.compile(r'^([0-9a-f]{4,8}):([0-9a-f]{4,8}):trace:loaddll:\w+ Loaded L"(.*)" at ([0-9a-f]+): (\w+)')
_CALL = re.compile(r"^([0-9a-f]{4,8}):([0-9a-f]{4,8}):Call ([\w.]+)\((.*)\) ret=([0-9a-f]+)$")
_RET = re.compile(r"^([0-9a-f]{4,8}):([0-9a-f]{4,8}):Ret  ([\w.]+)\(\) retval=([0-9a-f]+) ret=([0-9a-f]+)$")


@dataclass(frozen=True)
class LoadedModule:
    line: int          # where in the log: orders loads against calls
    pid: int
    path: str          # as Wine spells it, e.g. C:\UpdateCD\Update.exe
    base: int
    kind: str          # native or builtin


@dataclass(frozen=True)
class RelayCall:
    line: int          # the Call line
    pid: int
    tid: int
    function: str      # dll.name, e.g. advapi32.SystemFunction036
    arguments: tuple[int, ...]
    return_address: int  # in the caller's code
    retval: int | None   # None: no Ret line of this call (the thread never came back)


@dataclass(frozen=True)
class Trace:
    modules: list[LoadedModule]
    calls: list[RelayCall]


def read_trace(log: str) -> Trace:
    modules, calls = [], []
    open_calls: dict[int, list[dict]] = {}  # per thread, innermost last
    for number, line in enumerate(log.splitlines()):
        if match := _LOADED.match(line):
            pid, _, path, base, kind = match.groups()
            modules.append(LoadedModule(number, int(pid, 16), path.replace("\\\\", "\\"), int(base, 16), kind))
        elif match := _CALL.match(line):
            pid, tid, function, arguments, ret = match.groups()
            open_calls.setdefault(int(tid, 16), []).append(
                {"line": number, "pid": int(pid, 16), "tid": int(tid, 16), "function": function,
                 "arguments": tuple(int(a, 16) for a in arguments.split(",") if a),
                 "return_address": int(ret, 16), "retval": None})
        elif match := _RET.match(line):
            _, tid, function, retval, ret = match.groups()
            pending = open_calls.get(int(tid, 16), [])
            if pending and pending[-1]["function"] == function and pending[-1]["return_address"] == int(ret, 16):
                call = pending.pop()
                call["retval"] = int(retval, 16)
                calls.append(RelayCall(**call))
    calls += [RelayCall(**call) for pending in open_calls.values() for call in pending]
    return Trace(modules, sorted(calls, key=lambda call: call.line))
