#!/usr/bin/env python3
"""Checks that app's subsystems include each other in one direction only.

Every `#include "app/<subsystem>/..."` in a file under app/<other>/ is an edge from <other>
to <subsystem>. A subsystem may include only itself and the subsystems listed before it in
ORDER; anything else, and any cycle between subsystems, fails the check. A new subsystem
takes its place in ORDER.

Usage: check_layers.py [root]   (root defaults to the checkout this script is in)
"""

import pathlib
import re
import sys

# Lowest first. A subsystem includes only those above it in this list.
ORDER = [
    "foundation",  # client log, async primitives, JSON helpers, the operation frame, elevation test
    "api",  # HTTPS transport, endpoints and the records their answers become
    "state",  # local paths, protection and ACLs, preferences, session and small stores
    "backend",  # tunnel runtime status, tunnel service control, local service client
    "shell",  # what the signed-in shell's concerns share: context, timers, toasts, clock
    "servers",  # server catalogue, configuration files, provisioning, split tunnelling
    "account",  # sign-in, phone and e-mail binding, session invalidation
    "connection",  # connect/disconnect orchestration, server choice, probe, VPN screen
    "plans",  # plan screen, billing orders and subscription sync
    "updates",  # update gate, update screen and installation
    "diagnostics",  # diagnostics and settings screens
    "core",  # start-up, app root, bootstrap, root shell, shared screen elements
    "engine",  # the embedding interface corlix loads
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"app/([^/"]+)/', re.MULTILINE)
SOURCES = {".h", ".cpp", ".in"}


def include_edges(app_dir: pathlib.Path):
    """(from subsystem, to subsystem, file) for every include that crosses subsystems."""
    for path in sorted(app_dir.rglob("*")):
        if path.suffix not in SOURCES or not path.is_file():
            continue
        source = path.relative_to(app_dir).parts[0]
        for target in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            if target != source:
                yield source, target, path


def find_cycle(graph):
    """One cycle of the graph as a list of subsystems (first repeated last), or None."""
    state = {}

    def visit(node, trail):
        state[node] = "open"
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == "open":
                return trail[trail.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt, trail + [nxt])
                if found:
                    return found
        state[node] = "done"
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node, [node])
            if found:
                return found
    return None


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    app_dir = root / "app"
    rank = {name: i for i, name in enumerate(ORDER)}
    problems = []
    graph = {}
    for source, target, path in include_edges(app_dir):
        graph.setdefault(source, set()).add(target)
        where = path.relative_to(root)
        unknown = [name for name in (source, target) if name not in rank]
        if unknown:
            problems.append(f"{where}: subsystem {', '.join(unknown)} is not in ORDER of scripts/check_layers.py")
        elif rank[target] > rank[source]:
            problems.append(f"{where}: {source} includes {target}, which sits above it")
    cycle = find_cycle(graph)
    if cycle:
        problems.insert(0, "include cycle between subsystems: " + " -> ".join(cycle))
    if problems:
        print("\n".join("layers: " + problem for problem in problems), file=sys.stderr)
        return 1
    edges = sum(len(targets) for targets in graph.values())
    print(f"layers: ok ({edges} edges between {len(graph)} subsystems, no cycle, none against the order)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
