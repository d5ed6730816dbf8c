#!/usr/bin/env python3
"""Writes a small sample catalogue for Tansy as a mirror fixture.

    scripts/samplecatalogue.py ROOT

ROOT is laid out as ROOT/<host>/<path>, as tests/harness/mirror.py serves it:
a build list with two builds, a metalist for each, two mod lists whose mods
depend on each other and protect a prefix, and real zip archives for the
server jars and the mods. Python standard library only.
"""

import os
import sys
import zipfile

CDN = "cdn.tansy.example"
BUCKET = "bucket.tansy.example"
WEB = "www.tansy.example"

BUILDS = [
    ("1.20.4", "CraftBukkit 1.20.4 (recommended)"),
    ("1.19.4", "CraftBukkit 1.19.4 (old)"),
]


def classfile(name):
    """Bytes that look enough like a class file for a sample."""
    return b"\xca\xfe\xba\xbe\x00\x00\x00\x41" + ("sample class %s\n" % name).encode() * 20


def write_zip(path, entries):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            if name.endswith("/"):
                info.external_attr = 0o40755 << 16
                z.writestr(info, b"", zipfile.ZIP_STORED)
            else:
                info.external_attr = 0o644 << 16
                z.writestr(info, data, zipfile.ZIP_DEFLATED)


def write(root, host, path, text):
    full = os.path.join(root, host, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        f.write(text)


def server_jar(version):
    entries = [("META-INF/", b""),
               ("META-INF/MANIFEST.MF",
                b"Manifest-Version: 1.0\r\nMain-Class: org.bukkit.craftbukkit.Main\r\n\r\n"),
               ("org/", b""), ("org/bukkit/", b""), ("org/bukkit/craftbukkit/", b"")]
    for cls in ("Main", "CraftServer", "CraftWorld"):
        entries.append(("org/bukkit/craftbukkit/%s.class" % cls, classfile(cls)))
    entries += [("org/bukkit/permissions/", b""),
                ("org/bukkit/permissions/DefaultPermissions.class", classfile("DefaultPermissions")),
                ("version.txt", ("CraftBukkit %s, sample build\n" % version).encode())]
    return entries


# identifier, archive, entries
MODS = {
    "worldedit": ("WorldEdit-Lite.zip", [
        ("com/", b""), ("com/sample/", b""), ("com/sample/worldedit/", b""),
        ("com/sample/worldedit/WorldEdit.class", classfile("WorldEdit")),
        ("com/sample/worldedit/Selection.class", classfile("Selection")),
        ("worldedit.yml", b"wand-item: 271\n")]),
    "worldguard": ("WorldGuard-Lite.zip", [
        ("com/sample/worldguard/", b""),
        ("com/sample/worldguard/WorldGuard.class", classfile("WorldGuard")),
        # An old copy of a class that WorldEdit protects: kept out of the jar.
        ("com/sample/worldedit/Selection.class", classfile("Selection, stale copy")),
        ("worldguard.yml", b"regions: []\n")]),
    "essentials": ("Essentials.zip", [
        ("com/sample/essentials/", b""),
        ("com/sample/essentials/Essentials.class", classfile("Essentials")),
        ("essentials.yml", b"motd: Welcome to the sample server\n")]),
    "essentialschat": ("EssentialsChat.zip", [
        ("com/sample/essentialschat/", b""),
        ("com/sample/essentialschat/Chat.class", classfile("Chat")),
        ("essentialschat.yml", b"format: '<{DISPLAYNAME}> {MESSAGE}'\n")]),
    "permissions": ("SimplePermissions.zip", [
        # Replaces the server's class of the same name in another letter case;
        # the jar keeps its own spelling.
        ("ORG/BUKKIT/PERMISSIONS/DefaultPermissions.class", classfile("DefaultPermissions, patched")),
        ("permissions.yml", b"groups: {default: [build]}\n")]),
}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = sys.argv[1]

    builds = ["bukkits:"]
    for version, name in BUILDS:
        jar = "jars/craftbukkit-%s.jar" % version
        write_zip(os.path.join(root, CDN, jar), server_jar(version))
        builds += ["  - version: '%s'" % version,
                   "    name: '%s'" % name,
                   "    url:",
                   "      - https://%s/%s" % (CDN, jar),
                   "      - http://%s/%s" % (WEB, jar)]
        # The first address of the second list is missing on purpose: the log
        # shows the failed try, and the second address serves it.
        write(root, CDN, "client/metalist-%s.yml" % version, "\n".join([
            "lists:",
            "  - name: Building tools",
            "    url: [https://%s/lists/building.yml]" % CDN,
            "  - name: Server basics",
            "    url: [https://%s/lists/basics-missing.yml, http://%s/lists/basics.yml]"
            % (BUCKET, WEB),
            ""]))
    write(root, CDN, "client/bukkitlist.yml", "\n".join(builds) + "\n")

    for mod, (archive, entries) in MODS.items():
        write_zip(os.path.join(root, CDN, "mods", archive), entries)

    def url(mod):
        return "https://%s/mods/%s" % (CDN, MODS[mod][0])

    write(root, CDN, "lists/building.yml", "\n".join([
        "author: Sample Builders",
        "mods:",
        "  - mod: worldedit",
        "    name: WorldEdit Lite",
        "    desc: Select regions of the world and change them in one go.",
        "    url: %s" % url("worldedit"),
        "    protect: [com/sample/worldedit]",
        "  - mod: worldguard",
        "    name: WorldGuard Lite",
        "    desc: Protect regions from griefers. Needs WorldEdit Lite.",
        "    url: [%s]" % url("worldguard"),
        "    depends: [worldedit]",
        "'1.20.4':",
        "  - mod: permissions",
        "    name: Simple Permissions",
        "    author: Perm Team",
        "    desc: Groups and permissions; patches the server's default permissions.",
        "    url: [%s]" % url("permissions"),
        "    filename: permissions.zip",
        ""]))
    write(root, WEB, "lists/basics.yml", "\n".join([
        "author: Sample Basics",
        "mods:",
        "  - mod: essentials",
        "    name: Essentials",
        "    desc: Everyday commands for players and operators.",
        "    url: [%s]" % url("essentials"),
        "    protect: [com/sample/essentials/]",
        "  - mod: essentialschat",
        "    name: Essentials Chat",
        "    desc: Chat formatting for Essentials.",
        "    url: [%s]" % url("essentialschat"),
        "    depends: [essentials]",
        ""]))


if __name__ == "__main__":
    main()
