#!/usr/bin/env python3
"""Damaged replies with known intended values, for comparing repair modes.

Takes the valid documents of small.jsonl and the records of large_valid.json,
writes each again the way a language model damages JSON (one to three damage
kinds per reply, chosen at random with a fixed seed) and records the value
the reply was meant to hold.

    damaged_replies.py DATA_DIR OUT_PREFIX [COUNT]

writes OUT_PREFIX.jsonl (one JSON string literal per line: the reply),
OUT_PREFIX.truth.jsonl (the intended value, compact JSON, one per line) and
OUT_PREFIX.kinds.tsv (the damage kinds of each reply). Truncated replies have
no intended value: their truth line is the word null-truth.
"""
import json
import random
import re
import sys

KINDS = [
    "raw_line_breaks", "inner_quotes", "invalid_escapes", "placeholders", "line_comments",
    "trailing_comma_comment", "block_comments", "missing_end_quote", "missing_key_start_quote",
    "unquoted_keys", "unquoted_values", "typographic_quotes", "invisible_chars", "objects_run_together",
    "array_left_open", "wrong_closer", "python_literals", "single_quotes", "trailing_commas",
    "missing_commas", "escaped_document", "concatenation", "leading_dot", "fence_and_prose",
]

BARE_VALUE = re.compile(r"^[A-Za-z0-9][A-Za-z0-9.:/?=&_+%-]*$")


class Writer:
    def __init__(self, rng, kinds, compact):
        self.rng = rng
        self.k = set(kinds)
        self.compact = compact

    def site(self, kind, p=0.5):
        return kind in self.k and self.rng.random() < p

    def nl(self, depth):
        return "" if self.compact else "\n" + "  " * depth

    def string(self, s, is_key=False, next_is_member=False, piece=False):
        quote_open, quote_close = '"', '"'
        if self.site("single_quotes", 0.7):
            quote_open = quote_close = "'"
        if is_key and self.site("typographic_quotes", 0.7):
            quote_open, quote_close = "\u201c", "\u201d"
        out = []
        for ch in s:
            if ch == "\\":
                out.append("\\\\")
            elif ch == '"':
                out.append('"' if "inner_quotes" in self.k else '\\"')
            elif ch == "'" and quote_open == "'":
                out.append("\\'")
            elif ch == "'" and "invalid_escapes" in self.k:
                out.append("\\'")
            elif ch == "\n":
                out.append("\n" if "raw_line_breaks" in self.k else "\\n")
            elif ch == "\t":
                out.append("\\t")
            elif ord(ch) < 0x20:
                out.append("\\u%04x" % ord(ch))
            else:
                out.append(ch)
        body = "".join(out)
        if is_key:
            if self.site("unquoted_keys", 0.8) and re.match(r"^[A-Za-z_][A-Za-z0-9_]*$", s):
                return s
            if self.site("missing_key_start_quote", 0.3) and re.match(r"^[A-Za-z_][A-Za-z0-9_]*$", s):
                return s + quote_close
            return quote_open + body + quote_close
        if not piece and self.site("unquoted_values", 0.8) and BARE_VALUE.match(s) and not re.match(
                r"^(true|false|null|none|undefined|nan|inf|infinity)$|^[0-9.+-]+([eE][0-9+-]*)?$", s, re.I):
            return s
        if next_is_member and self.site("missing_end_quote", 0.3) and '"' not in s and "\n" not in s:
            return quote_open + body
        if len(s) > 12 and " " in s and self.site("concatenation", 0.3):
            cut = s.index(" ")
            return self.string(s[:cut], piece=True) + " + " + self.string(s[cut:], piece=True)
        return quote_open + body + quote_close

    def number(self, v):
        text = json.dumps(v)
        if self.site("leading_dot", 0.8) and re.match(r"^-?0\.[0-9]+$", text):
            text = text.replace("0.", ".", 1)
        return text

    def literal(self, v):
        if "python_literals" in self.k:
            return {True: "True", False: "False", None: "None"}[v]
        return json.dumps(v)

    def gap(self):
        return "\u200b" if self.site("invisible_chars", 0.3) else ""

    def value(self, v, depth, next_is_member=False):
        if isinstance(v, dict):
            return self.obj(v, depth)
        if isinstance(v, list):
            return self.arr(v, depth)
        if isinstance(v, str):
            return self.string(v, next_is_member=next_is_member)
        if isinstance(v, bool) or v is None:
            return self.literal(v)
        return self.number(v)

    def sep(self, depth, last_was_member=False):
        if self.site("missing_commas", 0.3) and not self.compact:
            return ""
        s = ","
        if self.site("line_comments", 0.2) and not self.compact:
            s += " // note"
        return s + self.gap()

    def obj(self, v, depth, close="}"):
        if not v:
            return "{}"
        items = list(v.items())
        parts = []
        for i, (k, x) in enumerate(items):
            last = i == len(items) - 1
            member = self.string(k, is_key=True) + ": " + self.gap()
            if self.site("block_comments", 0.15):
                member += "/* c */ "
            member += self.value(x, depth + 1, next_is_member=not last)
            if not last:
                member += self.sep(depth + 1)
                # a value cut by a missing end quote runs into the next member
                if self.compact or member.endswith(","):
                    pass
            parts.append(member)
        body = "".join(
            self.nl(depth + 1) + p + ("" if self.compact or i == len(parts) - 1 else "")
            + (" " if self.compact and i < len(parts) - 1 else "")
            for i, p in enumerate(parts))
        tail = ""
        if self.site("trailing_commas", 0.5):
            tail = ","
        if self.site("trailing_comma_comment", 0.5) and not self.compact:
            tail = "," + self.nl(depth + 1) + "// the last one"
        return "{" + body + tail + self.nl(depth) + close

    def arr(self, v, depth):
        if not v:
            return "[]"
        parts = []
        for i, x in enumerate(v):
            text = self.value(x, depth + 1)
            nxt = v[i + 1] if i + 1 < len(v) else None
            if (isinstance(x, dict) and x and isinstance(nxt, dict) and nxt
                    and self.site("objects_run_together", 0.5) and text.endswith("}")):
                parts.append((text[:-1].rstrip(), False))
                continue
            parts.append((text, True))
        body = ""
        for i, (p, with_sep) in enumerate(parts):
            body += self.nl(depth + 1) + p
            if i < len(parts) - 1 and with_sep:
                body += self.sep(depth + 1) + (" " if self.compact else "")
        if len(v) >= 2 and self.site("placeholders", 0.6):
            body += "," + (" " if self.compact else self.nl(depth + 1)) + self.rng.choice(["...", "\u2026"])
        elif self.site("trailing_commas", 0.5):
            body += ","
        return "[" + body + self.nl(depth) + "]"


