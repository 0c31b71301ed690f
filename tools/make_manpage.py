#!/usr/bin/env python3
"""Writes a program's manual page from its own --help text and --version.

make_manpage.py PROGRAM SUMMARY FALLBACK_VERSION OUTPUT

The help text is read as plain text: lines that start with "usage:" and the
lines indented under them are the synopsis, lines ending in ":" head a group
of options, lines "  --option ARG  meaning" are options, the rest is the
description. A program without --version gets FALLBACK_VERSION.
"""

import re
import subprocess
import sys

OPTION = re.compile(r"^\s+(-{1,2}[A-Za-z0-9][-A-Za-z0-9]*)(.*)$")
# An argument name is written in capitals, with an extension at most: N, FILE.png.
ARGUMENT = re.compile(r"^[A-Z][A-Z0-9_]*(\.[A-Za-z0-9]+)?$")


def run(program, flag):
    try:
        done = subprocess.run([program, flag], capture_output=True, text=True, timeout=30)
    except OSError as error:
        sys.exit(f"make_manpage: cannot run {program}: {error}")
    return done.returncode, done.stdout


def escaped(text):
    """Roff text: backslashes doubled, hyphens literal, no line may start with a control."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text[:1] in (".", "'") else text


def split_option(rest):
    """(argument, meaning) from what follows an option's name on its line."""
    if re.match(r"\s{2,}|$", rest):
        return "", rest.strip()
    parts = re.split(r"\s{2,}", rest.strip(), maxsplit=1)
    if len(parts) == 2:
        return parts[0], parts[1]
    # A column too narrow for two spaces: "--compare FILE.png one frame".
    words = parts[0].split(" ", 1)
    if ARGUMENT.match(words[0]):
        return words[0], words[1] if len(words) > 1 else ""
    return "", parts[0]


def page(program_name, summary, version, help_text):
    synopsis, description, options = [], [], []
    in_usage = False
    for line in help_text.splitlines():
        if not line.strip():
            in_usage = False
            continue
        if line.lower().startswith("usage:"):
            in_usage = True
            synopsis.append(line.split(":", 1)[1].strip())
            continue
        if in_usage and line.startswith(" ") and line.split()[0] == program_name:
            synopsis.append(line.strip())
            continue
        in_usage = False
        option = OPTION.match(line)
        if option:
            argument, meaning = split_option(option.group(2))
            options.append(("option", option.group(1), argument, meaning))
        elif line.rstrip().endswith(":") and not line.startswith(" "):
            options.append(("group", line.strip()[:-1]))
        elif options and line.startswith(" " * 6):
            kind, name, argument, meaning = options[-1]
            options[-1] = (kind, name, argument, meaning + " " + line.strip())
        else:
            description.append(line.strip())

    out = [
        f'.TH {program_name.upper()} 1 "" "{escaped(version)}" "User Commands"',
        ".SH NAME",
        f"{escaped(program_name)} \\- {escaped(summary)}",
        ".SH SYNOPSIS",
    ]
    for line in synopsis:
        out += [".nf", escaped(line), ".fi"]
    if description:
        out += [".SH DESCRIPTION", escaped(" ".join(description))]
    out.append(".SH OPTIONS")
    for entry in options:
        if entry[0] == "group":
            out += [".SS " + escaped(entry[1][:1].upper() + entry[1][1:])]
            continue
        _, name, argument, meaning = entry
        head = "\\fB" + escaped(name) + "\\fR" + (" \\fI" + escaped(argument) + "\\fR" if argument else "")
        out += [".TP", head, escaped(meaning)]
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__.strip().splitlines()[2])
    program, summary, fallback, output = sys.argv[1:]
    name = program.rsplit("/", 1)[-1]
    _, help_text = run(program, "--help")
    if not any(OPTION.match(line) for line in help_text.splitlines()):
        sys.exit(f"make_manpage: {program} --help lists no options")
    status, version_text = run(program, "--version")
    version = version_text.strip().splitlines()[0] if status == 0 and version_text.strip() else ""
    if not version:
        version = f"{name} {fallback}"
    with open(output, "w", encoding="utf-8") as manual:
        manual.write(page(name, summary, version, help_text))


if __name__ == "__main__":
    main()
