#!/usr/bin/python3
"""The parts of scripts/release that are easier in Python than in the shell:
the Debian changelog and copyright files, the Windows zip, its third-party
notices and the SPDX document. Every output depends only on its inputs and
SOURCE_DATE_EPOCH, never on the clock, the path or the order of a listing.

  release.py debian-changelog CHANGELOG.md MAINTAINER OUT
  release.py debian-copyright LICENSE OUT
  release.py parts BUILD_DIR                     (what went into a program)
  release.py notices BUILD_DIR OUT
  release.py zip SOURCE_DIR OUT
  release.py sbom VERSION DEB ZIP LINUX_BUILD WINDOWS_BUILD OUT
"""

import datetime
import email.utils
import hashlib
import json
import os
import re
import subprocess
import sys
import textwrap
import zipfile
from pathlib import Path

AUTHORS = "the nemta authors"
YEAR = "2026"

# The licence of each Debian package whose files can end up in a program we
# ship, as an SPDX expression. A package missing here stops the release:
# nothing goes out whose licence nobody has looked at.
LICENCES = {
    # Linux: the libraries the program loads
    "libc6": "LGPL-2.1-or-later",
    "libcurl4": "curl",
    "libfmt9": "MIT",
    "libsqlite3-0": "blessing",
    "libgcc-s1": "GPL-3.0-or-later WITH GCC-exception-3.1",
    "libssl3": "Apache-2.0",
    "libstdc++6": "GPL-3.0-or-later WITH GCC-exception-3.1",
    "libsystemd0": "LGPL-2.1-or-later",
    # Linux: headers and start-up objects compiled or linked in
    "libboost1.81-dev": "BSL-1.0",
    "libc6-dev": "LGPL-2.1-or-later",
    "libcurl4-openssl-dev": "curl",
    "libfmt-dev": "MIT",
    "libsqlite3-dev": "blessing",
    "libgcc-12-dev": "GPL-3.0-or-later WITH GCC-exception-3.1",
    "libssl-dev": "Apache-2.0",
    "libstdc++-12-dev": "GPL-3.0-or-later WITH GCC-exception-3.1",
    "libsystemd-dev": "LGPL-2.1-or-later",
    "linux-libc-dev": "GPL-2.0-only WITH Linux-syscall-note",
    "nlohmann-json3-dev": "MIT",
    # Windows: everything is linked in
    "g++-mingw-w64-x86-64-posix": "GPL-3.0-or-later WITH GCC-exception-3.1",
    "gcc-mingw-w64-x86-64-posix": "GPL-3.0-or-later WITH GCC-exception-3.1",
    "mingw-w64-common": "ZPL-2.1 AND MIT AND BSD-3-Clause",
    "mingw-w64-x86-64-dev": "ZPL-2.1 AND MIT AND BSD-3-Clause",
    # Windows: SQLite, compiled from Debian's source package
    "sqlite3": "blessing",
    # the Unicode tables in src/text are generated from its files
    "unicode-data": "Unicode-DFS-2016",
}

# The committed Unicode tables are data from this package, not a header.
UNICODE_PACKAGE = "unicode-data"

# The Windows build compiles SQLite from this Debian source package, of the
# version of libsqlite3-dev, into its build folder (scripts/windows-sqlite).
SQLITE_SOURCE = "sqlite3"
SQLITE_BUILT = "/third-party/sqlite/"


def fail(message):
    print(f"release.py: {message}", file=sys.stderr)
    sys.exit(1)


def epoch():
    value = os.environ.get("SOURCE_DATE_EPOCH")
    if not value or not value.isdigit():
        fail("SOURCE_DATE_EPOCH must be set to the commit's time")
    return int(value)


def run(*args):
    r = subprocess.run(args, capture_output=True, text=True)
    if r.returncode != 0:
        fail(f"{' '.join(args)}: {r.stderr.strip()}")
    return r.stdout


# --- the Debian changelog, made from CHANGELOG.md -------------------------

