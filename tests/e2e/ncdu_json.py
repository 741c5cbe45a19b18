"""An ncdu export read back: the document, and its entries with their paths."""
import json


def document(path):
    with open(path, "rb") as f:
        return json.loads(f.read().decode("utf-8"))


def entries(doc):
    """[(path, item)] of an export's document in the order written; the
    root's path is "" (the folder as named is left out)."""
    out = []

    def walk(node, prefix):
        head = node[0] if isinstance(node, list) else node
        item = dict(head)
        name = item.pop("name")
        here = prefix + "/" + name if prefix is not None else ""
        out.append((here, item))
        if isinstance(node, list):
            for child in node[1:]:
                walk(child, here)

    walk(doc[3], None)
    return out
