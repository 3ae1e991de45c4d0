#!/usr/bin/env python3
"""Keeps the core's layers honest.

Fails (exit 1, one line per finding) when
  - a file of a core layer (core/src/<layer>/, core/include/quorvane/<layer>/, core/tests/<layer>/)
    includes a public header of a layer it may not use (one above it, or the sibling beside it),
  - a core file includes a header of a program (server/, cli/, desktop/) or any other file that is
    neither a public header, a private header of its own layer, nor (for tests) a shared test helper,
  - a layer below the host includes a host library's header (SQLite, libcurl, libsecret, GTK, WebKit),
  - a layer's target below the host links a host library or the host layer (read from the link list that
    the build writes: core/layer_links.txt in the build directory).

Usage: check_layers.py SOURCE_DIR [LINKS_FILE]
"""
import os
import re
import sys

# Each layer and the layers it may use (itself included). exchange and protocol both build on the
# model and know nothing of each other; app builds on protocol; host on app.
CHAIN = ["encoding", "async", "crypto", "containers", "tools", "model"]
USES = {layer: set(CHAIN[: i + 1]) for i, layer in enumerate(CHAIN)}
USES["protocol"] = USES["model"] | {"protocol"}
USES["exchange"] = USES["model"] | {"exchange"}
USES["app"] = USES["protocol"] | {"app"}
USES["host"] = USES["app"] | {"host"}
LAYERS = list(USES)

HOST_HEADERS = re.compile(r"#\s*include\s*<(sqlite3\.h|curl/|libsecret/|gtk/|webkit2/|gio/|glib)")
HOST_LIBS = ("SQLite::", "CURL::", "LIBSECRET", "sqlite3", "curl", "secret-1", "gtk", "webkit", "qv_host")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
SOURCE_ENDINGS = (".cpp", ".hpp", ".h", ".cc")


def layer_of(rel):
    """The layer a core file belongs to and what kind of file it is, or None."""
    for prefix, kind in (("core/src/", "src"), ("core/include/quorvane/", "include"), ("core/tests/", "tests")):
        if rel.startswith(prefix):
            rest = rel[len(prefix):].split("/")
            if len(rest) >= 2 and rest[0] in USES:
                return rest[0], kind
            return None, kind
    return None, None


def check_file(rel, text, exists):
    """Findings for one core file; `exists(path)` tells whether a repository path is a file."""
    layer, kind = layer_of(rel)
    if kind is None:
        return []
    findings = []
    here = os.path.dirname(rel)
    for target in INCLUDE.findall(text):
        if target.startswith("quorvane/"):
            parts = target.split("/")
            used = parts[1] if len(parts) >= 3 else None
            if used not in USES:
                findings.append(f"{rel}: includes {target}, which is in no layer")
            elif layer is not None and used not in USES[layer]:
                findings.append(f"{rel}: the {layer} layer includes {target} of the {used} layer")
            continue
        beside = os.path.normpath(os.path.join(here, target))
        allowed = exists(beside) and layer_of(beside)[0] == layer and not beside.startswith("..")
        if kind == "tests" and not allowed:
            # Shared test helpers, and test headers of a layer the test may use.
            if exists(os.path.join("testkit", target)):
                allowed = True
            elif exists(os.path.join("core/tests", target)):
                used = layer_of(os.path.join("core/tests", target))[0]
                allowed = used is None or layer is None or used in USES[layer]
        if kind == "src" and layer is None and exists(beside):
            allowed = True  # generated or top-level sources of the core itself
        if not allowed:
            findings.append(f"{rel}: includes \"{target}\", which is neither a public header nor a header of its layer")
    if layer is not None and layer != "host" and HOST_HEADERS.search(text):
        findings.append(f"{rel}: the {layer} layer includes a host library's header")
    return findings


