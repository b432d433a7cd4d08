#!/usr/bin/env python3
"""run.py BIN_DIR SOURCE_DIR WORK [PAGE ...]: runs the examples of the documentation.

A page marks its example blocks with an HTML comment on the line before the block:

  <!-- example: FILE -->           the fenced block that follows is the file FILE
  <!-- example: FILE = PATH -->    FILE is a copy of PATH of the source tree; a block that
                                   follows must show that file unchanged
  <!-- example: run -->            the block that follows (fenced or indented) is shell
                                   commands, run with `sh -e` in the page's folder
  <!-- example: output -->         the block that follows is what the last run printed

Each page gets a folder of its own under WORK, where its blocks are taken in order, with
BIN_DIR (vexl, vexlin) first on the PATH. Every schema among the files must also pass
vexl for every language, all of a page's schemas in one run. Without PAGE operands, every
page of SOURCE_DIR/docs is read. Every failure is told; the exit status is 1 if any.
"""
import os
import re
import shutil
import subprocess
import sys

MARKER = re.compile(r"^<!-- example: (.+?) -->$")
LANGUAGES = ("c", "go", "java", "js", "cpp")


def blocks(text):
    """Yields (line number, marker, body or None) for every marker of a page."""
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        m = MARKER.match(lines[i])
        i += 1
        if not m:
            continue
        at = i
        while i < len(lines) and lines[i] == "":
            i += 1
        body = None
        if i < len(lines) and lines[i].startswith("```"):
            fence = re.match(r"`+", lines[i]).group(0)
            i += 1
            start = i
            while i < len(lines) and lines[i].rstrip() != fence:
                i += 1
            body = "".join(line + "\n" for line in lines[start:i])
            i += 1
        elif i < len(lines) and lines[i].startswith("    "):
            start = i
            while i < len(lines) and (lines[i].startswith("    ") or lines[i] == ""):
                i += 1
            while lines[i - 1] == "":
                i -= 1
            body = "".join(line[4:] + "\n" for line in lines[start:i])
        yield at, m.group(1).strip(), body


def run_page(page, source, work, env):
    """Runs the examples of one page; returns the list of its failures."""
    name = os.path.relpath(page, source)
    with open(page, encoding="utf-8") as f:
        text = f.read()
    folder = os.path.join(work, os.path.splitext(os.path.basename(page))[0])
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    failures = []
    schemas = []
    schemas_at = None
    printed = None
    for line, what, body in blocks(text):
        where = f"{name}:{line}"
        if what in ("run", "output") and body is None:
            failures.append(f"{where}: no block follows the {what} marker")
            continue
        if what == "run":
            done = subprocess.run(["sh", "-ec", body], cwd=folder, env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            printed = done.stdout
            if done.returncode != 0:
                failures.append(f"{where}: the commands failed ({done.returncode}):\n"
                                f"{body}{done.stdout}{done.stderr}")
                break
        elif what == "output":
            if printed != body:
                failures.append(f"{where}: the last run printed\n{printed}not\n{body}")
        else:
            file, _, copy = (part.strip() for part in what.partition("="))
            if copy:
                with open(os.path.join(source, copy), encoding="utf-8") as f:
                    shipped = f.read()
                if body is not None and body != shipped:
                    failures.append(f"{where}: the block is not {copy} as shipped")
                body = shipped
            elif body is None:
                failures.append(f"{where}: no block follows the marker of {file}")
                continue
            path = os.path.join(folder, file)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(body)
            if file.endswith(".vexl"):
                schemas_at = schemas_at or line
                schemas.append(file)
    for language in LANGUAGES if schemas else ():
        out = os.path.join(work, "vexl-" + os.path.basename(folder), language)
        shutil.rmtree(out, ignore_errors=True)
        done = subprocess.run(["vexl", "-b", out, language] + schemas, cwd=folder, env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if done.returncode != 0:
            failures.append(f"{name}:{schemas_at}: vexl {language} {' '.join(schemas)} failed:\n"
                            f"{done.stdout}")
            break
    return failures


def main():
    bindir, source, work = (os.path.abspath(a) for a in sys.argv[1:4])
    pages = sys.argv[4:] or sorted(
        os.path.join(source, "docs", p) for p in os.listdir(os.path.join(source, "docs"))
        if p.endswith(".md"))
    env = dict(os.environ, PATH=bindir + os.pathsep + os.environ.get("PATH", ""))
    failures = []
    ran = 0
    for page in pages:
        with open(page, encoding="utf-8") as f:
            if not any(MARKER.match(line) for line in f.read().split("\n")):
                continue
        ran += 1
        failures += run_page(page, source, work, env)
    for failure in failures:
        print("FAIL " + failure, file=sys.stderr)
    if ran == 0:
        print("FAIL no page holds an example", file=sys.stderr)
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