def released_sections(markdown):
    """(version, date, [(area, item)]) for each released version, newest
    first; the Unreleased section is left out."""
    sections = []
    area = None
    current = None
    for line in markdown.splitlines():
        head = re.match(r"^## \[([^\]]+)\](?: - (\d{4}-\d{2}-\d{2}))?", line)
        if head:
            version, date = head.groups()
            current = None if version == "Unreleased" else (version, date, [])
            if current:
                if not date:
                    fail(f"CHANGELOG.md: {version} has no date")
                sections.append(current)
            area = None
            continue
        if line.startswith("### "):
            area = line[4:].strip()
        elif line.startswith("- ") and sections and current:
            sections[-1][2].append([area, line[2:].strip()])
        elif line.startswith("  ") and sections and current and sections[-1][2]:
            sections[-1][2][-1][1] += " " + line.strip()
    return sections


def debian_changelog(markdown, maintainer):
    out = []
    for version, date, items in released_sections(markdown):
        out.append(f"nemta ({version}) unstable; urgency=medium\n\n")
        for area, item in items:
            if area and len(item) > 1 and item[1].islower():
                item = item[0].lower() + item[1:]
            text = f"{area}: {item}" if area else item
            out.append(textwrap.fill(text, width=78, initial_indent="  * ",
                                     subsequent_indent="    ", break_on_hyphens=False) + "\n")
        when = datetime.datetime.strptime(date, "%Y-%m-%d").replace(tzinfo=datetime.timezone.utc)
        out.append(f"\n -- {maintainer}  {email.utils.format_datetime(when)}\n\n")
    if not out:
        fail("CHANGELOG.md names no released version")
    return "".join(out).rstrip("\n") + "\n"


# --- the Debian copyright file ---------------------------------------------

def folded(text):
    """A licence text as a field's continuation lines."""
    return "\n".join(" " + line.rstrip() if line.strip() else " ." for line in text.splitlines())


def debian_copyright(licence_text):
    unicode_text = Path("/usr/share/doc/unicode-data/copyright").read_text(errors="replace")
    start = unicode_text.find("UNICODE, INC. LICENSE AGREEMENT")
    body = licence_text.split("\n", 3)[3].strip("\n")  # past the title and copyright line
    return (
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
        "Upstream-Name: nemta\n"
        "Comment: The program also contains code compiled from the headers of\n"
        " libraries that Debian packages: Boost.Beast and Boost.Asio\n"
        " (libboost1.81-dev, BSL-1.0), nlohmann-json (nlohmann-json3-dev, MIT)\n"
        " and fmt (libfmt-dev, MIT).\n"
        " Their copyright files are in /usr/share/doc of those packages.\n"
        "\n"
        f"Files: *\nCopyright: {YEAR} {AUTHORS}\nLicense: Expat\n{folded(body)}\n"
        "\n"
        "Files: src/text/unicode_data.cpp\n"
        "Copyright: 1991-2022 Unicode, Inc.\n"
        "Comment: Tables generated from the Unicode Character Database.\n"
        f"License: Unicode-DFS-2016\n{folded(unicode_text[start:].strip())}\n"
    )


# --- what went into a program ------------------------------------------------

def owner_of(paths):
    """Debian package of each file, trying the /usr-merged twin of a path
    that dpkg knows by the other name."""
    owners = {}
    pending = {}
    for p in paths:
        real = os.path.realpath(p)
        candidates = [real, p]
        for c in list(candidates):
            if c.startswith("/usr/lib/") or c.startswith("/usr/bin/"):
                candidates.append(c[4:])
            elif c.startswith("/lib/"):
                candidates.append("/usr" + c)
        pending[p] = candidates
    for p, candidates in pending.items():
        for c in candidates:
            r = subprocess.run(["dpkg-query", "-S", c], capture_output=True, text=True)
            if r.returncode == 0:
                owners[p] = r.stdout.split(":", 1)[0].split(",")[0].strip()
                break
        else:
            fail(f"no Debian package owns {p}")
    return owners


def build_inputs(build):
    """System files a program's build read: headers (from ninja's record) and
    static archives and objects (from the linker's map)."""
    files = set()
    deps = run("ninja", "-C", str(build), "-t", "deps")
    for line in deps.splitlines():
        path = line.strip()
        if line.startswith("    ") and path.startswith("/usr/"):
            files.add(path)
        elif line.startswith("    ") and "/third-party/include/" in path:
            files.add(os.path.realpath(build / path) if not path.startswith("/") else
                      os.path.realpath(path))
    mapping = (build / "nemta.map").read_text(errors="replace")
    members = mapping.split("Archive member included", 1)[-1]
    members = re.split(r"\n(?:Discarded input sections|Allocating common symbols|Memory Configuration)",
                       members, maxsplit=1)[0]
    for line in members.splitlines():
        m = re.match(r"^(/\S+\.a)\(", line)
        if m:
            files.add(os.path.normpath(m.group(1)))
        # What the build folder made from a source package (SQLite for
        # Windows), named relative to it.
        m = re.match(r"^(third-party/\S+\.a)\(", line)
        if m:
            files.add(os.path.normpath(build / m.group(1)))
    for m in re.finditer(r"^LOAD (/\S+\.o)$", mapping, re.M):
        files.add(os.path.normpath(m.group(1)))
    return sorted(files)


