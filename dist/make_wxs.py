#!/usr/bin/env python3
"""Writes the installer description (.wxs, the subset of WiX 3 that wixl reads) for one staged release.

Every file and folder under the staged folder is installed in the same place below the user's
%LOCALAPPDATA%\\Programs\\Quand, so the zip and the package always hold the same files; files.txt
says which of them get Start-menu shortcuts and which are COM servers to register. Every folder is
made by the package, also an empty one (a script host's Scripts folder), and removed at uninstall
when nothing but the package's files was in it.

Per-user package rules this follows: every component has a key path under HKCU (a file in the user's
profile cannot be one), every folder it creates has a RemoveFolder, and COM classes are registered by
Registry rows under HKCU\\Software\\Classes. The one custom action that runs our code is the removal of
the "Start with Windows" values the programs wrote themselves: at uninstall (not on an upgrade, which
keeps them) each such program is run with "/autostart off", which removes its value only when it
names that installed file.
"""
import argparse
import hashlib
import os
import re
import sys
import uuid
from xml.sax.saxutils import quoteattr

PRODUCT = "Quand assistants"
MANUFACTURER = "Quandrel Assistants"
INSTALL_FOLDER = "Quand"
MENU_FOLDER = "Quand assistants"
# Fixed for good: it is what lets a newer package find and replace an installed one. Both
# architectures share it, since both install into the same per-user folder.
UPGRADE_CODE = "50B5A229-749B-4EA7-B9DE-C2FA48A73F11"
# Component codes are derived from it, the architecture and the file's place, so they stay the
# same from one version to the next.
COMPONENT_NAMESPACE = uuid.UUID("309b454d-388c-4c58-91ab-c288e8a6159b")
# The product code is derived from it, the architecture, the version and the shipped files: a package
# built again from one commit has the same code, a new version a new one.
PRODUCT_NAMESPACE = uuid.UUID("8d0f3c1e-5a47-4b1e-9c36-2f64e0b7a915")
# Where each component's HKCU key path lives.
OWN_KEY = r"Software\Quand assistants"
# The programs that write a Run value of their own ("Start with Windows", "/autostart on").
AUTOSTART_PROGRAMS = ("Rubrant.exe", "Corvel.exe", "Corveltray.exe")
# Before RemoveFiles (3500): the program files must still be there to run.
AUTOSTART_OFF_SEQUENCE = 3490

# The system's automation marshaller, for dual and dispatch interfaces.
AUTOMATION_PROXY = "{00020424-0000-0000-C000-000000000046}"


def read_files_list(path):
    """(kind, place, details) per line of files.txt; a place is a path below the release folder."""
    entries = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            parts = line.split(None, 2)
            kind, name, details = parts[0], parts[1] if len(parts) > 1 else "", parts[2] if len(parts) > 2 else ""
            if kind not in ("program", "tool", "component", "copy", "folder") or not name:
                sys.exit(f"{path}:{number}: expected 'program FILE NAME', 'tool FILE', 'component FILE PROGID IDL', "
                         f"'copy FILE' or 'folder FOLDER'")
            if kind == "program" and not re.fullmatch(r"[^|]*\S[^|]*\|\s*\S.*", details):
                sys.exit(f"{path}:{number}: a program needs the name and description of its Start-menu shortcut")
            if kind == "component" and len(details.split()) != 2:
                sys.exit(f"{path}:{number}: a component needs its ProgID and the path of its IDL file")
            entries.append((kind, name, details))
    return entries


