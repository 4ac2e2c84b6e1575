#!/usr/bin/env python3
"""Checks the layers of the source tree from its #include lines.

- No circle: a file (its .h and .cpp together) never reaches itself again
  through the files it includes.
- Each folder includes only from the folders its layer may use (LAYERS).
- The pure folders, and the door's own (adder/, door/), include no header of
  the system's calls: they reach the machine only through platform/.
- The tools and door/ reach the list store only through its face,
  adder/list_store.h.
- The build names every source: each .cpp is named in a CMakeLists.txt of
  its folder or one above it.
- No tool folder (TOOLS) reaches another's, by an include or by a source
  its CMakeLists.txt names: what two tools share lies outside them.
- adder/ and door/ hold the door's own code: a header there that the door
  (adder/main.cpp and what it includes, in turn) never reaches, but a tool
  does, belongs in that tool's folder.

Prints every fault and exits 1 when there is one; run from anywhere. The
tree is the one the script lies in, or the folder given as its argument
(scripts/check_layers_test.py checks the rules on trees of its own)."""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

PURE = ['platform/charset', 'platform/terminal', 'platform/wire', 'platform/dos']
HOST = ['platform/files', 'platform/host']
SERVICES = PURE + HOST + ['platform']          # 'platform' is platform.h
# What each folder may include besides itself.
LAYERS = {
    'platform/charset': [],
    'platform/terminal': ['platform/charset'],
    'platform/wire': ['platform/charset', 'platform/terminal'],
    'platform/dos': [],
    'platform/files': ['platform/charset', 'platform/dos'],
    'platform/host': ['platform/charset', 'platform/dos', 'platform/files',
                      'platform/wire'],
    'platform': ['platform/terminal', 'platform/wire'],
    'platform/devices': SERVICES,
    # The few functions of platform.h the sysop's tools need, without the
    # devices: the clock, the pause and the diagnostic line.
    'platform/tools': SERVICES,
    'door': SERVICES,
    'adder': SERVICES + ['door'],
    'console': SERVICES,
    'setup': SERVICES + ['door', 'adder'],
    'list': SERVICES + ['door', 'adder'],
    'door32': SERVICES + ['door', 'adder'],
}
# Folders that may include anything: the tests, benchmarks and fuzz targets.
FREE = ('tests', 'bench', 'fuzz')
# The sysop's tools, one folder each; none uses another's.
TOOLS = ('console', 'door32', 'setup', 'list')
# The door's own folders, and where the door starts.
DOOR = ('adder', 'door')
DOOR_MAIN = 'adder/main'
NO_SYSTEM_CALLS = PURE + ['door', 'adder', 'console', 'door32', 'setup', 'list']
SYSTEM_HEADER = re.compile(
    r'^(unistd|fcntl|poll|termios|dirent|pwd|grp|netdb|pty|signal|csignal|'
    r'ctime|time|sys/.*|netinet/.*|arpa/.*)\.?h?$')
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def sources():
    for top in sorted(os.listdir(ROOT)):
        if top.startswith('.') or top.startswith('build'):
            continue
        for folder, dirs, files in os.walk(os.path.join(ROOT, top)):
            dirs[:] = sorted(d for d in dirs if d != 'corpus')
            for name in sorted(files):
                if name.endswith(('.h', '.cpp')):
                    yield os.path.relpath(os.path.join(folder, name), ROOT)


def includes(path):
    with open(os.path.join(ROOT, path), encoding='utf-8', errors='replace') as f:
        for line in f:
            m = INCLUDE.match(line)
            if m:
                yield m.group(1), m.group(2)


def resolve(path, kind, name):
    """The repository file an include names, or None. The bases are the
    build's include directories, and for a quoted name the includer's own;
    a project header in angle brackets is found too, as the compiler finds
    it."""
    bases = ('', 'tests', 'fuzz', 'bench')
    if kind == '"':
        bases = (os.path.dirname(path),) + bases
    for base in bases:
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(os.path.join(ROOT, candidate)):
            return candidate
    return None


def unit(path):
    return os.path.splitext(path)[0]


def folder_of(path):
    return os.path.dirname(path)


def top_of(path):
    return path.split('/')[0]


def tool_faults(path, target):
    here, there = top_of(path), top_of(target)
    if here in TOOLS and there in TOOLS and here != there:
        return [f'{path}: includes {target}, but no tool uses another tool\'s folder; '
                'what both need lies outside the tools\' folders']
    return []


def tool_build_faults():
    """A tool's CMakeLists.txt that names a file of another tool's folder."""
    faults = []
    for tool in TOOLS:
        path = os.path.join(tool, 'CMakeLists.txt')
        if not os.path.isfile(os.path.join(ROOT, path)):
            continue
        with open(os.path.join(ROOT, path), encoding='utf-8') as f:
            text = f.read()
        for other in TOOLS:
            if other != tool and re.search(rf'(^|[/\s}}]){other}/', text, re.M):
                faults.append(f'{path}: builds from {other}/, another tool\'s folder')
    return faults


STORE_FACE = 'adder/list_store.h'


