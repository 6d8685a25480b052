#!/usr/bin/env python3
"""The alert rules printed in docs/reception.md, as a user copies them: promtool accepts them
(check rules) and they fire when and only when alert-rules-cases.yml says (test rules).

usage: alert_rules_test.py PROMTOOL SOURCE_DIR WORK_DIR
"""

import os
import shutil
import subprocess
import sys


def printed_rules(page):
    """The indented block that starts with the rules file's name comment, as printed."""
    lines = open(page, encoding="utf-8").read().splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith("    # ") and
                 line.endswith("/dcf77.yml"))
    block = []
    for line in lines[start + 1:]:
        if line and not line.startswith("    "):
            break
        block.append(line[4:])
    return "\n".join(block).strip() + "\n"


def main():
    promtool, source, work = (os.path.abspath(a) for a in sys.argv[1:4])
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(work, "rules.yml"), "w", encoding="utf-8") as rules:
        rules.write(printed_rules(os.path.join(source, "docs/reception.md")))
    shutil.copy(os.path.join(source, "tests/docs/alert-rules-cases.yml"), work)
    for command in (["check", "rules", "rules.yml"], ["test", "rules", "alert-rules-cases.yml"]):
        run = subprocess.run([promtool] + command, cwd=work, capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit("promtool %s failed:\n%s%s" % (" ".join(command), run.stdout, run.stderr))
    return 0


if __name__ == "__main__":
    sys.exit(main())
