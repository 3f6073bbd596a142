#!/usr/bin/env python3
"""Checks JSON documents against a JSON Schema (draft 2020-12) with python3-jsonschema.
   validate_json.py SCHEMA DOCUMENT...
The schema itself is checked first; each document that does not match is named with the reasons.
Exit status 0 when all match."""
import json
import sys

import jsonschema


def main(arguments):
    with open(arguments[0], encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    failed = 0
    for path in arguments[1:]:
        with open(path, encoding="utf-8") as f:
            document = json.load(f)
        errors = sorted(validator.iter_errors(document), key=lambda e: list(e.absolute_path))
        if errors:
            failed += 1
            print(f"{path}: does not match the schema", file=sys.stderr)
            for error in errors:
                # The branch of each oneOf that was meant says most.
                for reason in [error] + list(error.context or []):
                    where = "/".join(str(p) for p in reason.absolute_path)
                    print(f"  at /{where}: {reason.message}", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