def parts(build):
    """The Debian packages whose files went into the program built in
    build, by name: headers, static libraries and start-up objects."""
    # Directories are asked once: every header in /usr/include/c++/12 has
    # the same owner, and one dpkg call per header would take minutes. The
    # include folders themselves hold headers of many packages (sqlite3.h
    # beside libc's), so each file there is asked about.
    shared = {"/usr/include", "/usr/include/x86_64-linux-gnu"}
    by_dir = {}
    from_source = False
    for f in build_inputs(Path(build)):
        if SQLITE_BUILT in f:
            from_source = True
            continue
        d = os.path.dirname(f)
        by_dir.setdefault(f if d in shared else d, f)
    owners = owner_of(sorted(by_dir.values()))
    names = set(owners.values())
    if from_source:
        names.add(SQLITE_SOURCE)
    names.add(UNICODE_PACKAGE)
    return sorted(names)


def version_of(package):
    if package == SQLITE_SOURCE:
        package = "libsqlite3-dev"
    return run("dpkg-query", "-W", "-f=${Version}", package).strip()


def architecture_of(package):
    if package == SQLITE_SOURCE:
        return "source"
    return run("dpkg-query", "-W", "-f=${Architecture}", package).strip()


def licence_of(package):
    if package not in LICENCES:
        fail(f"{package} goes into the release, but release.py knows no licence for it")
    return LICENCES[package]


# --- the Windows zip's notices and the zip ----------------------------------

# What of each part is linked into nemta.exe, and so which paragraphs of
# its copyright file the notices keep: for a machine-readable file, the
# first name of each "Files:" paragraph; for GCC's, the runtime's lines.
NOTICE_FILES = {
    "libfmt-dev": ["*"],
    "mingw-w64-common": ["*", "mingw-w64-crt/crt/*", "mingw-w64-crt/gdtoa/*",
                         "mingw-w64-crt/gdtoa/qnan.c", "mingw-w64-libraries/winpthreads/*",
                         "mingw-w64-libraries/winpthreads/include/pthread.h"],
    "mingw-w64-x86-64-dev": ["*"],
    "nlohmann-json3-dev": ["*", "include/nlohmann/detail/conversions/to_chars.hpp",
                           "include/nlohmann/detail/output/serializer.hpp"],
    SQLITE_SOURCE: ["*"],
}
GCC_RUNTIME = {"gcc-mingw-w64-x86-64-posix", "g++-mingw-w64-x86-64-posix"}
LINKED = {
    "g++-mingw-w64-x86-64-posix": "libstdc++, the C++ standard library",
    "gcc-mingw-w64-x86-64-posix": "libgcc, the compiler's runtime",
    "libfmt-dev": "fmt, the formatting library (its headers)",
    "mingw-w64-common": "the mingw-w64 C runtime and winpthreads",
    "mingw-w64-x86-64-dev": "the mingw-w64 start-up code and import libraries",
    "nlohmann-json3-dev": "JSON for Modern C++ (its headers)",
    SQLITE_SOURCE: "SQLite, the embedded database (built from Debian's source package)",
    "unicode-data": "the Unicode character tables nemta's text tables are made from",
}


def paragraphs(text):
    return [p for p in re.split(r"\n\s*\n", text.strip("\n")) if p.strip()]


def field(paragraph, name):
    m = re.search(rf"^{name}:[ \t]*(.*)", paragraph, re.MULTILINE)
    return m[1].strip() if m else None


def gcc_runtime(text):
    """GCC's copyright statement and the runtime library exception, without
    the statements of the compiler's other languages and libraries."""
    start = text.index("GCC is Copyright")
    end = text.index("The following runtime libraries", start)
    exception = text.index("GCC RUNTIME LIBRARY EXCEPTION")
    after = re.search(r"\n\n\n", text[exception:])
    return (text[start:end].rstrip() + "\n\n" +
            text[exception:exception + (after.start() if after else len(text))].rstrip(),
            {"GPL-3"})


