#!/usr/bin/env python3
"""Writes the C++ table of embedded files: every file below DIST, Brotli-compressed, keyed by its path."""
import json
import os
import subprocess
import sys


def main() -> None:
    out_path, dist = sys.argv[1], sys.argv[2]
    files = []
    for root, _, names in os.walk(dist):
        for name in names:
            path = os.path.join(root, name)
            files.append(("/" + os.path.relpath(path, dist).replace(os.sep, "/"), path))
    files.sort()
    if not any(key == "/index.html" for key, _ in files):
        sys.exit(f"embed_assets: {dist} holds no index.html")
    lines = ['#include "embedded_assets.hpp"', "", "namespace qv::desktop {", "namespace {", ""]
    entries = []
    for i, (key, path) in enumerate(files):
        with open(path, "rb") as f:
            raw = f.read()
        packed = subprocess.run(["brotli", "-q", "11", "-n", "-c", path], check=True, capture_output=True).stdout
        body = ",".join(str(b) for b in packed)
        lines.append(f"const unsigned char kData{i}[] = {{{body}}};")
        entries.append(f"    {{{json.dumps(key)}, kData{i}, {len(packed)}, {len(raw)}}},")
    lines += ["", "const EmbeddedAsset kTable[] = {", *entries, "};", "", "}  // namespace", "",
              "std::span<const EmbeddedAsset> embeddedAssets() { return kTable; }", "",
              "}  // namespace qv::desktop", ""]
    text = "\n".join(lines)
    # Rewrite only on change, so that an unchanged web build relinks nothing.
    if os.path.exists(out_path):
        with open(out_path, encoding="utf-8") as f:
            if f.read() == text:
                return
    with open(out_path, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
