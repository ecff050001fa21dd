#!/usr/bin/env python3
"""Doxygen's input filter for the kit's public headers: it reads the house's
plain // comments as the documentation they are, so that the headers keep
one style and one copy of each contract.

  header_filter.py HEADER    (Doxygen's INPUT_FILTER: the text on stdout)

- The comment that opens the file documents the file.
- A block of // lines directly above a declaration (no blank line between)
  documents it; if the block stands above a run of overloads of one name
  with no blank line, comment or trailing comment between them, it
  documents each of them (a member group).
- A comment after code on its line documents that member or enum value, and
  so do the comment lines below it that start in the same column.
- Comments elsewhere (headings followed by a blank line, those inside
  function bodies and macros) stay plain comments.

Lines are neither added nor taken away, so Doxygen's warnings name the
header's own line numbers (but for the file's first block where it has no
empty // line for the @file command: there one blank line after the include
guard makes room).
"""

import re
import sys

ONLY_COMMENT = re.compile(r"^(\s*)//(?!/)(.*)$")
ACCESS = re.compile(r"^\s*(public|private|protected)\s*:")
# What opens a scope of declarations (string literals are blanked out first,
# so extern "C" reads as extern).
SCOPE_HEAD = re.compile(r"\b(class|struct|union|enum|namespace|extern)\b")
LINKAGE_BLOCK = re.compile(r"^\s*extern\b[^;]*\{\s*$")
TEMPLATE_PARAMETERS = re.compile(r"template\s*<.*?>")


def code_part(line):
    """The line without its string and character literals and its comment;
    and the column of that comment (or -1)."""
    out, at, quote = [], 0, None
    while at < len(line):
        c = line[at]
        if quote:
            if c == "\\":
                at += 2
                continue
            if c == quote:
                quote = None
            at += 1
            continue
        if c in "\"'":
            quote = c
            out.append(" ")
        elif line.startswith("//", at):
            return "".join(out), at
        elif line.startswith("/*", at):
            end = line.find("*/", at + 2)
            at = len(line) if end < 0 else end + 2
            continue
        else:
            out.append(c)
        at += 1
    return "".join(out), -1


class Line:
    def __init__(self, text):
        self.text = text
        self.code, self.comment_at = code_part(text)
        self.blank = not text.strip()
        self.only_comment = bool(ONLY_COMMENT.match(text))
        self.preprocessor = False
        self.outside = False      # in no function body, macro or initializer
        self.depth_after = 0      # the brace depth at the end of the line
        self.depth_before = 0


def as_doc(text, marker):
    """The line with its first // turned into `marker`, and in the comment's
    text outside `code` spans each backslash doubled, so that Doxygen shows
    '\\n' and C:\\DOS as written instead of taking them for commands."""
    at = text.index("//")
    parts = text[at + 2:].split("`")
    comment = "`".join(p.replace("\\", "\\\\") if i % 2 == 0 else p for i, p in enumerate(parts))
    return text[:at] + marker + comment


def analyse(texts):
    lines = [Line(t) for t in texts]
    stack, head, continued = [], "", False
    for line in lines:
        line.depth_before = len(stack)
        line.outside = all(kind == "scope" for kind in stack)
        stripped = line.text.lstrip()
        if continued or stripped.startswith("#"):
            line.preprocessor = True
            continued = line.text.rstrip().endswith("\\")
            line.depth_after = len(stack)
            continue
        for c in line.code:
            if c == "{":
                scope = SCOPE_HEAD.search(TEMPLATE_PARAMETERS.sub("", head)) and \
                    not head.rstrip().endswith("=")
                stack.append("scope" if scope and line.outside else "body")
                head = ""
            elif c == "}":
                if stack:
                    stack.pop()
                head = ""
            elif c == ";":
                head = ""
            else:
                head += c
        head += " "
        line.depth_after = len(stack)
    return lines


FUNCTION_NAME = re.compile(r"(operator\s*[^\s(]+|~?\w+)\s*\(")
VARIABLE_NAME = re.compile(r"(\w+)\s*(=|;|\[|\{)")


def declared_name(code):
    """The name a one-statement declaration declares (a function's, an
    operator's, a variable's)."""
    match = FUNCTION_NAME.search(code) or VARIABLE_NAME.search(code)
    return match.group(1).replace(" ", "") if match else None


def statement_run(lines, first):
    """The lines of declarations from `first` on until a blank line, a
    comment, a preprocessor line or the scope's end: (the names they
    declare, whether any has a trailing comment, the last line)."""
    depth = lines[first].depth_before
    names, trailing, last = [], False, first
    statement = ""
    at = first
    while at < len(lines):
        line = lines[at]
        if line.depth_before == depth and (
                line.blank or line.only_comment or line.preprocessor or
                ACCESS.match(line.text) or line.code.strip().startswith("}")):
            break
        trailing = trailing or (line.comment_at >= 0 and line.depth_before == depth)
        statement += line.code + " "
        if line.depth_after == depth and line.code.rstrip().endswith((";", "}")):
            names.append(declared_name(statement))
            statement = ""
            last = at
        at += 1
    return names, trailing, last


def convert(texts):
    lines = analyse(texts)
    out = [line.text for line in lines]
    at = 0
    trailing_column = -1
    while at < len(lines):
        line = lines[at]
        if line.only_comment and line.outside:
            end = at
            while end < len(lines) and lines[end].only_comment:
                end += 1
            column = len(line.text) - len(line.text.lstrip())
            if trailing_column >= 0 and column == trailing_column:
                # The trailing comment above goes on.
                out[at] = as_doc(line.text, "///<")
                at += 1
                continue
            following = lines[end] if end < len(lines) else None
            documents = following is not None and not following.blank and \
                not ACCESS.match(following.text) and \
                not following.code.strip().startswith("}") and \
                not LINKAGE_BLOCK.match(following.code) and \
                (not following.preprocessor or following.text.lstrip().startswith("#define"))
            if at == 0:
                for i in range(at, end):
                    out[i] = as_doc(lines[i].text, "///")
                empty = next((i for i in range(at, end) if lines[i].text.strip() == "//"), None)
                if empty is not None:
                    out[empty] = "/// @file"
                else:
                    out[at] = "/// @file\n" + out[at]
                    guard = next((i for i in range(end, len(lines))
                                  if lines[i].text.lstrip().startswith("#define")), None)
                    spare = next((i for i in range(guard + 1, len(lines)) if lines[i].blank),
                                 None) if guard is not None else None
                    if spare is not None:
                        out[spare] = None
            elif documents:
                for i in range(at, end):
                    out[i] = as_doc(lines[i].text, "///")
                if not following.preprocessor:
                    names, trailing, last = statement_run(lines, end)
                    if len(names) >= 2 and not trailing and len(set(names)) == 1 and names[0]:
                        indent = len(out[end]) - len(out[end].lstrip())
                        out[end] = out[end][:indent] + "/** @{ */ " + out[end][indent:]
                        out[last] = out[last] + " /** @} */"
            trailing_column = -1
            at = end
            continue
        trailing_column = -1
        if line.comment_at >= 0 and not line.only_comment and line.outside and \
                not line.preprocessor and line.code.strip():
            out[at] = line.text[:line.comment_at] + as_doc(line.text[line.comment_at:], "///<")
            trailing_column = line.comment_at
        at += 1
    return [text for text in out if text is not None]


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        texts = f.read().split("\n")
    sys.stdout.write("\n".join(convert(texts)))


if __name__ == "__main__":
    main()
