"""What the source checks (check-gl-calls.sh, check-parallel-calls.sh) look
for in a C or C++ file: includes in the text with its comments blanked (an
include names its header in a literal), calls in the code with comments and
string/char literals blanked. Blanking keeps every line break, so the
reported line numbers stay right."""
import re

_LEXEME = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def _is_literal(text):
    return text[0] in '"\''


def _blank(m):
    text = m.group(0)
    if _is_literal(text):
        return text[0] + ' ' * (len(text) - 2) + text[-1]
    return re.sub(r'[^\n]', ' ', text)


def _blank_comments(m):
    return m.group(0) if _is_literal(m.group(0)) else _blank(m)


def find(raw, include, call):
    """(line, matched text) of every match of the include pattern, then of
    every match of the call pattern, in the file's text raw."""
    found = []
    for m in include.finditer(_LEXEME.sub(_blank_comments, raw)):
        found.append((raw.count('\n', 0, m.start()) + 1, m.group(0).strip()))
    code = _LEXEME.sub(_blank, raw)
    for m in call.finditer(code):
        found.append((code.count('\n', 0, m.start()) + 1, m.group(0)))
    return found
