#!/usr/bin/env python3
"""Writes the inputs of bench/run.sh into a folder:
  records.json  a records-list response (envelope, data = DataRecord objects) of about 20 MiB
  dump-seed.json  the sandbox's demo company grown to 100 collections x 100 records
usage: make_data.py SANDBOX_SEED OUT_DIR"""
import json
import sys
import uuid

MIB = 1 << 20


def record(i, collection):
    return {
        "id": str(uuid.UUID(int=0x5EC0 << 96 | i)),
        "collection_id": collection,
        "name": f"customer-{i}",
        "title": f"Caf\u00e9 customer {i}",
        "description": "Wants a seasonal single origin for filter; call after 6pm <weekdays> & Sat.",
        "status": "active",
        "data": {
            "company": f"Customer {i} Pte Ltd",
            "contact_email": f"orders{i}@example.com",
            "monthly_kg": i % 500 + 0.25,
            "stage": ["new", "contacted", "trial", "customer"][i % 4],
            "tags": ["wholesale", "filter", "espresso"],
            "notes": None if i % 3 else "Prefers washed Ethiopians",
        },
        "date_created": "2024-03-01T10:00:00Z",
        "date_updated": "2024-05-02T08:30:00Z",
    }


def records_response(target):
    collection = str(uuid.UUID(int=0xC011 << 96))
    parts, size, i = [], 0, 0
    while size < target:
        text = json.dumps(record(i, collection), separators=(",", ":"), ensure_ascii=False)
        parts.append(text)
        size += len(text.encode()) + 1
        i += 1
    return '{"success":true,"data":[' + ",".join(parts) + '],"meta":{"pagesize":%d}}' % i


def dump_seed(seed, collections, per_collection):
    state = json.load(open(seed, encoding="utf-8"))
    n = 0
    while len(state["collections"]) < collections:
        c = len(state["collections"])
        state["collections"].append({
            "id": str(uuid.UUID(int=0xC011 << 96 | c)),
            "name": f"Collection {c}",
            "description": "Generated for the dump benchmark.",
            "schema": {"type": "object"},
            "sortable_fields": ["company"],
            "status": "active",
            "date_created": "{{today-50}}T02:00:00Z",
            "date_updated": "{{today-4}}T02:00:00Z",
        })
    for col in state["collections"]:
        have = sum(1 for r in state["records"] if r["collection_id"] == col["id"])
        for _ in range(per_collection - have):
            state["records"].append(record(n, col["id"]))
            n += 1
    return json.dumps(state, ensure_ascii=False)


def main():
    seed, out = sys.argv[1], sys.argv[2]
    with open(f"{out}/records.json", "w", encoding="utf-8") as f:
        f.write(records_response(20 * MIB))
    with open(f"{out}/dump-seed.json", "w", encoding="utf-8") as f:
        f.write(dump_seed(seed, 100, 100))


if __name__ == "__main__":
    main()
