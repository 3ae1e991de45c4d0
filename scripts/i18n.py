#!/usr/bin/env python3
"""The client's texts and their translation tables.

  i18n.py list             every source text of the client, one JSON string per line
  i18n.py missing LANG     the source texts the table LANG lacks (or leaves empty)
  i18n.py template         writes _template.json: every source text with an empty translation
  i18n.py check            fails when a table lacks a source text, leaves one empty, changes its
                           placeholders, or when _template.json is not current

Source texts are the literal first arguments of `$l(...)` and `translate(...)` in the views
(web/src, tests left out) and of `translate("...")` in the native code that the window shows
(core/src, desktop/src). Tables are lists of [source, translation] pairs in
locale/res/translations/<key>.json, sorted by source text, one pair per line.
"""

import glob
import json
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLES = os.path.join(ROOT, 'locale', 'res', 'translations')
TEMPLATE = '_template'

# A JavaScript string literal in any of the three quotes (template literals without substitutions).
JS_CALL = re.compile(r"(?:\$l|\btranslate)\(\s*(['\"`])((?:\\.|(?!\1).)*)\1", re.S)
# One or more adjacent C++ string literals as the first argument of translate(...).
CPP_CALL = re.compile(r'\btranslate\(\s*((?:"(?:\\.|[^"\\])*"\s*)+)')
CPP_PIECE = re.compile(r'"((?:\\.|[^"\\])*)"')
PLACEHOLDER = re.compile(r'\{\d+\}')


def unescape(text):
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == '\\' and i + 1 < len(text):
            n = text[i + 1]
            out.append({'n': '\n', 't': '\t', 'r': '\r', '0': '\0'}.get(n, n))
            i += 2
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def source_texts():
    texts = set()
    for path in glob.glob(os.path.join(ROOT, 'web', 'src', '**', '*.ts'), recursive=True):
        if path.endswith('.test.ts') or os.sep + 'testing' + os.sep in path:
            continue
        with open(path, encoding='utf-8') as f:
            code = f.read()
        for m in JS_CALL.finditer(code):
            if m.group(1) == '`' and '${' in m.group(2):
                continue
            texts.add(unescape(m.group(2)))
    for pattern in ('core/src/**/*.cpp', 'desktop/src/**/*.cpp'):
        for path in glob.glob(os.path.join(ROOT, pattern), recursive=True):
            with open(path, encoding='utf-8') as f:
                code = f.read()
            for m in CPP_CALL.finditer(code):
                texts.add(''.join(unescape(p) for p in CPP_PIECE.findall(m.group(1))))
    texts.discard('')
    return sorted(texts)


def read_table(key):
    with open(os.path.join(TABLES, key + '.json'), encoding='utf-8') as f:
        pairs = json.load(f)
    if not isinstance(pairs, list) or not all(isinstance(p, list) and len(p) == 2 and all(isinstance(x, str) for x in p) for p in pairs):
        raise ValueError(f'{key}.json: not a list of [source, translation] pairs')
    return pairs


def write_table(key, pairs):
    text = '[\n' + ',\n'.join(json.dumps(p, ensure_ascii=False) for p in sorted(pairs)) + '\n]\n'
    with open(os.path.join(TABLES, key + '.json'), 'w', encoding='utf-8') as f:
        f.write(text)


def table_keys():
    return sorted(os.path.basename(p)[:-5] for p in glob.glob(os.path.join(TABLES, '*.json')) if not os.path.basename(p).startswith('_'))


def problems(key, texts):
    pairs = read_table(key)
    table = dict(pairs)
    found = []
    if len(table) != len(pairs):
        found.append(f'{key}: a source text is listed twice')
    if [p[0] for p in pairs] != sorted(p[0] for p in pairs):
        found.append(f'{key}: not sorted by source text')
    for text in texts:
        translation = table.get(text, '')
        if not translation:
            found.append(f'{key}: missing {json.dumps(text, ensure_ascii=False)}')
        elif sorted(PLACEHOLDER.findall(text)) != sorted(PLACEHOLDER.findall(translation)):
            found.append(f'{key}: the placeholders differ in {json.dumps(text, ensure_ascii=False)}')
    return found


def main(args):
    texts = source_texts()
    if args[:1] == ['list']:
        for t in texts:
            print(json.dumps(t, ensure_ascii=False))
        return 0
    if args[:1] == ['missing'] and len(args) == 2:
        table = dict(read_table(args[1]))
        for t in texts:
            if not table.get(t):
                print(json.dumps(t, ensure_ascii=False))
        return 0
    if args[:1] == ['template']:
        write_table(TEMPLATE, [[t, ''] for t in texts])
        return 0
    if args[:1] == ['check']:
        found = []
        for key in table_keys():
            found += problems(key, texts)
        try:
            template = read_table(TEMPLATE)
        except FileNotFoundError:
            template = None
        if template is None or [p[0] for p in template] != texts or any(p[1] for p in template):
            found.append(f'{TEMPLATE}: not current (run scripts/i18n.py template)')
        for line in found:
            print(line)
        print(f'{len(texts)} source texts, {len(table_keys())} tables: {"ok" if not found else f"{len(found)} problems"}')
        return 1 if found else 0
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
