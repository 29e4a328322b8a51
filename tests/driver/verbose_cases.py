#!/usr/bin/env python3
"""Checks tests/driver/verbose.cases against a built textalk, or fills in
what a case's `out` should hold.

    verbose_cases.py check PROGRAM [CASES]   lists the cases whose output differs
    verbose_cases.py fill PROGRAM [CASES]    rewrites every `out` from PROGRAM

Fill only with a program whose output has been checked by hand: the file is
what the test suite holds the program to.
"""
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ESCAPES = {'n': 10, 'r': 13, 't': 9, 'v': 11, 'f': 12, '0': 0, '\\': 92, '"': 34}
WIDTH = 88


def parse_strings(text, where):
    """The bytes of a field: quoted strings, each optionally followed by *N."""
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c.isspace():
            i += 1
            continue
        if c != '"':
            raise SystemExit(f"{where}: expected a string at {text[i:]!r}")
        i += 1
        piece = bytearray()
        while i < len(text) and text[i] != '"':
            if text[i] == '\\':
                e = text[i + 1]
                if e == 'x':
                    piece.append(int(text[i + 2:i + 4], 16))
                    i += 4
                    continue
                if e not in ESCAPES:
                    raise SystemExit(f"{where}: unknown escape \\{e}")
                piece.append(ESCAPES[e])
                i += 2
            else:
                piece += text[i].encode()
                i += 1
        i += 1
        m = re.match(r'\s*\*\s*(\d+)', text[i:])
        times = 1
        if m:
            times = int(m.group(1))
            i += m.end()
        out += bytes(piece) * times
    return bytes(out)


def read_cases(path):
    """[(name, input, output, (first line of out, last line of out))]"""
    lines = open(path, encoding='ascii').read().split('\n')
    cases = []
    field = None
    for n, line in enumerate(lines, 1):
        if not line.strip() or line.startswith('#'):
            field = None
            continue
        m = re.match(r'\[(\w+)\]$', line)
        if m:
            cases.append({'name': m.group(1), 'in': '', 'out': '', 'out_lines': None})
            field = None
            continue
        m = re.match(r'(in|out)\s(.*)$', line)
        if m:
            field = m.group(1)
            cases[-1][field] = m.group(2)
            if field == 'out':
                cases[-1]['out_lines'] = [n - 1, n]
            continue
        if field and line[:1].isspace():
            cases[-1][field] += ' ' + line
            if field == 'out':
                cases[-1]['out_lines'][1] = n
            continue
        raise SystemExit(f"{path}:{n}: cannot read {line!r}")
    for c in cases:
        c['in'] = parse_strings(c['in'], c['name'])
        c['out'] = parse_strings(c['out'], c['name'])
    return lines, cases


def quote(data):
    """The bytes as strings of at most WIDTH characters, long runs as *N."""
    names = {10: 'n', 13: 'r', 9: 't', 11: 'v', 12: 'f', 0: '0', 92: '\\', 34: '"'}

    def escaped(b):
        if b in names:
            return '\\' + names[b]
        return chr(b) if 32 <= b <= 126 else f'\\x{b:02x}'

    pieces = [(escaped(m.group(0)[0]), len(m.group(0)))
              for m in re.finditer(rb'(.)\1{7,}|.', data, re.S)]
    # literal stretches between runs, each cut after a blank near WIDTH
    strings, literal = [], []

    def flush():
        line = ''
        left = sum(len(text) for text in literal)
        for text in literal:
            line += text
            left -= len(text)
            if left > 12 and ((text == ' ' and len(line) >= WIDTH - 12) or len(line) >= WIDTH - 4):
                strings.append(f'"{line}"')
                line = ''
        if line:
            strings.append(f'"{line}"')
        literal.clear()

    for text, n in pieces:
        if n == 1:
            literal.append(text)
            continue
        flush()
        strings.append(f'"{text}"*{n}')
    flush()
    if not strings:
        strings.append('""')
    # then as many strings to a line as fit
    lines, line = [], ''
    for s in strings:
        if line and len(line) + 1 + len(s) > WIDTH:
            lines.append(line)
            line = s
        else:
            line = f'{line} {s}' if line else s
    lines.append(line)
    return lines


def run(program, data):
    with tempfile.TemporaryDirectory() as d:
        src, dst = os.path.join(d, 'in'), os.path.join(d, 'out')
        with open(src, 'wb') as f:
            f.write(data)
        env = {k: v for k, v in os.environ.items() if not k.startswith('TEXTALK_') and k != 'ULTRASND'}
        env['TEXTALK_DEVICE'] = 'none'
        subprocess.run([program, '-v', src, dst], env=env, check=True, stdout=subprocess.DEVNULL)
        return open(dst, 'rb').read()


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ('check', 'fill'):
        raise SystemExit(__doc__)
    mode, program = sys.argv[1], sys.argv[2]
    path = sys.argv[3] if len(sys.argv) > 3 else os.path.join(HERE, 'verbose.cases')
    lines, cases = read_cases(path)
    differ = 0
    for c in reversed(cases):
        got = run(program, c['in'])
        if mode == 'check':
            if got != c['out']:
                differ += 1
                print(f"{c['name']}: {got!r}")
            continue
        first, last = c['out_lines']
        new = quote(got)
        lines[first:last] = ['out ' + new[0]] + ['    ' + s for s in new[1:]]
    if mode == 'fill':
        open(path, 'w', encoding='ascii').write('\n'.join(lines))
    else:
        print(f"{len(cases) - differ} cases agree, {differ} differ")
        sys.exit(1 if differ else 0)


if __name__ == '__main__':
    main()
