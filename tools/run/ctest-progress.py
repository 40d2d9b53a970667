#!/usr/bin/env python3
"""Reads CTest's output on standard input and prints one line per test program whose cases have all
finished, with how many passed and failed, and the count of all finished cases.

    ctest ... | ctest-progress.py LABEL TESTS.json

TESTS.json is "ctest --show-only=json-v1" of the same run: it says which program each case runs in.
"""
import json
import os
import re
import sys

RESULT = re.compile(r"^\s*\d+/\d+ Test\s+#\d+: (.+?) \.+ +(\*\*\*)?(\S.*?)\s+[0-9.]+ sec")


def programs(path):
    """{case name: program file name} and {program: number of cases}."""
    with open(path, encoding="utf-8") as f:
        tests = json.load(f).get("tests", [])
    owner, count = {}, {}
    for test in tests:
        command = test.get("command") or []
        exe = next((os.path.basename(part) for part in command if part.lower().endswith(".exe")),
                   os.path.basename(command[0]) if command else "?")
        owner[test["name"]] = exe
        count[exe] = count.get(exe, 0) + 1
    return owner, count


def main():
    label, json_path = sys.argv[1], sys.argv[2]
    try:
        owner, left = programs(json_path)
    except (OSError, ValueError, KeyError):
        owner, left = {}, {}
    total = sum(left.values())
    failed, done, finished = {}, 0, 0
    for line in sys.stdin:
        match = RESULT.match(line)
        if not match:
            continue
        name, result = match.group(1), match.group(3)
        program = owner.get(name)
        if program is None:
            # CTest shortens long names (parameterised cases) with "...": any case it may stand for.
            stem = name.rstrip(".")
            program = next((p for n, p in owner.items() if n.startswith(stem)), None)
        finished += 1
        if program is None:
            continue
        # The name may hold " ..." itself: the result is the word before the time.
        if not re.search(r"\sPassed\s+[0-9.]+ sec", line):
            failed[program] = failed.get(program, 0) + 1
        left[program] -= 1
        if left[program] == 0:
            done += 1
            bad = failed.get(program, 0)
            cases = sum(1 for p in owner.values() if p == program)
            state = f"{cases - bad} passed, {bad} failed" if bad else f"{cases} passed"
            print(f"[run] {label}: {program} done, {state} ({finished}/{total} cases, {done}/{len(left)} programs)",
                  file=sys.stderr, flush=True)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        # Ctrl-C reaches the whole pipeline: CTest says what it stopped, so end without a traceback.
        sys.exit(130)
    except BrokenPipeError:
        sys.exit(1)
