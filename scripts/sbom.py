#!/usr/bin/env python3
"""Writes the software bill of materials of a release, in SPDX 2.3 JSON.

    scripts/sbom.py VERSION EPOCH DIST COMPONENTS OUT

Every file in DIST that has a list COMPONENTS/FILE.tsv is an artifact of the
release: a package of the document with its SHA-256, containing one package
per component it bundles. A list has one line per component, tab-separated:
name, version, licence (an SPDX expression), the Debian source package it was
built from and that package's version ("-" for parlora itself). EPOCH (the
commit's time) is the document's creation time, so that the same release
gives the same bytes.
"""
import hashlib
import json
import os
import re
import sys
import time
import urllib.parse


def spdx_id(text):
    return re.sub(r"[^A-Za-z0-9.-]+", "-", text).strip("-")


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def main():
    version, epoch, dist, components, out = sys.argv[1:6]
    created = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(int(epoch)))
    packages, relationships, sums = [], [], []
    artifacts = sorted(f for f in os.listdir(dist) if os.path.isfile(os.path.join(components, f + ".tsv")))
    if not artifacts:
        sys.exit(f"sbom.py: no artifact of {dist} has a list in {components}")
    for artifact in artifacts:
        checksum = sha256(os.path.join(dist, artifact))
        sums.append(checksum)
        artifact_id = "SPDXRef-" + spdx_id(artifact)
        packages.append({
            "SPDXID": artifact_id,
            "name": artifact,
            "versionInfo": version,
            "packageFileName": artifact,
            "supplier": "Organization: the parlora authors",
            "downloadLocation": "NOASSERTION",
            "filesAnalyzed": False,
            "checksums": [{"algorithm": "SHA256", "checksumValue": checksum}],
            "licenseConcluded": "NOASSERTION",
            "licenseDeclared": "NOASSERTION",
            "copyrightText": "NOASSERTION",
            "primaryPackagePurpose": "INSTALL" if artifact.endswith(".deb") else "ARCHIVE",
        })
        relationships.append({"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES",
                              "relatedSpdxElement": artifact_id})
        with open(os.path.join(components, artifact + ".tsv"), encoding="utf-8") as f:
            rows = [line.rstrip("\n").split("\t") for line in f if line.strip()]
        for name, component_version, licence, source, source_version in rows:
            component_id = f"{artifact_id}-{spdx_id(name)}"
            package = {
                "SPDXID": component_id,
                "name": name,
                "versionInfo": component_version,
                "downloadLocation": "NOASSERTION",
                "filesAnalyzed": False,
                "licenseConcluded": licence,
                "licenseDeclared": licence,
                "copyrightText": "NOASSERTION",
                "primaryPackagePurpose": "APPLICATION" if source == "-" else "LIBRARY",
            }
            if source == "-":
                package["supplier"] = "Organization: the parlora authors"
                package["sourceInfo"] = "built from this release's source tree"
            else:
                package["supplier"] = "Organization: Debian"
                package["sourceInfo"] = f"built from the Debian source package {source} {source_version}"
                package["externalRefs"] = [{
                    "referenceCategory": "PACKAGE-MANAGER",
                    "referenceType": "purl",
                    "referenceLocator": f"pkg:deb/debian/{source}@{urllib.parse.quote(source_version, safe='.~-')}"
                                        "?arch=source",
                }]
            packages.append(package)
            relationships.append({"spdxElementId": artifact_id, "relationshipType": "CONTAINS",
                                  "relatedSpdxElement": component_id})
    namespace = hashlib.sha256("\n".join(sums).encode()).hexdigest()[:16]
    document = {
        "spdxVersion": "SPDX-2.3",
        "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT",
        "name": f"parlora-{version}",
        "documentNamespace": f"https://app.parlora.com/spdx/parlora-{version}-{namespace}",
        "creationInfo": {"created": created, "creators": ["Organization: the parlora authors",
                                                          "Tool: parlora-scripts-sbom.py"]},
        "packages": packages,
        "relationships": relationships,
    }
    with open(out, "w", encoding="utf-8") as f:
        json.dump(document, f, indent=2)
        f.write("\n")


if __name__ == "__main__":
    main()