def dep5(text, wanted, printed):
    """The Files paragraphs named in wanted and the stand-alone licence
    paragraphs they use, each left out where printed already holds it."""
    paras = paragraphs(text)
    chosen, used = [], set()
    for p in paras:
        files = field(p, "Files")
        if files is not None and files.split()[0] in wanted:
            chosen.append(p)
            used |= set(re.split(r" or | and |, ", field(p, "License") or ""))
    chosen += [p for p in paras if p.startswith("License:") and field(p, "License") in used]
    kept = []
    for p in chosen:
        if p not in printed:
            printed.add(p)
            kept.append(p)
    return "\n\n".join(kept), set()


def notices(build):
    packages = parts(build)
    out = [
        "nemta.exe is linked statically: it contains code of the parts below,",
        "each under its own licence. nemta itself is under the MIT licence",
        "(LICENSE.txt). Below each part are the lines of its Debian package's",
        "copyright file that tell of what nemta.exe holds, and the texts of the",
        "licences they name, each once.",
        "",
        "Parts:",
    ]
    for p in packages:
        out.append(f"  {p} {version_of(p)} ({licence_of(p)})")
        out.append(f"      {LINKED.get(p, p)}")
    seen = {}
    referenced = set()
    printed = set()
    for p in packages:
        copyright = Path(f"/usr/share/doc/{p}/copyright")
        if p == SQLITE_SOURCE:
            copyright = Path(build) / "third-party/sqlite/src/tree/debian/copyright"
        text = copyright.read_text(errors="replace")
        if p in GCC_RUNTIME:
            text, refs = gcc_runtime(text)
        elif p in NOTICE_FILES:
            text, refs = dep5(text, NOTICE_FILES[p], printed)
            text = text or "The same lines as above."
        else:
            refs = set(re.findall(r"/usr/share/common-licenses/([A-Za-z0-9.+-]+[A-Za-z0-9+])", text))
        out += ["", "=" * 78, f"{p} {version_of(p)}", "=" * 78, ""]
        digest = hashlib.sha256(text.encode()).hexdigest()
        if digest in seen:
            out.append(f"The same text as {seen[digest]} above.")
            continue
        seen[digest] = p
        out.append(text.rstrip("\n"))
        referenced |= refs
    for name in sorted(referenced):
        path = Path("/usr/share/common-licenses") / name
        if path.is_file() and not path.is_symlink():
            out += ["", "=" * 78, f"/usr/share/common-licenses/{name}", "=" * 78, ""]
            out.append(path.read_text(errors="replace").rstrip("\n"))
    return "\n".join(out) + "\n"


def write_zip(source, out):
    """The folder source (its name included) as a zip whose bytes depend only
    on the files and SOURCE_DATE_EPOCH: sorted names, one fixed time (zip's
    earliest is 1980), fixed attributes, no extra fields."""
    source = Path(source)
    when = datetime.datetime.fromtimestamp(max(epoch(), 315532800), datetime.timezone.utc)
    stamp = when.timetuple()[:6]
    entries = [source] + sorted(source.rglob("*"), key=lambda p: p.relative_to(source).as_posix())
    with zipfile.ZipFile(out, "w") as z:
        for path in entries:
            name = path.relative_to(source.parent).as_posix()
            info = zipfile.ZipInfo(name + ("/" if path.is_dir() else ""), stamp)
            info.create_system = 0  # made for Windows: DOS attributes only
            if path.is_dir():
                info.external_attr = 0x10
                z.writestr(info, b"")
            else:
                info.external_attr = 0x20
                info.compress_type = zipfile.ZIP_DEFLATED
                z.writestr(info, path.read_bytes(), compresslevel=9)


# --- the SPDX document -------------------------------------------------------

def spdx_id(package):
    return "SPDXRef-Debian-" + re.sub(r"[^A-Za-z0-9.-]", "-", package)


def depends_names(depends):
    return sorted({alt.strip().split()[0] for part in depends.split(",") for alt in part.split("|")
                   if alt.strip()})


