"""What scripts/release made, in $RELEASE_DIR: the four files and their sums,
the Debian package's fields, files and lintian's word on it, the programs in
the package and the zip printing the version, and an SPDX document that
describes both."""

import gzip
import hashlib
import json
import os
import re
import subprocess
import zipfile
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
RELEASE = Path(os.environ.get("RELEASE_DIR", ROOT / "release"))
VERSION = re.search(r"project\(nemta VERSION (\S+)", (ROOT / "CMakeLists.txt").read_text())[1]
DEB = RELEASE / f"nemta_{VERSION}_amd64.deb"
ZIP = RELEASE / f"nemta-{VERSION}-windows-x86_64.zip"
SBOM = RELEASE / f"nemta-{VERSION}.spdx.json"
FOLDER = "nemta"  # no version: an update replaces the folder on PATH

# DLLs that every Windows 10 has in its system folder.
SYSTEM_DLLS = {"advapi32.dll", "bcrypt.dll", "crypt32.dll", "gdi32.dll", "kernel32.dll",
               "msvcrt.dll", "ole32.dll", "oleaut32.dll", "shell32.dll", "user32.dll",
               "ws2_32.dll", "winhttp.dll", "shlwapi.dll", "secur32.dll", "version.dll"}


def run(*args, **kw):
    return subprocess.run(args, capture_output=True, check=True, **kw)


@pytest.fixture(scope="module")
def unpacked(tmp_path_factory):
    root = tmp_path_factory.mktemp("deb")
    run("dpkg-deb", "-x", str(DEB), str(root))
    return root


def test_exactly_the_four_files_and_their_sums():
    assert sorted(p.name for p in RELEASE.iterdir()) == sorted(
        ["SHA256SUMS", DEB.name, ZIP.name, SBOM.name])
    sums = (RELEASE / "SHA256SUMS").read_text().splitlines()
    assert sorted(line.split("  ", 1)[1] for line in sums) == sorted([DEB.name, ZIP.name, SBOM.name])
    run("sha256sum", "-c", "--strict", "SHA256SUMS", cwd=RELEASE)


def test_package_fields():
    def field(name):
        return run("dpkg-deb", "-f", str(DEB), name).stdout.decode().strip()

    assert field("Package") == "nemta"
    assert field("Version") == VERSION
    assert field("Architecture") == "amd64"
    assert field("Section") == "net"
    assert field("Priority") == "optional"
    assert re.fullmatch(r".+ <[^@ ]+@[^@ ]+>", field("Maintainer"))
    depends = [d.strip().split()[0] for d in field("Depends").split(",")]
    assert "libc6" in depends and "libcurl4" in depends
    assert field("Suggests") == "bash-completion"  # the bash completion needs it
    summary, *body = field("Description").splitlines()
    assert summary and len(summary) < 80 and body


def test_package_files(unpacked):
    listing = run("dpkg-deb", "-c", str(DEB)).stdout.decode().splitlines()
    files = {line.split()[-1].lstrip(".") for line in listing if not line.startswith("d")}
    assert files == {
        "/usr/bin/nemta",
        "/usr/share/man/man1/nemta.1.gz",
        "/usr/share/bash-completion/completions/nemta",
        "/usr/share/zsh/vendor-completions/_nemta",
        "/usr/share/doc/nemta/copyright",
        "/usr/share/doc/nemta/changelog.gz",
    }
    for line in listing:
        assert line.split()[1] == "root/root", line
    program = unpacked / "usr/bin/nemta"
    assert os.access(program, os.X_OK)
    sections = run("readelf", "-S", "-W", str(program)).stdout.decode()
    assert ".symtab" not in sections and ".debug_info" not in sections
    # gzip -n: no name and no time in the header
    for gz in ("usr/share/man/man1/nemta.1.gz", "usr/share/doc/nemta/changelog.gz"):
        head = (unpacked / gz).read_bytes()[:10]
        assert head[3] & 0x08 == 0 and head[4:8] == b"\0\0\0\0", gz


def test_packaged_program_prints_the_version(unpacked):
    r = run(str(unpacked / "usr/bin/nemta"), "version")
    assert r.stdout == f"nemta {VERSION}\n".encode()


