"""Debian's archive through apt-get with a configuration of its own: the
archive address taken from the machine's apt sources, and a private apt
(sources list, state and cache in a folder of the caller's) that never reads
or writes the machine's apt configuration. The suites are checked against
Debian's archive keyring (signed-by)."""

import os
import re
import subprocess
from pathlib import Path

KEYRING = Path("/usr/share/keyrings/debian-archive-keyring.gpg")


def run(command: list, **kwargs) -> subprocess.CompletedProcess:
    return subprocess.run([str(c) for c in command], check=True, **kwargs)


def _source_entries() -> list[tuple[str, list[str]]]:
    """(address, suites) of every binary-package source of the machine's
    apt sources (one-line .list files and deb822 .sources)."""
    entries: list[tuple[str, list[str]]] = []
    lists = [Path("/etc/apt/sources.list"), *sorted(Path("/etc/apt/sources.list.d").glob("*.list"))]
    for path in lists:
        if not path.is_file():
            continue
        for line in path.read_text(errors="replace").splitlines():
            line = re.sub(r"\[[^]]*\]", " ", line.split("#", 1)[0]).split()
            if len(line) >= 3 and line[0] == "deb":
                entries.append((line[1], [line[2]]))
    for path in sorted(Path("/etc/apt/sources.list.d").glob("*.sources")):
        for stanza in re.split(r"\n\s*\n", path.read_text(errors="replace")):
            fields: dict[str, str] = {}
            key = None
            for line in stanza.splitlines():
                if line.startswith("#"):
                    continue
                if line[:1] in (" ", "\t") and key:
                    fields[key] += " " + line.strip()
                elif ":" in line:
                    key, value = line.split(":", 1)
                    key = key.strip().lower()
                    fields[key] = value.strip()
            if "deb" not in fields.get("types", "").split() or fields.get("enabled", "yes").lower() == "no":
                continue
            for uri in fields.get("uris", "").split():
                entries.append((uri, fields.get("suites", "").split()))
    return entries


def machine_codename() -> str | None:
    found = re.search(r"^VERSION_CODENAME=(\S+)", Path("/etc/os-release").read_text(), re.M)
    return found.group(1) if found else None


def archive_address(wanted_suites: list[str]) -> str | None:
    """The address of the first of the machine's apt sources that carries
    the first suite of wanted_suites that any source carries, or None."""
    entries = _source_entries()
    for wanted in wanted_suites:
        for uri, suites in entries:
            if wanted and wanted in suites:
                return uri.rstrip("/")
    return None


class PrivateApt:
    """apt-get with its own sources list, state and cache under root; the
    machine's apt configuration is never read or written."""

    def __init__(self, root: Path, architectures: list[str]):
        self.root = root
        etc = self.root / "etc"
        for folder in (etc / "apt.conf.d", etc / "preferences.d", etc / "sources.list.d", etc / "trusted.gpg.d",
                       self.root / "state" / "lists" / "partial", self.root / "cache" / "archives" / "partial",
                       self.root / "log"):
            folder.mkdir(parents=True, exist_ok=True)
        (self.root / "state" / "status").touch()
        names = "; ".join(f'"{a}"' for a in architectures)
        (etc / "apt.conf").write_text(f"""\
Dir::Etc "{etc}/";
Dir::Etc::main "apt.conf";
Dir::Etc::parts "apt.conf.d";
Dir::Etc::sourcelist "sources.list";
Dir::Etc::sourceparts "sources.list.d";
Dir::Etc::preferences "preferences";
Dir::Etc::preferencesparts "preferences.d";
Dir::Etc::trusted "trusted.gpg";
Dir::Etc::trustedparts "trusted.gpg.d";
Dir::State "{self.root}/state/";
Dir::State::status "{self.root}/state/status";
Dir::Cache "{self.root}/cache/";
Dir::Log "{self.root}/log/";
APT::Architecture "{architectures[0]}";
APT::Architectures {{ {names}; }};
Acquire::Languages "none";
APT::Sandbox::User "root";
""")
        self.env = {**os.environ, "APT_CONFIG": str(etc / "apt.conf"), "LC_ALL": "C"}
        self.architectures = architectures

    def set_sources(self, kind: str, address: str, suites: list[str]) -> None:
        """kind is "deb" (binary packages) or "deb-src" (source packages);
        the lists are fetched again when the sources change."""
        options = f"[arch={','.join(self.architectures)} signed-by={KEYRING}]"
        text = "".join(f"{kind} {options} {address} {suite} main\n" for suite in suites)
        path = self.root / "etc" / "sources.list"
        if not path.is_file() or path.read_text() != text:
            path.write_text(text)
            run(["rm", "-rf", self.root / "state" / "lists"])
            (self.root / "state" / "lists" / "partial").mkdir(parents=True)

    def update(self) -> None:
        lists = self.root / "state" / "lists"
        if not any(lists.glob("*_Packages*")) and not any(lists.glob("*_Sources*")):
            run(["apt-get", "-q", "update"], env=self.env)

    def version(self, package: str, suite: str) -> str | None:
        """The version of package (name:arch, or a source package's name) in
        suite, or None."""
        out = run(["apt-cache", "madison", package], env=self.env, capture_output=True, text=True).stdout
        for line in out.splitlines():
            parts = [p.strip() for p in line.split("|")]
            if len(parts) == 3 and re.search(rf"\s{re.escape(suite)}/", parts[2]):
                return parts[1]
        return None

    def download(self, package: str, version: str, folder: Path) -> Path:
        folder.mkdir(parents=True, exist_ok=True)
        name, arch = package.split(":")
        deb = folder / f"{name}_{version.replace(':', '%3a')}_{arch}.deb"
        if not deb.is_file():
            run(["apt-get", "-q", "download", f"{package}={version}"], env=self.env, cwd=folder)
        return deb

    def source(self, package: str, version: str, folder: Path) -> None:
        """Fetches the source package (its files checked against the signed
        Sources index) into folder and unpacks it there (dpkg-source)."""
        folder.mkdir(parents=True, exist_ok=True)
        run(["apt-get", "-q", "source", f"{package}={version}"], env=self.env, cwd=folder)