def parse_idl(text):
    """The type library, coclasses and interfaces an IDL file declares, each with its attributes."""
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    library, coclasses, interfaces = None, [], []
    for attrs, kind, name in re.findall(r"\[([^\[\]]*)\]\s*(library|coclass|interface|dispinterface)\s+(\w+)", text):
        guid = re.search(r"\buuid\s*\(\s*([0-9A-Fa-f-]{36})\s*\)", attrs)
        if not guid:
            continue   # a reference such as "[default] interface IFoo;"
        helpstring = re.search(r'\bhelpstring\s*\(\s*"([^"]*)"', attrs)
        item = {"uuid": "{" + guid.group(1).upper() + "}", "name": name,
                "help": helpstring.group(1) if helpstring else name}
        if kind == "library":
            version = re.search(r"\bversion\s*\(\s*(\d+)(?:\.(\d+))?\s*\)", attrs)
            major, minor = (int(version.group(1)), int(version.group(2) or 0)) if version else (1, 0)
            item["version"] = f"{major:x}.{minor:x}"   # the registry spells type library versions in hex
            library = item
        elif kind == "coclass":
            coclasses.append(item)
        elif kind == "dispinterface" or re.search(r"\b(dual|oleautomation)\b", attrs):
            interfaces.append(item)
    return library, coclasses, interfaces


