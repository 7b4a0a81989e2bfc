#!/usr/bin/env python3
"""Writes tools/rerez/data/character.gltf, the rig of the springbone worked example, and
tools/rerez/data/character.vrm, the same rig as an avatar with its own spring bones.

A skeleton without a mesh, in metres, y up, facing +z: hips, spine, chest, neck and head, with a
ponytail of five joints from the back of the head and two strands of four by the cheeks. Its one
animation, "look", lasts two seconds and loops: the head turns 40 degrees to its left and back
while the hips bob 3 cm. The keys go into a buffer inside the file, so the file stands alone.

The .vrm is a binary glTF (a JSON chunk and a BIN chunk holding the keys) whose VRMC_springBone
extension carries the chains and colliders of tools/rerez/data/character.json, with the same
settings, so `rerez springbone character.vrm` swings as that scene does without its wind and
animation.
Usage: scripts/make-character.py [output.gltf [output.vrm]]
"""
import base64
import json
import math
import struct
import sys
from pathlib import Path

data = Path(__file__).resolve().parent.parent / "tools/rerez/data"
out = Path(sys.argv[1]) if len(sys.argv) > 1 else data / "character.gltf"
out_vrm = Path(sys.argv[2]) if len(sys.argv) > 2 else data / "character.vrm"

nodes = []  # name, parent index, translation


def node(name, parent, translation):
    nodes.append({"name": name, "parent": parent, "translation": translation})
    return len(nodes) - 1


hips = node("hips", None, [0, 0.95, 0])
spine = node("spine", hips, [0, 0.12, 0])
chest = node("chest", spine, [0, 0.15, 0])
neck = node("neck", chest, [0, 0.2, 0])
head = node("head", neck, [0, 0.1, 0])
parent = node("ponytail_0", head, [0, 0.08, -0.1])
for k in range(1, 6):
    parent = node(f"ponytail_{k}", parent, [0, -0.06, -0.01])
for side, x in (("left", 0.1), ("right", -0.1)):
    parent = node(f"{side}_0", head, [x, 0.04, 0.03])
    for k in range(1, 5):
        parent = node(f"{side}_{k}", parent, [0, -0.045, 0])

# keys every 0.1 s over two seconds, the last equal to the first
times = [k / 10 for k in range(21)]
turn = [40 * math.sin(math.pi * t) ** 2 for t in times]  # degrees about y, to the head's left
head_rotations = [[0, math.sin(math.radians(a) / 2), 0, math.cos(math.radians(a) / 2)] for a in turn]
hips_positions = [[0, 0.95 + 0.015 * (1 - math.cos(2 * math.pi * t)), 0] for t in times]


def floats(values):
    return b"".join(struct.pack("<f", v) for v in values)


blobs = [floats(times), floats(sum(head_rotations, [])), floats(sum(hips_positions, []))]
views, offset = [], 0
for blob in blobs:
    views.append({"buffer": 0, "byteOffset": offset, "byteLength": len(blob)})
    offset += len(blob)
accessors = [
    {"bufferView": 0, "componentType": 5126, "count": len(times), "type": "SCALAR", "min": [0], "max": [2]},
    {"bufferView": 1, "componentType": 5126, "count": len(times), "type": "VEC4"},
    {"bufferView": 2, "componentType": 5126, "count": len(times), "type": "VEC3"},
]
gltf = {
    "asset": {"version": "2.0", "generator": "rerez scripts/make-character.py"},
    "scene": 0,
    "scenes": [{"nodes": [hips]}],
    "nodes": [],
    "animations": [{
        "name": "look",
        "samplers": [{"input": 0, "output": 1, "interpolation": "LINEAR"}, {"input": 0, "output": 2, "interpolation": "LINEAR"}],
        "channels": [{"sampler": 0, "target": {"node": head, "path": "rotation"}},
                     {"sampler": 1, "target": {"node": hips, "path": "translation"}}],
    }],
    "accessors": accessors,
    "bufferViews": views,
    "buffers": [{"byteLength": offset, "uri": "data:application/octet-stream;base64," + base64.b64encode(b"".join(blobs)).decode()}],
}
for i, n in enumerate(nodes):
    entry = {"name": n["name"], "translation": n["translation"]}
    children = [j for j, c in enumerate(nodes) if c["parent"] == i]
    if children:
        entry["children"] = children
    gltf["nodes"].append(entry)
out.write_text(json.dumps(gltf, indent=1) + "\n")
print(f"wrote {out}")

# The avatar: the keys in the BIN chunk, and the spring bones of character.json (joints root to
# tip, the tip's settings unused; colliders on nodes, in groups the springs list).
index = {n["name"]: i for i, n in enumerate(nodes)}
colliders = [
    {"node": head, "shape": {"sphere": {"offset": [0, 0.03, 0], "radius": 0.095}}},
    {"node": neck, "shape": {"capsule": {"offset": [0, 0, 0], "radius": 0.05, "tail": [0, 0.1, 0]}}},
    {"node": chest, "shape": {"capsule": {"offset": [-0.1, 0.1, -0.02], "radius": 0.08, "tail": [0.1, 0.1, -0.02]}}},
]


def spring(name, joints, groups, stiffness, gravity, drag, radius):
    entries = [{"node": index[j], "hitRadius": radius, "stiffness": stiffness[k] if k < len(stiffness) else stiffness[-1],
                "gravityPower": gravity, "gravityDir": [0, -1, 0], "dragForce": drag} for k, j in enumerate(joints[:-1])]
    return {"name": name, "joints": entries + [{"node": index[joints[-1]]}], "colliderGroups": groups}


springs = [spring("ponytail", [f"ponytail_{k}" for k in range(6)], [0, 1], [3, 1.5, 0.8], 0.5, 0.3, 0.02)]
for side in ("left", "right"):
    springs.append(spring(side, [f"{side}_{k}" for k in range(5)], [0], [1.2], 0.3, 0.4, 0.012))
avatar = dict(gltf)
avatar["buffers"] = [{"byteLength": offset}]
avatar["extensionsUsed"] = ["VRMC_springBone"]
avatar["extensions"] = {"VRMC_springBone": {
    "specVersion": "1.0",
    "colliders": colliders,
    "colliderGroups": [{"name": "head", "colliders": [0]}, {"name": "body", "colliders": [1, 2]}],
    "springs": springs,
}}
text = json.dumps(avatar, separators=(",", ":")).encode()
text += b" " * (-len(text) % 4)
binary = b"".join(blobs)
binary += b"\0" * (-len(binary) % 4)
chunks = struct.pack("<I4s", len(text), b"JSON") + text + struct.pack("<I4s", len(binary), b"BIN\0") + binary
out_vrm.write_bytes(struct.pack("<4sII", b"glTF", 2, 12 + len(chunks)) + chunks)
print(f"wrote {out_vrm}")
