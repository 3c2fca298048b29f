#!/usr/bin/env python3
"""Writes a C++ source that refers to every function, method, constructor,
destructor and static data member declared in the installed public headers,
so that linking it against the installed library alone proves no public
declaration lacks a definition a host can reach.

Usage: reference_declarations.py INCLUDE_DIR OUTPUT.cpp

The declarations are read from clang's syntax tree of a file including every
header under INCLUDE_DIR. Inline functions are referred to as well: their
address makes the compiler emit them, with every call they make. Templates
that are not instantiated in the headers are left out (they have no code
until a host instantiates them). Compile the output with
-fno-access-control, since protected and private members count too.
"""
import json
import os
import subprocess
import sys

FUNCTIONS = {'FunctionDecl', 'CXXMethodDecl', 'CXXConstructorDecl', 'CXXDestructorDecl', 'CXXConversionDecl'}
RECORDS = {'CXXRecordDecl', 'ClassTemplateSpecializationDecl'}


class Walker:
    def __init__(self, include_dir):
        self.include_dir = os.path.realpath(include_dir)
        self.file = None
        self.found = []   # (namespace path, class path, node, header)

    def track(self, node):
        # The dump names a location's file only where it changes, in
        # document order: follow every location on the way.
        if isinstance(node, dict):
            for key, value in node.items():
                if key == 'file':
                    self.file = value
                elif key in ('loc', 'range', 'begin', 'end', 'spellingLoc', 'expansionLoc'):
                    self.track(value)

    def header(self):
        if not self.file:
            return None
        path = os.path.realpath(self.file)
        if path.startswith(self.include_dir + os.sep):
            return os.path.relpath(path, self.include_dir)
        return None

    def where(self, node):
        loc = node.get('loc', {})
        self.track(loc)
        # A declaration written through a macro lies where the macro is used.
        here = self.header()
        self.track({k: v for k, v in node.items() if k == 'range'})
        return here

    def walk(self, node, namespaces, classes):
        kind = node.get('kind')
        here = self.where(node) if 'loc' in node else None
        if kind in ('ClassTemplateDecl', 'FunctionTemplateDecl', 'ClassTemplatePartialSpecializationDecl',
                    'TypeAliasTemplateDecl', 'VarTemplateDecl'):
            self.skip(node)
            return
        if kind in FUNCTIONS:
            if here and not node.get('isImplicit'):
                self.found.append((namespaces, classes, node, here))
            self.skip(node)
            return
        if kind == 'VarDecl' and classes and node.get('storageClass') == 'static' and here:
            self.found.append((namespaces, classes, node, here))
        if kind == 'NamespaceDecl':
            name = node.get('name')
            if not name:            # anonymous: nothing a host links to
                self.skip(node)
                return
            namespaces = namespaces + [name]
        elif kind in RECORDS:
            if node.get('isImplicit') or not node.get('completeDefinition') or not node.get('name'):
                self.skip(node)
                return
            if kind == 'ClassTemplateSpecializationDecl':
                args = [a.get('type', {}).get('qualType', '') for a in node.get('inner', []) if a.get('kind') == 'TemplateArgument']
                name = f"{node['name']}<{', '.join(args)}>"
            else:
                name = node['name']
            classes = classes + [name]
        elif kind == 'LinkageSpecDecl':
            pass
        elif kind != 'TranslationUnitDecl':
            self.skip(node)
            return
        for child in node.get('inner', []):
            self.walk(child, namespaces, classes)

    def skip(self, node):
        # Still follow the locations inside, so the current file stays right.
        if isinstance(node, dict):
            for key, value in node.items():
                if key == 'file':
                    self.file = value
                elif key != 'includedFrom' and isinstance(value, (dict, list)):
                    self.skip(value)
        elif isinstance(node, list):
            for item in node:
                self.skip(item)


def parameters(node):
    return [p['type']['qualType'] for p in node.get('inner', []) if p.get('kind') == 'ParmVarDecl']


def main():
    include_dir, output = sys.argv[1], sys.argv[2]
    headers = sorted(os.path.relpath(os.path.join(d, f), include_dir)
                     for d, _, files in os.walk(include_dir) for f in files if f.endswith('.h'))
    source = ''.join(f'#include <{h}>\n' for h in headers)
    dump = subprocess.run(['clang++', '-std=c++20', '-fsyntax-only', '-w',
                           f'-I{include_dir}', '-x', 'c++', '-', '-Xclang', '-ast-dump=json'],
                          input=source, capture_output=True, text=True, check=True).stdout
    walker = Walker(include_dir)
    walker.walk(json.loads(dump), [], [])

    out = [source, '#include <new>', '#include <type_traits>', '#include <utility>', '',
           'template <class T> using ZTRefType = T;', '']
    count = 0
    seen = set()
    for namespaces, classes, node, header in walker.found:
        kind, name = node['kind'], node.get('name', '')
        if node.get('explicitlyDeleted') or node.get('pure') or node.get('variadic') and kind != 'FunctionDecl':
            continue
        scope = '::'.join(classes)
        qualified = '::'.join(classes + [name]) if classes else name
        params = parameters(node)
        decl = [f'ZTRefType<{t}> a{i}' for i, t in enumerate(params)]
        args = ', '.join(f'std::forward<ZTRefType<{t}>>(a{i})' for i, t in enumerate(params))
        function_type = node.get('type', {}).get('qualType', '')
        key = (tuple(namespaces), qualified, function_type, kind)
        if key in seen:
            continue
        seen.add(key)
        count += 1
        ref = f'zt_ref_{count}'
        comment = f'// {header}: {qualified} {function_type}'.rstrip()
        if kind == 'VarDecl':
            body = f'const void* {ref}() {{ return static_cast<const void*>(&{qualified}); }}'
        elif kind == 'CXXConstructorDecl':
            body = f'void {ref}(void* p{"".join(", " + d for d in decl)}) {{ ::new (p) {scope}({args}); }}'
        elif kind == 'CXXDestructorDecl':
            body = f'void {ref}({scope}* p) {{ p->{scope}::~{classes[-1].split("<")[0]}(); }}'
        elif kind == 'FunctionDecl' or node.get('storageClass') == 'static':
            body = f'const void* {ref}() {{ return reinterpret_cast<const void*>(static_cast<ZTRefType<{function_type}>*>(&{qualified})); }}'
        else:
            const = 'const ' if function_type.rstrip().endswith('const') or ') const ' in function_type else ''
            call = f'self->{scope}::{name}({args})'
            if kind == 'CXXConversionDecl':
                call = f'self->{scope}::{name}()'
            body = f'void {ref}({const}{scope}* self{"".join(", " + d for d in decl)}) {{ (void){call}; }}'
        opening = ''.join(f'namespace {n} {{ ' for n in namespaces)
        closing = ' }' * len(namespaces)
        out.append(comment)
        out.append(f'{opening}{body}{closing}')
    out += ['', 'int main() { return 0; }', '']
    with open(output, 'w') as f:
        f.write('\n'.join(out))
    print(f'{count} declarations referred to from {len(headers)} headers')


if __name__ == '__main__':
    sys.exit(main())