class Writer:
    def __init__(self, arch, version, stage, entries, root):
        self.arch, self.version, self.stage, self.entries, self.root = arch, version, stage, entries, root
        self.win64 = arch == "win64"
        self.lines = []
        self.component_ids = []

    def out(self, depth, text):
        self.lines.append("  " * depth + text)

    @staticmethod
    def ident(prefix, relpath):
        # Identifiers allow letters, digits, "_" and "."; the hash keeps two similar names apart.
        digest = hashlib.sha1(relpath.encode("utf-8")).hexdigest()[:8]
        return f"{prefix}_{re.sub(r'[^A-Za-z0-9_.]', '_', relpath)[:48]}_{digest}"

    def component_open(self, depth, place):
        """A component named by its place in the user's profile ("Programs/Quand/Rubrant.exe"; folders end in "/")."""
        cid = self.ident("c", place)
        guid = str(uuid.uuid5(COMPONENT_NAMESPACE, f"{self.arch}/{place}")).upper()
        self.component_ids.append(cid)
        win64 = ' Win64="yes"' if self.win64 else ""
        self.out(depth, f'<Component Id="{cid}" Guid="{{{guid}}}"{win64}>')
        # One value per installed file or folder, named after its place.
        name = quoteattr(place.replace("/", "\\"))
        self.out(depth + 1, f'<RegistryValue Root="HKCU" Key={quoteattr(OWN_KEY)} Name={name} '
                            f'Type="integer" Value="1" KeyPath="yes"/>')

    def folder_component(self, depth, place):
        # Makes the folder, empty or not, and removes it at uninstall when nothing but ours was in it.
        self.component_open(depth, place)
        self.out(depth + 1, "<CreateFolder/>")
        self.out(depth + 1, f'<RemoveFolder Id="{self.ident("rf", place)}" On="uninstall"/>')
        self.out(depth, "</Component>")

    def registry(self, depth, key, value, name=None):
        name_attr = f" Name={quoteattr(name)}" if name else ""
        full_key = quoteattr("Software\\Classes\\" + key)
        self.out(depth, f'<RegistryValue Root="HKCU" Key={full_key}{name_attr} '
                        f'Type="string" Value={quoteattr(value)}/>')

    def com_registration(self, depth, file_id, progid, idl):
        with open(os.path.join(self.root, idl), encoding="utf-8-sig") as f:
            library, coclasses, interfaces = parse_idl(f.read())
        if library is None or len(coclasses) != 1:
            sys.exit(f"{idl}: expected one library with one coclass, found "
                     f"{'a' if library else 'no'} library and {len(coclasses)} coclasses")
        cls, lib, ver = coclasses[0], library["uuid"], library["version"]
        clsid = f"CLSID\\{cls['uuid']}"
        self.registry(depth, clsid, cls["help"])
        self.registry(depth, clsid + "\\InprocServer32", f"[#{file_id}]")
        self.registry(depth, clsid + "\\InprocServer32", "Both", "ThreadingModel")
        self.registry(depth, clsid + "\\ProgID", progid)
        self.registry(depth, clsid + "\\TypeLib", lib)
        self.registry(depth, clsid + "\\Version", ver)
        self.registry(depth, progid, cls["help"])
        self.registry(depth, progid + "\\CLSID", cls["uuid"])
        typelib = f"TypeLib\\{lib}\\{ver}"
        self.registry(depth, typelib, library["help"])
        self.registry(depth, typelib + "\\0\\" + self.arch, f"[#{file_id}]")
        self.registry(depth, typelib + "\\FLAGS", "0")
        self.registry(depth, typelib + "\\HELPDIR", "[INSTALLDIR]")
        for interface in interfaces:
            key = f"Interface\\{interface['uuid']}"
            self.registry(depth, key, interface["name"])
            self.registry(depth, key + "\\ProxyStubClsid32", AUTOMATION_PROXY)
            self.registry(depth, key + "\\TypeLib", lib)
            self.registry(depth, key + "\\TypeLib", ver, "Version")

    @staticmethod
    def installed(relpath):
        return f"Programs/{INSTALL_FOLDER}/{relpath}".rstrip("/")

    def directory_id(self, relfolder):
        return "INSTALLDIR" if relfolder == "" else self.ident("d", relfolder)

    def folder(self, depth, relfolder):
        """The components of one staged folder and its subfolders, in name order."""
        roles = {name: (kind, details) for kind, name, details in self.entries}
        self.folder_component(depth, f"{self.installed(relfolder)}/")
        here = os.path.join(self.stage, relfolder)
        for name in sorted(os.listdir(here)):
            relpath = f"{relfolder}/{name}" if relfolder else name
            if os.path.isdir(os.path.join(here, name)):
                self.out(depth, f'<Directory Id="{self.directory_id(relpath)}" Name={quoteattr(name)}>')
                self.folder(depth + 1, relpath)
                self.out(depth, "</Directory>")
                continue
            file_id = self.ident("f", relpath)
            self.component_open(depth, self.installed(relpath))
            self.out(depth + 1, f'<File Id="{file_id}" Name={quoteattr(name)} '
                                f'Source={quoteattr(relpath)}/>')
            kind, details = roles.get(relpath, ("", ""))
            if kind == "program":
                shortcut, description = (part.strip() for part in details.split("|", 1))
                self.out(depth + 1, f'<Shortcut Id="{self.ident("s", relpath)}" Directory="MenuDir" '
                                    f'Name={quoteattr(shortcut)} Description={quoteattr(description)} '
                                    f'Target="[#{file_id}]" WorkingDirectory="{self.directory_id(relfolder)}"/>')
            elif kind == "component":
                progid, idl = details.split()
                self.com_registration(depth + 1, file_id, progid, idl)
            self.out(depth, "</Component>")

    def write(self):
        missing = [name for kind, name, _ in self.entries
                   if not (os.path.isdir if kind == "folder" else os.path.isfile)(os.path.join(self.stage, name))]
        if missing:
            sys.exit(f"not staged: {', '.join(missing)}")
        bits = "64-bit" if self.win64 else "32-bit"
        shipped = " ".join(sorted(f"{kind}:{name}" for kind, name, _ in self.entries))
        product = str(uuid.uuid5(PRODUCT_NAMESPACE, f"{self.arch}/{self.version}/{shipped}")).upper()
        programs = [name for kind, name, _ in self.entries if kind == "program"]
        self.out(0, '<?xml version="1.0" encoding="utf-8"?>')
        self.out(0, '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">')
        self.out(1, f'<Product Id="{{{product}}}" Name="{PRODUCT}" Language="1033" Version="{self.version}" '
                    f'Manufacturer="{MANUFACTURER}" UpgradeCode="{{{UPGRADE_CODE}}}">')
        # perUser: no elevation, nothing outside the user's profile and HKCU.
        self.out(2, f'<Package InstallerVersion="500" Compressed="yes" InstallScope="perUser" '
                    f'Description="{PRODUCT} {self.version} ({bits})" Manufacturer="{MANUFACTURER}"/>')
        self.out(2, '<Media Id="1" Cabinet="quand.cab" EmbedCab="yes"/>')
        self.out(2, f'<MajorUpgrade DowngradeErrorMessage="A newer version of {PRODUCT} is already installed."/>')
        self.out(2, '<Property Id="MSIINSTALLPERUSER" Value="1"/>')
        self.out(2, '<Property Id="ARPNOMODIFY" Value="1"/>')
        # Apps and Features shows the first program's icon and the folder the files went to.
        if programs:
            # An icon taken from a program file keeps the program's extension in its name.
            self.out(2, f'<Icon Id="product.exe" SourceFile={quoteattr(programs[0])}/>')
            self.out(2, '<Property Id="ARPPRODUCTICON" Value="product.exe"/>')
        self.out(2, '<CustomAction Id="SetInstallLocation" Property="ARPINSTALLLOCATION" Value="[INSTALLDIR]"/>')
        autostart = [name for name in programs if name in AUTOSTART_PROGRAMS]
        for name in autostart:
            self.out(2, f'<CustomAction Id="{self.ident("ao", name)}" FileKey="{self.ident("f", name)}" '
                        f'ExeCommand="/autostart off" Execute="deferred" Impersonate="yes" Return="ignore"/>')
        self.out(2, '<InstallExecuteSequence>')
        # Right after costing, when INSTALLDIR is known (wixl does not place After= actions there).
        self.out(3, '<Custom Action="SetInstallLocation" Sequence="1001"/>')
        for offset, name in enumerate(autostart):
            self.out(3, f'<Custom Action="{self.ident("ao", name)}" Sequence="{AUTOSTART_OFF_SEQUENCE + offset}">'
                        'REMOVE="ALL" AND NOT UPGRADINGPRODUCTCODE</Custom>')
        self.out(2, '</InstallExecuteSequence>')
        self.out(2, '<Directory Id="TARGETDIR" Name="SourceDir">')
        self.out(3, '<Directory Id="LocalAppDataFolder">')
        self.out(4, '<Directory Id="ProgramsDir" Name="Programs">')
        self.folder_component(5, "Programs/")
        self.out(5, f'<Directory Id="INSTALLDIR" Name="{INSTALL_FOLDER}">')
        self.folder(6, "")
        self.out(5, "</Directory>")
        self.out(4, "</Directory>")
        self.out(3, "</Directory>")
        self.out(3, '<Directory Id="ProgramMenuFolder">')
        self.out(4, f'<Directory Id="MenuDir" Name="{MENU_FOLDER}">')
        self.folder_component(5, f"Start Menu/Programs/{MENU_FOLDER}/")
        self.out(4, "</Directory>")
        self.out(3, "</Directory>")
        self.out(2, "</Directory>")
        self.out(2, f'<Feature Id="Main" Title="{PRODUCT}" Level="1">')
        for cid in self.component_ids:
            self.out(3, f'<ComponentRef Id="{cid}"/>')
        self.out(2, "</Feature>")
        self.out(1, "</Product>")
        self.out(0, "</Wix>")
        return "\n".join(self.lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--arch", choices=("win64", "win32"), required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--stage", required=True, help="the staged release folder")
    parser.add_argument("--files", required=True, help="the list of shipped files")
    parser.add_argument("--root", required=True, help="the repository, for the IDL paths of components")
    args = parser.parse_args()
    if not re.fullmatch(r"\d+\.\d+\.\d+", args.version):
        sys.exit(f"version {args.version!r} is not MAJOR.MINOR.PATCH")
    writer = Writer(args.arch, args.version, os.path.abspath(args.stage), read_files_list(args.files), args.root)
    sys.stdout.write(writer.write())


if __name__ == "__main__":
    main()
