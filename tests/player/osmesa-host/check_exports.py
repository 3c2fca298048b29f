#!/usr/bin/env python3
"""Checks what the player's shared library exports and what a host built
from the public header takes from it.

Usage: check_exports.py LIBRARY HOST...

1. Every dynamic symbol LIBRARY defines is on the allow-list: the player
   object and its per-character record, the callback class, the block pool,
   the wave buffer with its WAV calls, the image calls and the version
   query. Only the linker's own
   symbols and sanitizer instrumentation are tolerated; nothing else (no
   standard-library template copies, TBB, MagickCore, sound engine, scene
   graph or face core) may leave the library.
2. Each HOST needs no project library but LIBRARY (no libtbb, MagickCore,
   ALSA or libGL) and every symbol it imports is defined by LIBRARY (and so
   allow-listed) or by one of the system libraries it links.
"""
import re
import subprocess
import sys

ALLOWED = [
    r'CJTPlayerObject::',
    r'CJTPlayerDataMember::',
    r'CJTPOEventInterface::',
    r'(vtable|typeinfo|typeinfo name) for CJTPOEventInterface$',
    r'CMemBuffer::',
    r'(vtable|typeinfo|typeinfo name) for CMemBuffer$',
    r'CZTWave::',
    r'(vtable|typeinfo|typeinfo name) for CZTWave$',
    r'CopyWavePath\(', r'CopyWaveFormat\(', r'CopyWaveFormatEx\(',
    r'ZTImage[A-Za-z0-9]*\(', r'ZTConvert[A-Za-z0-9]*\(', r'ZTMagickFormatFromName\(',
    r'JTPlayerLibraryVersion$',
]
# The linker's own symbols and sanitizer instrumentation. Weak copies of
# standard-library templates are not tolerated: the library's version script
# keeps them in, so each host and the library have their own.
LINKER = re.compile(r'(_edata|_end|__bss_start|_init|_fini)$')
SANITIZER = re.compile(r'_*(asan|odr_asan|ubsan|sanitizer|sancov|tsan)')


def tolerated(name, kind):
    return LINKER.match(name) is not None or SANITIZER.match(name) is not None


SYSTEM_LIBRARIES = re.compile(r'^(libc|libm|libstdc\+\+|libgcc_s|ld-linux[-a-z0-9_]*|libOSMesa|libasan|libubsan|libtsan)\.so')


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def symbols(path, defined):
    flag = '--defined-only' if defined else '--undefined-only'
    found = {}
    for line in run('nm', '-D', '-C', flag, path).splitlines():
        parts = line.split(None, 2) if defined else line.split(None, 1)
        if defined and len(parts) == 3:
            found[parts[2].split('@')[0]] = parts[1]
        elif not defined and len(parts) == 2:
            found[parts[1].split('@')[0]] = parts[0]
    return found


def needed(path):
    return re.findall(r'\(NEEDED\)\s+Shared library: \[([^\]]+)\]', run('readelf', '-d', path))


def resolved_libraries(path):
    libs = {}
    for line in run('ldd', path).splitlines():
        m = re.match(r'\s*(\S+) => (\S+)', line)
        if m:
            libs[m.group(1)] = m.group(2)
    return libs


def main():
    library, hosts = sys.argv[1], sys.argv[2:]
    failures = []
    exports = symbols(library, True)
    for name, kind in sorted(exports.items()):
        if any(re.match(p, name) for p in ALLOWED):
            continue
        if tolerated(name, kind):
            continue
        failures.append(f'{library} exports {name} ({kind})')
    allowed_exports = {n for n in exports if any(re.match(p, n) for p in ALLOWED)}

    for host in hosts:
        libs = needed(host)
        own = [lib for lib in libs if lib.startswith('libJTPlayer.so')]
        if len(own) != 1:
            failures.append(f'{host} does not link libJTPlayer.so once: {libs}')
        for lib in libs:
            if lib not in own and not SYSTEM_LIBRARIES.match(lib):
                failures.append(f'{host} links {lib}')
        system = set()
        paths = resolved_libraries(host)
        for lib in libs:
            if lib in own or lib not in paths:
                continue
            system |= set(symbols(paths[lib], True))
        for name in symbols(host, False):
            if name in allowed_exports or name in system:
                continue
            if name in exports and tolerated(name, exports[name]):
                continue
            if not re.match(r'_*(asan|ubsan|sanitizer|lsan|ITM_|gmon_start|cxa_finalize)', name):
                failures.append(f'{host} imports {name} from nowhere it may')
    for f in failures:
        print(f)
    print(f'{len(exports)} symbols exported, {len(allowed_exports)} on the allow-list; '
          f'{len(hosts)} host(s) checked; {len(failures)} problem(s)')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