def store_faults(path, target):
    """adder/'s headers other than the list store's face, included from
    outside adder/ (tests, benchmarks and fuzz targets may reach inside)."""
    here = folder_of(path)
    if here == 'adder' or here.split('/')[0] in FREE:
        return []
    if folder_of(target) == 'adder' and target != STORE_FACE:
        return [f'{path}: includes {target}; outside adder/ the list store is '
                f'used through {STORE_FACE} alone']
    return []


def build_texts():
    """Each CMakeLists.txt of the tree, by its folder."""
    texts = {}
    for top in sorted(os.listdir(ROOT)):
        if top.startswith('.') or top.startswith('build'):
            continue
        for folder, dirs, files in os.walk(os.path.join(ROOT, top)):
            dirs[:] = [d for d in dirs if d != 'corpus']
            if 'CMakeLists.txt' in files:
                with open(os.path.join(folder, 'CMakeLists.txt'), encoding='utf-8') as f:
                    texts[os.path.relpath(folder, ROOT)] = f.read()
    if os.path.isfile(os.path.join(ROOT, 'CMakeLists.txt')):
        with open(os.path.join(ROOT, 'CMakeLists.txt'), encoding='utf-8') as f:
            texts[''] = f.read()
    return texts


def unnamed_sources(paths):
    """Sources no CMakeLists.txt names: by their path from that file's
    folder, or in their own folder's file by the bare name (a list of
    programs built as ${name}.cpp)."""
    texts, faults = build_texts(), []
    for path in paths:
        if not path.endswith('.cpp'):
            continue
        folder, stem = folder_of(path), os.path.splitext(os.path.basename(path))[0]
        named = False
        for base, text in texts.items():
            if base and folder != base and not folder.startswith(base + '/'):
                continue
            relative = os.path.relpath(path, base or '.')
            words = [re.escape(relative)] + ([re.escape(stem)] if folder == base else [])
            if any(re.search(rf'(?<![\w/.-]){w}(\.cpp)?(?![\w.-])', text) for w in words):
                named = True
                break
        if not named:
            faults.append(f'{path}: no CMakeLists.txt names it; the build names every source')
    return faults


def reached_from(graph, start):
    seen, stack = set(), [start]
    while stack:
        node = stack.pop()
        if node not in seen:
            seen.add(node)
            stack.extend(graph.get(node, ()))
    return seen


def tool_only_faults(graph, headers):
    """Headers of adder/ or door/ that the door never reaches but a tool
    does (by its own include or through another header)."""
    door = reached_from(graph, DOOR_MAIN)
    reach = {tool: set() for tool in TOOLS}
    for node in graph:
        if top_of(node) in TOOLS:
            reach[top_of(node)] |= reached_from(graph, node)
    faults = []
    for header in sorted(headers):
        if top_of(header) not in DOOR or unit(header) in door:
            continue
        tools = [tool + '/' for tool in TOOLS if unit(header) in reach[tool]]
        if tools:
            faults.append(f'{header}: only the tools use it ({", ".join(tools)}), '
                          'not the door: it belongs in the tool\'s folder')
    return faults


def layer_faults(path, target):
    here, there = folder_of(path), folder_of(target)
    if here == there or here.split('/')[0] in FREE:
        return []
    allowed = LAYERS.get(here)
    if allowed is None:
        return [f'{path}: the folder {here}/ has no layer in scripts/check_layers.py']
    if there not in allowed:
        return [f'{path}: includes {target}, but {here}/ may not use {there}/']
    return []


def find_circles(graph):
    """Every circle between units, each named once by its members."""
    circles, state, stack = set(), {}, []

    def visit(node):
        state[node] = 'open'
        stack.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 'open':
                loop = stack[stack.index(nxt):]
                start = loop.index(min(loop))
                circles.add(tuple(loop[start:] + loop[:start]))
            elif nxt not in state:
                visit(nxt)
        stack.pop()
        state[node] = 'done'

    for node in sorted(graph):
        if node not in state:
            visit(node)
    return sorted(circles)


def main(argv):
    global ROOT
    if len(argv) > 1:
        ROOT = os.path.abspath(argv[1])
    faults, graph, headers = [], {}, set()
    paths = list(sources())
    for path in paths:
        for kind, name in includes(path):
            target = resolve(path, kind, name)
            if target is None and kind == '"':
                # A quoted name the checker can't find may hide a use of any
                # folder: the quotes are for the tree's own headers.
                faults.append(f'{path}: includes "{name}", which names no file of the tree')
                continue
            if target is None:
                if folder_of(path) in NO_SYSTEM_CALLS and SYSTEM_HEADER.match(name):
                    faults.append(f'{path}: includes <{name}>; system calls belong '
                                  'in platform/files, platform/host or platform/devices')
                continue
            faults += layer_faults(path, target)
            faults += tool_faults(path, target)
            faults += store_faults(path, target)
            if unit(target) != unit(path):
                graph.setdefault(unit(path), set()).add(unit(target))
                headers.add(target)
    for circle in find_circles(graph):
        faults.append('circle: ' + ' -> '.join(circle + (circle[0],)))
    faults += tool_build_faults()
    faults += tool_only_faults(graph, headers)
    faults += unnamed_sources(paths)
    for fault in faults:
        print(fault)
    if faults:
        print(f'check_layers: {len(faults)} faults', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