def check_links(lines):
    """Findings for the build's link list: lines "qv_<layer>: lib;lib;...". """
    findings = []
    for line in lines:
        if ":" not in line:
            continue
        target, libs = line.split(":", 1)
        layer = target.strip()[len("qv_"):]
        if layer not in USES:
            continue
        for lib in filter(None, (l.strip() for l in libs.split(";"))):
            if lib.startswith("qv_"):
                if lib[len("qv_"):] not in USES[layer]:
                    findings.append(f"{target.strip()} links {lib}, a layer it may not use")
            elif layer != "host" and any(h.lower() in lib.lower() for h in HOST_LIBS):
                findings.append(f"{target.strip()} links the host library {lib}")
    return findings


def self_test():
    """The checker must catch what it is for; a checker that finds nothing proves nothing."""
    files = {
        "core/src/model/item.cpp": '#include "quorvane/app/app.hpp"\n#include "../../../server/src/call.hpp"\n',
        "core/src/app/app.cpp": '#include "quorvane/exchange/import.hpp"\n#include <sqlite3.h>\n#include "item_search.hpp"\n',
        "core/src/app/item_search.hpp": "",
        "core/src/host/sqlite_store.cpp": '#include <sqlite3.h>\n#include "quorvane/app/storage.hpp"\n',
        "core/include/quorvane/protocol/api.hpp": '#include "quorvane/exchange/export.hpp"\n',
        "core/tests/model/vault_test.cpp": '#include "test_support.hpp"\n#include "quorvane/host/sqlite_store.hpp"\n',
        "testkit/test_support.hpp": "",
    }
    exists = lambda path: path in files
    found = [f for rel, text in files.items() for f in check_file(rel, text, exists)]
    expected = [
        "core/src/model/item.cpp: the model layer includes quorvane/app/app.hpp of the app layer",
        "core/src/model/item.cpp: includes \"../../../server/src/call.hpp\", which is neither a public header nor a header of its layer",
        "core/src/app/app.cpp: the app layer includes quorvane/exchange/import.hpp of the exchange layer",
        "core/src/app/app.cpp: the app layer includes a host library's header",
        "core/include/quorvane/protocol/api.hpp: the protocol layer includes quorvane/exchange/export.hpp of the exchange layer",
        "core/tests/model/vault_test.cpp: the model layer includes quorvane/host/sqlite_store.hpp of the host layer",
    ]
    links = check_links(["qv_model: qv_tools;qv_containers;simdjson::simdjson",
                         "qv_app: qv_protocol;SQLite::SQLite3", "qv_protocol: qv_model;qv_app",
                         "qv_host: qv_app;CURL::libcurl"])
    expected_links = ["qv_app links the host library SQLite::SQLite3", "qv_protocol links qv_app, a layer it may not use"]
    if found != expected or links != expected_links:
        print("check_layers: the self-test failed:", *found, *links, sep="\n  ")
        sys.exit(2)


def main():
    self_test()
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    root = os.path.abspath(sys.argv[1])
    exists = lambda path: os.path.isfile(os.path.join(root, path))
    findings = []
    checked = 0
    for base in ("core/src", "core/include", "core/tests"):
        for folder, _, names in os.walk(os.path.join(root, base)):
            for name in sorted(names):
                if not name.endswith(SOURCE_ENDINGS):
                    continue
                rel = os.path.relpath(os.path.join(folder, name), root)
                with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
                    findings += check_file(rel, f.read(), exists)
                checked += 1
    # Every core source and header lives in a layer folder.
    for base in ("core/src", "core/include/quorvane", "core/tests"):
        for name in os.listdir(os.path.join(root, base)):
            if name.endswith(SOURCE_ENDINGS) and base != "core/tests":
                findings.append(f"{base}/{name}: lives outside every layer folder")
    if len(sys.argv) > 2:
        with open(sys.argv[2], encoding="utf-8") as f:
            lines = f.read().splitlines()
        if not any(line.startswith("qv_app:") for line in lines):
            findings.append(f"{sys.argv[2]}: no link list of qv_app")
        findings += check_links(lines)
    for finding in findings:
        print(finding)
    print(f"check_layers: {checked} files, {len(findings)} findings")
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
