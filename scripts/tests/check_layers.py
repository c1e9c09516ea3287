#!/usr/bin/env python3
"""Checks that each layer includes only itself and the layers it declares below it.

Usage: check_layers.py SOURCE_DIR LAYERS_DIR
LAYERS_DIR holds one <target>.txt per layer, written by cmake/Layers.cmake: its order (lowest
first), folder, and declared dependencies. A layer's code may include its own headers and those of
every layer it depends on, directly or through another; its tests, benchmarks and fuzzers may also
include their test dependencies (Tools/fixtures). A dependency declared on a layer added later is
an upward dependency and fails too. Exit 0 when clean, 1 with one line per fault.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = ('.cpp', '.c', '.h', '.hpp', '.inl')
TEST_FILE = re.compile(r'(_test|_display_test|_bench|_fuzz)\.cpp$|test')


def read_layers(layers_dir):
    layers = {}
    for name in os.listdir(layers_dir):
        if not name.endswith('.txt'):
            continue
        fields = {}
        with open(os.path.join(layers_dir, name), encoding='utf-8') as f:
            for line in f:
                key, _, value = line.rstrip('\n').partition('=')
                fields[key] = value
        layers[name[:-4]] = {
            'order': int(fields['order']),
            'dir': fields['dir'],
            'deps': fields.get('deps', '').split(),
            'test_deps': fields.get('test_deps', '').split(),
        }
    return layers


def closure(layers, roots):
    seen = set()
    stack = [d for d in roots if d in layers]
    while stack:
        d = stack.pop()
        if d in seen:
            continue
        seen.add(d)
        stack.extend(x for x in layers[d]['deps'] if x in layers)
    return seen


def owner(layers_by_dir, path):
    """The layer whose folder is the longest prefix of path, or None."""
    best = None
    for d, name in layers_by_dir.items():
        if path.startswith(d + '/') and (best is None or len(d) > len(best[0])):
            best = (d, name)
    return best[1] if best else None


def main():
    source_dir, layers_dir = sys.argv[1], sys.argv[2]
    layers = read_layers(layers_dir)
    by_dir = {v['dir']: k for k, v in layers.items()}
    faults = []

    for name, layer in sorted(layers.items()):
        for dep in layer['deps']:
            if dep in layers and layers[dep]['order'] >= layer['order']:
                faults.append(f"{layer['dir']}: depends on {dep} ({layers[dep]['dir']}), "
                              "a layer at or above it")
        allowed = closure(layers, layer['deps']) | {name}
        allowed_in_tests = allowed | closure(layers, layer['test_deps'])
        root = os.path.join(source_dir, layer['dir'])
        for folder, subdirs, files in os.walk(root):
            rel_folder = os.path.relpath(folder, source_dir).replace(os.sep, '/')
            # A nested folder with a layer of its own is checked as that layer.
            if rel_folder != layer['dir'] and owner(by_dir, rel_folder + '/x') != name:
                subdirs[:] = []
                continue
            for file in sorted(files):
                if not file.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(folder, file)
                with open(path, encoding='utf-8', errors='replace') as f:
                    text = f.read()
                ok = allowed_in_tests if TEST_FILE.search(file) else allowed
                for included in INCLUDE.findall(text):
                    target = owner(by_dir, included)
                    if target is None:
                        if included.startswith('Tools/'):
                            faults.append(f"{rel_folder}/{file}: includes \"{included}\", "
                                          "a program's header")
                        continue
                    if target in ok:
                        continue
                    what = ('a layer above it' if layers[target]['order'] > layer['order']
                            else 'a layer it does not declare')
                    faults.append(f"{rel_folder}/{file}: includes \"{included}\" of {target}, {what}")

    for line in faults:
        print(line)
    print(f"{len(layers)} layers checked, {len(faults)} include faults")
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
