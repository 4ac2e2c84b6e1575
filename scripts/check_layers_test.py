#!/usr/bin/env python3
"""The tools' rules of scripts/check_layers.py, on a small tree made for the
test: a tool that includes from another tool's folder or builds one of its
files, headers of door/ that only a tool reaches, a tool that reaches
behind the list store's face and a source no CMakeLists.txt names are
faults; a header the door reaches, the face itself and a named source are
not. Exits 1 when the checker misses one or names one
too many."""
import os
import subprocess
import sys
import tempfile

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'check_layers.py')

TREE = {
    'adder/main.cpp': '#include "door/door_part.h"\n',
    'door/door_part.h': '#pragma once\n',
    'door/only_tool.h': '#pragma once\n#include "door/through_tool.h"\n',
    'door/through_tool.h': '#pragma once\n',
    'list/list_part.h': '#pragma once\n',
    'setup/main.cpp': '#include "door/door_part.h"\n#include "door/only_tool.h"\n'
                      '#include "list/list_part.h"\n',
    'setup/CMakeLists.txt': 'add_executable(dialroll-setup main.cpp ../list/list_part.cpp)\n',
    'adder/list_store.h': '#pragma once\n#include "adder/list_lock.h"\n',
    'adder/list_lock.h': '#pragma once\n',
    'list/main.cpp': '#include "adder/list_store.h"\n#include "adder/list_lock.h"\n',
    'list/unnamed.cpp': '',
    'list/CMakeLists.txt': 'add_executable(dialroll-list main.cpp)\n',
}
EXPECTED = [
    "setup/main.cpp: includes list/list_part.h, but no tool uses another tool's folder",
    "setup/CMakeLists.txt: builds from list/, another tool's folder",
    'door/only_tool.h: only the tools use it (setup/)',
    'door/through_tool.h: only the tools use it (setup/)',
    'list/main.cpp: includes adder/list_lock.h; outside adder/ the list store',
    'list/unnamed.cpp: no CMakeLists.txt names it',
]
NOT_EXPECTED = ['door/door_part.h:', 'list/main.cpp: includes adder/list_store.h',
                'list/main.cpp: no CMakeLists.txt', 'setup/main.cpp: no CMakeLists.txt']


def main():
    with tempfile.TemporaryDirectory(prefix='check_layers_test.') as root:
        for path, text in TREE.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), 'w', encoding='utf-8') as f:
                f.write(text)
        run = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
    lines = run.stdout.splitlines()
    missed = [e for e in EXPECTED if not any(line.startswith(e) for line in lines)]
    extra = [n for n in NOT_EXPECTED if any(line.startswith(n) for line in lines)]
    for e in missed:
        print(f'check_layers_test: not found: {e}')
    for n in extra:
        print(f'check_layers_test: a fault named wrongly: {n}')
    if run.returncode != 1:
        print(f'check_layers_test: the checker exited {run.returncode}, not 1')
    if missed or extra or run.returncode != 1:
        print(run.stdout, end='')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
