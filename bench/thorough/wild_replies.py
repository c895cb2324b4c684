#!/usr/bin/env python3
"""A table of damaged replies of the shapes seen in the wild, each with the
value it was meant to hold, grouped by the rule that should recover it.

    wild_replies.py OUT_PREFIX

writes OUT_PREFIX.jsonl, OUT_PREFIX.truth.jsonl and OUT_PREFIX.kinds.tsv in
the form damaged_replies.py writes them, so that score.py scores them per
rule. The replies were written by hand after the shapes models produce (code
and markup in string values, quotes in review text, Python and Markdown
habits); the "guard" rows are replies a rule must leave as they were.
"""
import json
import sys

Q = "\u201c"  # typographic opening double quote
E = "\u201d"  # typographic closing double quote

CASES = [
    # Code, markup and prose with braces, line breaks and quotes in a value.
    ("code_in_strings", '{"css": ".btn {\n  color: red;\n}\n.card { margin: 0; }", "lang": "css"}',
     {"css": ".btn {\n  color: red;\n}\n.card { margin: 0; }", "lang": "css"}),
    ("code_in_strings", '{"answer": "Use this:\n```json\n{"name": "Ann", "age": 41}\n```\nDone.", "ok": true}',
     {"answer": "Use this:\n```json\n{\"name\": \"Ann\", \"age\": 41}\n```\nDone.", "ok": True}),
    ("code_in_strings", '{"example": "{"a": 1, "b": [2, 3]}", "valid": true}',
     {"example": "{\"a\": 1, \"b\": [2, 3]}", "valid": True}),
    ("code_in_strings", '{"code": "function f() {\n  return "x";\n}\n", "language": "js"}',
     {"code": "function f() {\n  return \"x\";\n}\n", "language": "js"}),
    ("code_in_strings", '{"action": "Final Answer", "action_input": "```python\nprint("hello")\n```"}',
     {"action": "Final Answer", "action_input": "```python\nprint(\"hello\")\n```"}),
    ("code_in_strings", '[{"snippet": "const a = ["x", "y"];", "line": 3}]',
     [{"snippet": "const a = [\"x\", \"y\"];", "line": 3}]),
    ("code_in_strings", '{"query": "db.users.find({"age": {"$gt": 30}})", "db": "mongo"}',
     {"query": "db.users.find({\"age\": {\"$gt\": 30}})", "db": "mongo"}),
    ("code_in_strings", '{"html": "<div class="card">\n  <p>Hi</p>\n</div>", "n": 1}',
     {"html": "<div class=\"card\">\n  <p>Hi</p>\n</div>", "n": 1}),
    ("code_in_strings", '{"template": "Hello {name}, "welcome"!", "id": 7}',
     {"template": "Hello {name}, \"welcome\"!", "id": 7}),
    ("code_in_strings", '{"fix": "if (x) {\n  y();\n}", "why": "guard"}',
     {"fix": "if (x) {\n  y();\n}", "why": "guard"}),
    # guards: a string that lost its closing quote still ends where the structure goes on
    ("code_in_strings", '{"a": "f(x) {", "b": {"c": 1}}', {"a": "f(x) {", "b": {"c": 1}}),
    ("code_in_strings", '[{"a": "x\n}, {"a": "y"}]', [{"a": "x"}, {"a": "y"}]),
    ("code_in_strings", '{"a": "x\n}', {"a": "x"}),
    # Inner quotes followed by a closer and more text of the same value.
    ("quote_then_closer", '{"text": "see "docs"} for more", "n": 1}', {"text": "see \"docs\"} for more", "n": 1}),
    ("quote_then_closer", '{"review": "Great [the "pro" model] really", "stars": 5}',
     {"review": "Great [the \"pro\" model] really", "stars": 5}),
    ("quote_then_closer", '{"q": "what does "x"] mean here?"}', {"q": "what does \"x\"] mean here?"}),
    ("quote_then_closer", '{"review": "He said "great" product", "rating": 4}',
     {"review": "He said \"great\" product", "rating": 4}),
    ("quote_then_closer", '{"msg": "use {"k": "v"} as input", "n": 2}', {"msg": "use {\"k\": \"v\"} as input", "n": 2}),
    # guards
    ("quote_then_closer", '{"a": "x"}\nHope this helps!', {"a": "x"}),
    ("quote_then_closer", '[{"a": "x"}, {"b": "y"}]', [{"a": "x"}, {"b": "y"}]),
    ("quote_then_closer", '{"a": ["x"], "b": "y"}', {"a": ["x"], "b": "y"}),
    ("quote_then_closer", '{"a": "x"}] and "more"', {"a": "x"}),
    ("quote_then_closer", '{"note": "see [1] and [2"], "n": 1}', {"note": "see [1] and [2", "n": 1}),
    # A string cut off before the reply's closers.
    ("missing_quote_before_closers", "{\"items\": [{\"reason\": 'ok}]}", {"items": [{"reason": "ok"}]}),
    ("missing_quote_before_closers", '{"answer": "yes}', {"answer": "yes"}),
    ("missing_quote_before_closers", '{"a": 1, "b": ["x", "y]}', {"a": 1, "b": ["x", "y"]}),
    ("missing_quote_before_closers", '[{"name": "Ann"}, {"name": "Bob}]', [{"name": "Ann"}, {"name": "Bob"}]),
    ("missing_quote_before_closers", '{"reason": "done} \n', {"reason": "done"}),
    # guards: closers of the other kind are text
    ("missing_quote_before_closers", '{"a": "x]', {"a": "x]"}),
    # Typographic closing quote.
    ("typographic_closer", '{"city": "Oslo' + E + ', "n": 1}', {"city": "Oslo", "n": 1}),
    ("typographic_closer", '{"name": "Ann' + E + '}', {"name": "Ann"}),
    ("typographic_closer", '["a' + E + ', "b"]', ["a", "b"]),
    ("typographic_closer", '{"title' + E + ': "x"}', {"title": "x"}),
    # guards: typographic quotes inside text stay
    ("typographic_closer", '{"q": "say ' + Q + 'hi' + E + '"}', {"q": "say " + Q + "hi" + E}),
    ("typographic_closer", '{"q": "say ' + Q + 'hi' + E + ' now", "n": 1}', {"q": "say " + Q + "hi" + E + " now", "n": 1}),
    ("typographic_closer", '{"q": "a ' + E + 'b' + E + ' c", "n": 1}', {"q": "a " + E + "b" + E + " c", "n": 1}),
    # Wrong opening bracket.
    ("wrong_opening_bracket", '[ "label": "cat", "box": [4, 8] }', {"label": "cat", "box": [4, 8]}),
    ("wrong_opening_bracket", '{"objects": [["label": "cat", "score": 0.9], ["label": "dog", "score": 0.8]]}',
     {"objects": [{"label": "cat", "score": 0.9}, {"label": "dog", "score": 0.8}]}),
    ("wrong_opening_bracket", '[\n  "name": "x",\n  "tags": ["a"]\n]', {"name": "x", "tags": ["a"]}),
    ("wrong_opening_bracket", '[{"a": 1}, ["a": 2}]', [{"a": 1}, {"a": 2}]),
    # guards
    ("wrong_opening_bracket", '["a", "b": 1]', ["a", "b", 1]),
    ("wrong_opening_bracket", '[["x", "y"], ["z"]', [["x", "y"], ["z"]]),
    # Missing colon.
    ("missing_colon", '{"a" 1, "b": 2}', {"a": 1, "b": 2}),
    ("missing_colon", '{"name" "Ann", "age" 41}', {"name": "Ann", "age": 41}),
    ("missing_colon", '{"ok" true, "list" [1, 2], "obj" {"x": null}}', {"ok": True, "list": [1, 2], "obj": {"x": None}}),
    ("missing_colon", '{"delta" -3.5}', {"delta": -3.5}),
    # guards: quotes in keys
    ("missing_colon", '{"the "best" one": 1}', {"the \"best\" one": 1}),
    # Python triple quotes.
    ("triple_quotes", '{"doc": """Line one\nLine "two" here""", "n": 1}', {"doc": "Line one\nLine \"two\" here", "n": 1}),
    ("triple_quotes", "{'code': '''def f():\n    return 'x'\n''', 'ok': True}", {"code": "def f():\n    return 'x'\n", "ok": True}),
    ("triple_quotes", '["""a""", """b"""]', ["a", "b"]),
    # guards: empty strings
    ("triple_quotes", '{"a": "", "b": 1,}', {"a": "", "b": 1}),
    ("triple_quotes", '["", "x",]', ["", "x"]),
    # A literal backslash-n between tokens.
    ("escaped_breaks_between_tokens", '{\\n  "a": 1,\\n  "b": [2, 3]\\n}', {"a": 1, "b": [2, 3]}),
    ("escaped_breaks_between_tokens", '{"a": "x",\\n"b": "y\\nz"}\\n', {"a": "x", "b": "y\nz"}),
    ("escaped_breaks_between_tokens", '[1,\\t2,\\r\\n3]', [1, 2, 3]),
    # Backslashes JSON does not define.
    ("undefined_escapes", '{"formula": "\\(x^2\\) and \\alpha", "n": 1,}', {"formula": "\\(x^2\\) and \\alpha", "n": 1}),
    ("undefined_escapes", '{"path": "C:\\Users\\ann\\Documents", "ok": true,}', {"path": "C:\\Users\\ann\\Documents", "ok": True}),
    ("undefined_escapes", '{"tex": "\\frac{1}{2} + \\beta", "ok": 1,}', {"tex": "\\frac{1}{2} + \\beta", "ok": 1}),
    ("undefined_escapes", '{"regex": "^\\d{3}-\\w+$", "n": 1,}', {"regex": "^\\d{3}-\\w+$", "n": 1}),
    ("undefined_escapes", '{"first\\_name": "Ann", "last\\_name": "Lee",}', {"first_name": "Ann", "last_name": "Lee"}),
    ("undefined_escapes", '\\[{"a": 1}, {"a": 2}\\]', [{"a": 1}, {"a": 2}]),
    ("undefined_escapes", "{\"text\": \"it\\'s fine\", \"n\": 1,}", {"text": "it's fine", "n": 1}),
    ("undefined_escapes", '{"keep": "tab\\there\\nand \\"q\\" \\u00e9", "n": 1,}', {"keep": "tab\there\nand \"q\" \u00e9", "n": 1}),
    # Written after the rules, to see how they fare on shapes they were not
    # written from (every rule may apply).
    ("held_out", '{"sql": "SELECT name FROM users WHERE city = "Oslo" AND age > 30;", "explanation": "Filters users"}',
     {"sql": "SELECT name FROM users WHERE city = \"Oslo\" AND age > 30;", "explanation": "Filters users"}),
    ("held_out", '{"action": "search", "action_input": {"query": "weather in "Paris""}}',
     {"action": "search", "action_input": {"query": "weather in \"Paris\""}}),
    ("held_out", '{"summary": "The paper proposes {X, Y} as "baselines".\\nResults: [0.9, 0.8]", "score": 7}',
     {"summary": "The paper proposes {X, Y} as \"baselines\".\nResults: [0.9, 0.8]", "score": 7}),
    ("held_out", '{"regex": "\\d+\\.\\d+", "flags": "g"', {"regex": "\\d+\\.\\d+", "flags": "g"}),
    ("held_out", '{"latex": "$\\sum_{i=1}^n x_i$", "desc": "sum"}', {"latex": "$\\sum_{i=1}^n x_i$", "desc": "sum"}),
    ("held_out", '{"code": "def f(x):\\n    return {"a": x}\\n", "lang": "python"}',
     {"code": "def f(x):\n    return {\"a\": x}\n", "lang": "python"}),
    ("held_out", '{"label": "positive", "reason": "The user says "I love it" and "best purchase ever"."}',
     {"label": "positive", "reason": "The user says \"I love it\" and \"best purchase ever\"."}),
    ("held_out", '[{"name": "Widget", "desc": "A 3" pipe"}, {"name": "Gadget", "desc": "ok"}]',
     [{"name": "Widget", "desc": "A 3\" pipe"}, {"name": "Gadget", "desc": "ok"}]),
    ("held_out", '{"answer": "Yes", "sources": ["[1] Smith et al.", "[2] Doe"], }',
     {"answer": "Yes", "sources": ["[1] Smith et al.", "[2] Doe"]}),
    ("held_out", '{"cmd": "echo "hello world" > out.txt", "ok": true', {"cmd": "echo \"hello world\" > out.txt", "ok": True}),
    ("held_out", '{"style": "body { font-family: "Helvetica", sans-serif; }", "n": 1}',
     {"style": "body { font-family: \"Helvetica\", sans-serif; }", "n": 1}),
    ("held_out", '{"title": "Review of \u201cDune\u201d", "verdict": "great",}', {"title": "Review of \u201cDune\u201d", "verdict": "great"}),
]


def main():
    prefix = sys.argv[1]
    with open(prefix + ".jsonl", "w", encoding="utf-8") as replies, \
            open(prefix + ".truth.jsonl", "w", encoding="utf-8") as truths, \
            open(prefix + ".kinds.tsv", "w", encoding="utf-8") as kinds:
        for i, (kind, reply, value) in enumerate(CASES):
            replies.write(json.dumps(reply) + "\n")
            truths.write(json.dumps(value, separators=(",", ":")) + "\n")
            kinds.write("%d\t%s\n" % (i, kind))


if __name__ == "__main__":
    main()