def sha256(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


def sbom(version, deb, zip_path, linux_build, windows_build):
    depends = run("dpkg-deb", "-f", str(deb), "Depends").strip()
    linux_runtime = depends_names(depends)
    linux_parts = parts(linux_build)
    windows_parts = parts(windows_build)
    created = datetime.datetime.fromtimestamp(epoch(), datetime.timezone.utc)
    artifacts = [
        ("SPDXRef-Package-deb", deb, "INSTALL"),
        ("SPDXRef-Package-zip", zip_path, "ARCHIVE"),
    ]
    digest = hashlib.sha256("".join(sha256(p) for _, p, _ in artifacts).encode()).hexdigest()
    packages = []
    for ref, path, purpose in artifacts:
        packages.append({
            "SPDXID": ref,
            "name": "nemta",
            "versionInfo": version,
            "packageFileName": Path(path).name,
            "supplier": f"Organization: {AUTHORS}",
            "downloadLocation": "NOASSERTION",
            "filesAnalyzed": False,
            "checksums": [{"algorithm": "SHA256", "checksumValue": sha256(path)}],
            "licenseConcluded": "MIT",
            "licenseDeclared": "MIT",
            "copyrightText": f"Copyright (c) {YEAR} {AUTHORS}",
            "primaryPackagePurpose": purpose,
        })
    for p in sorted(set(linux_runtime) | set(linux_parts) | set(windows_parts)):
        v = version_of(p)
        arch = architecture_of(p)
        packages.append({
            "SPDXID": spdx_id(p),
            "name": p,
            "versionInfo": v,
            "supplier": "Organization: Debian",
            "downloadLocation": "NOASSERTION",
            "filesAnalyzed": False,
            "licenseConcluded": "NOASSERTION",
            "licenseDeclared": licence_of(p),
            "copyrightText": "NOASSERTION",
            "externalRefs": [{
                "referenceCategory": "PACKAGE-MANAGER",
                "referenceType": "purl",
                "referenceLocator": f"pkg:deb/debian/{p}@{v}?arch={arch}",
            }],
        })
    relationships = [
        {"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES",
         "relatedSpdxElement": ref} for ref, _, _ in artifacts
    ]
    relationships += [{"spdxElementId": "SPDXRef-Package-deb", "relationshipType": "DEPENDS_ON",
                       "relatedSpdxElement": spdx_id(p)} for p in linux_runtime]
    relationships += [{"spdxElementId": "SPDXRef-Package-deb", "relationshipType": "CONTAINS",
                       "relatedSpdxElement": spdx_id(p)} for p in linux_parts]
    relationships += [{"spdxElementId": "SPDXRef-Package-zip", "relationshipType": "CONTAINS",
                       "relatedSpdxElement": spdx_id(p)} for p in windows_parts]
    document = {
        "spdxVersion": "SPDX-2.3",
        "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT",
        "name": f"nemta-{version}",
        "documentNamespace": f"https://spdx.org/spdxdocs/nemta-{version}-{digest}",
        "creationInfo": {
            "created": created.strftime("%Y-%m-%dT%H:%M:%SZ"),
            "creators": [f"Organization: {AUTHORS}", f"Tool: nemta-release-{version}"],
        },
        "packages": packages,
        "relationships": relationships,
    }
    return json.dumps(document, indent=2, ensure_ascii=False) + "\n"


def main(argv):
    if not argv:
        fail("no command; see the top of this file")
    command, args = argv[0], argv[1:]
    if command == "debian-changelog" and len(args) == 3:
        Path(args[2]).write_text(debian_changelog(Path(args[0]).read_text(), args[1]))
    elif command == "debian-copyright" and len(args) == 2:
        Path(args[1]).write_text(debian_copyright(Path(args[0]).read_text()))
    elif command == "parts" and len(args) == 1:
        for p in parts(args[0]):
            print(p, version_of(p), licence_of(p))
    elif command == "notices" and len(args) == 2:
        # With a byte-order mark, so older Notepad reads it as UTF-8.
        Path(args[1]).write_bytes(b"\xef\xbb\xbf" + notices(args[0]).replace("\n", "\r\n").encode())
    elif command == "zip" and len(args) == 2:
        write_zip(args[0], args[1])
    elif command == "sbom" and len(args) == 6:
        version, deb, zip_path, linux_build, windows_build, out = args
        Path(out).write_text(sbom(version, Path(deb), Path(zip_path), Path(linux_build),
                                  Path(windows_build)))
    else:
        fail(f"unknown command or wrong arguments: {' '.join(argv)}")


if __name__ == "__main__":
    main(sys.argv[1:])