def test_changelog_and_copyright_are_debian_formats(unpacked, tmp_path):
    changelog = tmp_path / "changelog"
    changelog.write_bytes(gzip.decompress((unpacked / "usr/share/doc/nemta/changelog.gz").read_bytes()))
    parsed = run("dpkg-parsechangelog", "-l", str(changelog)).stdout.decode()
    assert f"Version: {VERSION}\n" in parsed
    copyright = (unpacked / "usr/share/doc/nemta/copyright").read_text()
    assert copyright.startswith(
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
    assert "\nFiles: *\nCopyright: 2026 the nemta authors\nLicense: Expat\n" in copyright


def test_lintian_finds_no_error():
    r = subprocess.run(["lintian", "--fail-on", "error", "--tag-display-limit", "0", str(DEB)],
                       capture_output=True, text=True)
    assert r.returncode == 0, r.stdout + r.stderr
    assert not [line for line in r.stdout.splitlines() if line.startswith("E:")], r.stdout


def test_zip_holds_one_folder_with_the_four_files():
    with zipfile.ZipFile(ZIP) as z:
        assert z.namelist() == [f"{FOLDER}/"] + [f"{FOLDER}/{n}" for n in sorted(
            ["nemta.exe", "README.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt"])]
        for name in ("README.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt"):
            text = z.read(f"{FOLDER}/{name}")
            # A byte-order mark, so that older Notepad reads UTF-8.
            assert text.startswith(b"\xef\xbb\xbf") and not text[3:].startswith(b"\xef"), name
            text.decode("utf-8")
            assert b"\n" in text and text.count(b"\n") == text.count(b"\r\n"), name
        readme = z.read(f"{FOLDER}/README.txt").decode()
        for seen in (f"nemta {VERSION}", r"%AppData%\nemta\session.json", "Windows 10",
                     "Get-FileHash"):
            assert seen in readme, seen
        assert z.read(f"{FOLDER}/LICENSE.txt")[3:].replace(b"\r\n", b"\n") == (
            ROOT / "LICENSE").read_bytes()
        notices = z.read(f"{FOLDER}/THIRD-PARTY-NOTICES.txt").decode().replace("\r\n", "\n")
        for part in ("mingw-w64-x86-64-dev", "g++-mingw-w64-x86-64-posix", "libfmt-dev",
                     "nlohmann-json3-dev", "sqlite3"):
            assert f"\n  {part} " in notices, part
        # SQLite's lines come from the source package it was built from.
        assert "Copyright: D. Richard Hipp" in notices
        # Only what nemta.exe holds: the runtime's lines of GCC's copyright,
        # not its other languages'; each licence text once.
        for absent in ("GNAT", "libgo", "libgfortran", "GFDL"):
            assert absent not in notices, absent
        for once in ("GCC RUNTIME LIBRARY EXCEPTION", "GNU GENERAL PUBLIC LICENSE\n",
                     "License: ZPL-2.1\n", "License: Expat with embedded exception\n Permission"):
            assert notices.count(once) == 1, once
        assert notices.count("\n") < 2000


@pytest.fixture(scope="module")
def exe(tmp_path_factory):
    root = tmp_path_factory.mktemp("zip")
    with zipfile.ZipFile(ZIP) as z:
        z.extractall(root)
    return root / FOLDER / "nemta.exe"


def test_exe_imports_only_system_dlls(exe):
    headers = run("x86_64-w64-mingw32-objdump", "-p", str(exe)).stdout.decode()
    dlls = {m.lower() for m in re.findall(r"DLL Name: (\S+)", headers)}
    assert dlls and dlls <= SYSTEM_DLLS, dlls - SYSTEM_DLLS
    assert "Time/Date\t\t00000000" in headers or "Time/Date\t\tThu Jan  1 00:00:00 1970" in headers
    sections = run("x86_64-w64-mingw32-objdump", "-h", str(exe)).stdout.decode()
    assert ".debug_info" not in sections


def test_exe_prints_the_version_under_wine(exe):
    prefix = Path(os.environ.get("WINEPREFIX", ROOT / "build-windows" / "wine"))
    prefix.mkdir(parents=True, exist_ok=True)
    r = subprocess.run([str(ROOT / "scripts" / "wine-run"), str(exe), "version"],
                       env=dict(os.environ, WINEPREFIX=str(prefix)), capture_output=True,
                       stdin=subprocess.DEVNULL, timeout=120)
    assert (r.returncode, r.stdout) == (0, f"nemta {VERSION}\n".encode())


def spdx_ids(kind):
    """The SPDX licence or exception ids, from Debian's lists of them."""
    path = Path(f"/usr/share/nodejs/spdx-{kind}/index.json")
    return set(json.loads(path.read_text()))


def test_sbom_is_spdx_that_describes_both_artifacts():
    doc = json.loads(SBOM.read_text())
    assert doc["spdxVersion"] == "SPDX-2.3"
    assert doc["dataLicense"] == "CC0-1.0"
    assert doc["SPDXID"] == "SPDXRef-DOCUMENT"
    assert doc["documentNamespace"].startswith("https://")
    assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", doc["creationInfo"]["created"])
    assert doc["creationInfo"]["creators"]
    licences, exceptions = spdx_ids("license-ids"), spdx_ids("exceptions")
    packages = {p["SPDXID"]: p for p in doc["packages"]}
    assert len(packages) == len(doc["packages"])
    for p in doc["packages"]:
        assert re.fullmatch(r"SPDXRef-[A-Za-z0-9.-]+", p["SPDXID"])
        assert p["name"] and p["versionInfo"] and p["downloadLocation"]
        assert p["filesAnalyzed"] is False
        for word in re.split(r"[()\s]+", p["licenseDeclared"]):
            assert word in licences | exceptions | {"AND", "OR", "WITH", ""}, (p["name"], word)
    relations = {(r["spdxElementId"], r["relationshipType"], r["relatedSpdxElement"])
                 for r in doc["relationships"]}
    for a, _, b in relations:
        assert a in packages or a == "SPDXRef-DOCUMENT"
        assert b in packages

    artifacts = {p["packageFileName"]: p for p in doc["packages"] if "packageFileName" in p}
    assert set(artifacts) == {DEB.name, ZIP.name}
    for name, p in artifacts.items():
        assert ("SPDXRef-DOCUMENT", "DESCRIBES", p["SPDXID"]) in relations
        assert p["versionInfo"] == VERSION and p["licenseDeclared"] == "MIT"
        digest = hashlib.sha256((RELEASE / name).read_bytes()).hexdigest()
        assert p["checksums"] == [{"algorithm": "SHA256", "checksumValue": digest}]

    def related(artifact, kind):
        ref = artifacts[artifact]["SPDXID"]
        return {packages[b]["name"] for a, k, b in relations if a == ref and k == kind}

    depends = run("dpkg-deb", "-f", str(DEB), "Depends").stdout.decode()
    assert related(DEB.name, "DEPENDS_ON") == {d.strip().split()[0] for d in depends.split(",")}
    assert {"libboost1.81-dev", "nlohmann-json3-dev", "libsqlite3-dev"} <= related(DEB.name,
                                                                                  "CONTAINS")
    assert "libsqlite3-0" in related(DEB.name, "DEPENDS_ON")
    assert {"mingw-w64-x86-64-dev", "g++-mingw-w64-x86-64-posix", "libfmt-dev",
            "nlohmann-json3-dev", "sqlite3"} <= related(ZIP.name, "CONTAINS")
    for p in packages.values():
        if p["name"] != "nemta":
            # SQLite for Windows is built from the source package of the
            # version the Linux build links.
            name = "libsqlite3-dev" if p["name"] == "sqlite3" else p["name"]
            installed = run("dpkg-query", "-W", "-f=${Version}", name).stdout.decode()
            assert p["versionInfo"] == installed, p["name"]
    sqlite = next(p for p in packages.values() if p["name"] == "sqlite3")
    assert sqlite["externalRefs"][0]["referenceLocator"].endswith("?arch=source")


@pytest.fixture
def clone(tmp_path):
    path = tmp_path / "clone"
    run("git", "clone", "-q", "--no-hardlinks", str(ROOT), str(path))
    return path


def test_refuses_a_work_tree_with_changes(clone):
    with open(clone / "README.md", "a") as f:
        f.write("changed\n")
    r = subprocess.run([str(clone / "scripts" / "release")], capture_output=True, text=True,
                       stdin=subprocess.DEVNULL)
    assert r.returncode == 1
    assert r.stderr == ("release: the work tree has uncommitted changes; "
                        "a release is built from a commit\n")
    assert not (clone / "release").exists()


def test_a_failing_step_is_named_and_leaves_the_last_release(clone, tmp_path):
    out = tmp_path / "out"
    out.mkdir()
    (out / "SHA256SUMS").write_text("the last release\n")
    tools = tmp_path / "bin"
    tools.mkdir()
    (tools / "cmake").write_text("#!/bin/sh\nexit 1\n")
    (tools / "cmake").chmod(0o755)
    r = subprocess.run([str(clone / "scripts" / "release"), "--out", str(out)], capture_output=True,
                       text=True, stdin=subprocess.DEVNULL,
                       env=dict(os.environ, PATH=f"{tools}:{os.environ['PATH']}"))
    assert r.returncode != 0
    assert r.stderr.splitlines()[-1] == (
        f"release: failed while building nemta for Linux; {out} is unchanged")
    assert sorted(p.name for p in tmp_path.iterdir()) == ["bin", "clone", "out"]
    assert [p.name for p in out.iterdir()] == ["SHA256SUMS"]
    assert (out / "SHA256SUMS").read_text() == "the last release\n"
