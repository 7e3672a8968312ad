#!/usr/bin/env python3
"""Reads a document of rororido --export as a web page's tools would: strict
UTF-8, strict JSON (no duplicate keys), valid against the schema. Prints
"valid" and then one line of each caller's fields, tab-separated in the
order given, a missing field as "(none)"; or "invalid: why" with exit 1.

Usage: export_probe.py SCHEMA DOCUMENT FIELD...
"""
import json
import sys

from jsonschema import Draft202012Validator


def no_duplicates(pairs):
    keys = [k for k, _ in pairs]
    if len(keys) != len(set(keys)):
        raise ValueError("a key given twice: %r" % keys)
    return dict(pairs)


def main():
    schema_path, document_path, *fields = sys.argv[1:]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    Draft202012Validator.check_schema(schema)
    with open(document_path, "rb") as f:
        raw = f.read()
    try:
        document = json.loads(raw.decode("utf-8"), object_pairs_hook=no_duplicates)
    except (UnicodeDecodeError, ValueError) as e:
        print("invalid: %s" % e)
        return 1
    errors = sorted(Draft202012Validator(schema).iter_errors(document), key=lambda e: list(e.path))
    if errors:
        print("invalid: %s at %s" % (errors[0].message, list(errors[0].path)))
        return 1
    print("valid")
    for caller in document["callers"]:
        values = []
        for field in fields:
            value = caller.get(field, "(none)")
            values.append(json.dumps(value, ensure_ascii=False) if not isinstance(value, str) else value)
        print("\t".join(values))
    return 0


if __name__ == "__main__":
    sys.exit(main())
