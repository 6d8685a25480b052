#!/usr/bin/env python3
"""What tools/run and tools/test install on a fresh Debian machine, checked against the rule that
no command of the README starts or replaces a system service.

Each command's packages (tools/setup --list) are given to apt in a dry run against a machine
that holds only Debian's required packages (this machine's, with what they depend on), as a
fresh container or a minimal installation does; every package apt would install is then looked
at. None may provide, replace or conflict with a time daemon (installing one removes the
machine's own). For tools/run none may ship a systemd unit. For tools/test two may: systemd
itself, whose systemd-analyze checks the service's unit (the init system of every desktop,
started nowhere it is not), and man-db, whose daily timer only refreshes the manual index.
Essential packages are on every Debian system and are not counted.

usage: setup_installs_test.py SOURCE_DIR WORK_DIR
"""

import os
import re
import subprocess
import sys

UNIT_FOLDERS = ("/lib/systemd/system/", "/usr/lib/systemd/system/")
ALLOWED_UNITS = {"run": set(), "test": {"systemd", "man-db"}}


def installed_stanzas():
    with open("/var/lib/dpkg/status", encoding="utf-8", errors="replace") as status:
        stanzas = [s for s in status.read().split("\n\n") if s.strip()]
    found = {}
    for stanza in stanzas:
        name = re.search(r"^Package: (\S+)", stanza, re.M)
        if name and re.search(r"^Status: install ok installed$", stanza, re.M):
            found[name.group(1)] = stanza
    return found


def field(stanza, name):
    match = re.search(r"^%s: (.*)$" % name, stanza, re.M)
    return match.group(1) if match else ""


def relation_names(text):
    """Each alternative group of a Depends-like field as its package names."""
    groups = []
    for group in filter(None, (g.strip() for g in text.split(","))):
        groups.append([a.strip().split(" ")[0].split(":")[0] for a in group.split("|")])
    return groups


def minimal_status(path):
    """A dpkg status of the required packages and what they need, as a fresh machine has."""
    installed = installed_stanzas()
    provided = {}
    for name, stanza in installed.items():
        for group in relation_names(field(stanza, "Provides")):
            provided.setdefault(group[0], name)
    keep = {n for n, s in installed.items()
            if field(s, "Priority") == "required" or field(s, "Essential") == "yes"}
    todo = list(keep)
    while todo:
        stanza = installed[todo.pop()]
        for relation in ("Pre-Depends", "Depends"):
            for group in relation_names(field(stanza, relation)):
                for alternative in group:
                    target = alternative if alternative in installed else provided.get(alternative)
                    if target:
                        if target not in keep:
                            keep.add(target)
                            todo.append(target)
                        break
    with open(path, "w", encoding="utf-8") as out:
        out.write("\n\n".join(installed[n] for n in sorted(keep)) + "\n")


def would_install(status, packages):
    dry = subprocess.run(
        ["apt-get", "-s", "-o", "Dir::State::status=" + status, "-o", "Debug::NoLocking=1",
         "install", "--no-install-recommends"] + packages,
        capture_output=True, text=True)
    if dry.returncode != 0:
        sys.exit("apt-get's dry run failed (are the package lists there? apt-get update):\n"
                 + dry.stdout[-2000:] + dry.stderr)
    return sorted({line.split()[1] for line in dry.stdout.splitlines()
                   if line.startswith("Inst ")})


def candidates(packages):
    shown = subprocess.run(["apt-cache", "show", "--no-all-versions"] + packages,
                           capture_output=True, text=True, check=True).stdout
    return {field(s, "Package"): s for s in shown.split("\n\n") if s.strip()}


def files_of(package, work):
    for name in (package, package + ":amd64", package + ":all"):
        path = "/var/lib/dpkg/info/%s.list" % name
        if os.path.exists(path):
            with open(path, encoding="utf-8", errors="replace") as listed:
                return listed.read().splitlines()
    # Not installed here: its files from the package itself.
    subprocess.run(["apt-get", "download", "-qq", "-o", "APT::Sandbox::User=root", package],
                   cwd=work, check=True)
    deb = [f for f in os.listdir(work) if f.startswith(package + "_") and f.endswith(".deb")][0]
    listing = subprocess.run(["dpkg-deb", "-c", os.path.join(work, deb)], capture_output=True,
                             text=True, check=True).stdout
    return [line.split()[-1].lstrip(".") for line in listing.splitlines()]


def main():
    source, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    status = os.path.join(work, "minimal-status")
    minimal_status(status)
    faults = []
    for command in ("run", "test"):
        listed = subprocess.run([os.path.join(source, "tools/setup"), "--list", command],
                                capture_output=True, text=True, check=True).stdout.split()
        for forbidden in ("chrony", "prometheus", "ntp", "ntpsec", "systemd-timesyncd"):
            if forbidden in listed:
                faults.append("tools/%s installs %s" % (command, forbidden))
        packages = would_install(status, listed)
        shown = candidates(packages)
        print("tools/%s would install %d packages on a fresh machine" % (command, len(packages)))
        for package in packages:
            stanza = shown.get(package, "")
            if field(stanza, "Essential") == "yes":
                continue
            for relation in ("Provides", "Replaces", "Conflicts"):
                names = [a for g in relation_names(field(stanza, relation)) for a in g]
                if "time-daemon" in names:
                    faults.append("tools/%s installs %s, which %s time-daemon"
                                  % (command, package, relation.lower()))
            units = [f for f in files_of(package, work) if f.startswith(UNIT_FOLDERS)
                     and not f.endswith("/")]
            if units and package not in ALLOWED_UNITS[command]:
                faults.append("tools/%s installs %s, which ships the unit %s"
                              % (command, package, units[0]))
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