def damage(v, rng, kinds):
    compact = rng.random() < 0.3
    w = Writer(rng, kinds, compact)
    text = w.value(v, 0)
    if "array_left_open" in kinds:
        # an inner array left open before its object's closing brace
        m = list(re.finditer(r"\]\s*\}", text))
        if m:
            at = rng.choice(m)
            text = text[:at.start()] + text[at.start() + 1:]
    if "wrong_closer" in kinds and text.endswith("}"):
        text = text[:-1] + "]"
    if "escaped_document" in kinds:
        text = json.dumps(text, ensure_ascii=False)[1:-1]
    if "fence_and_prose" in kinds:
        text = rng.choice(["Sure! Here is the JSON:\n", "Here it is.\n\n", ""]) + "```" + \
            rng.choice(["json", "JSON", ""]) + "\n" + text + "\n```" + rng.choice(["", "\nLet me know if you need more."])
    return text


def load_documents(data_dir):
    docs = []
    with open(data_dir + "/small.jsonl", encoding="utf-8") as f:
        for line in f:
            text = json.loads(line)
            try:
                docs.append(json.loads(text))
            except ValueError:
                pass
    with open(data_dir + "/large_valid.json", encoding="utf-8") as f:
        docs.extend(json.load(f))
    return docs


def main():
    data_dir, prefix = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 3000
    rng = random.Random(13)
    docs = load_documents(data_dir)
    with open(prefix + ".jsonl", "w", encoding="utf-8") as replies, \
            open(prefix + ".truth.jsonl", "w", encoding="utf-8") as truths, \
            open(prefix + ".kinds.tsv", "w", encoding="utf-8") as kinds_out:
        for i in range(count):
            v = rng.choice(docs)
            if not isinstance(v, (dict, list)):
                continue
            if rng.random() < 0.1:
                text = json.dumps(v, indent=2, ensure_ascii=False)
                cut = rng.randrange(1, max(2, len(text)))
                replies.write(json.dumps(text[:cut], ensure_ascii=False) + "\n")
                truths.write("null-truth\n")
                kinds_out.write("%d\ttruncation\n" % i)
                continue
            kinds = rng.sample(KINDS, rng.choice([1, 1, 2, 3]))
            text = damage(v, rng, kinds)
            replies.write(json.dumps(text, ensure_ascii=False) + "\n")
            truths.write(json.dumps(v, ensure_ascii=False, separators=(",", ":")) + "\n")
            kinds_out.write("%d\t%s\n" % (i, ",".join(kinds)))


if __name__ == "__main__":
    main()
