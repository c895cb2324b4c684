// The thorough repair's string rules, one table each: control characters,
// strings cut at their line, bare quotes inside strings, missing quotes,
// escapes, typographic quotes, code inside strings, triple quotes and joined
// strings.
#include "thorough_cases.h"

using thorough_test::check_cases;

TEST_CASE("thorough: raw control characters inside strings are escaped") {
  check_cases({
      {"{\"answer\": \"Line one\nLine two\", \"n\": 1}", R"({"answer":"Line one\nLine two","n":1})"},
      {"{\"a\": \"tab\there\", \"b\": \"cr\rlf\"}", R"({"a":"tab\there","b":"cr\rlf"})"},
      {"[\"bell\x07 and escape\x1b\"]", R"(["bell\u0007 and escape\u001b"])"},
      {"{\"poem\": \"roses\n\nviolets\n  sugar\"}", R"({"poem":"roses\n\nviolets\n  sugar"})"},
      {"['one\ntwo']", R"(["one\ntwo"])"},
  });
}

TEST_CASE("thorough: a string that never closes ends with its line when the next line goes on") {
  check_cases({
      {"{\"a\": \"x\n\"b\": 2}", R"({"a":"x","b":2})"},
      {"{\"a\": \"x,\n  \"b\": 2}", R"({"a":"x","b":2})"},
      {"{\"a\": \"x  \n}", R"({"a":"x"})"},
      {"[\"abc\n\"def\"]", R"(["abc","def"])"},
      {"{\"a\": [\"x\n]}", R"({"a":["x"]})"},
      {"{\"a\": \"first,\n  b: 2}", R"({"a":"first","b":2})"},
      // The line break belongs to the text when the next line closes it.
      {"{\"a\": \"x\n\", \"b\": 2}", R"({"a":"x\n","b":2})"},
      // Cut off mid-string: the text is kept.
      {"{\"a\": \"cut off here", R"({"a":"cut off here"})"},
      {"[\"one\", \"tw", R"(["one","tw"])"},
  });
}

TEST_CASE("thorough: bare double quotes inside a string stay characters unless what follows closes it") {
  check_cases({
      {R"({"quote": "He said "yes" loudly", "n": 1})", R"({"n":1,"quote":"He said \"yes\" loudly"})"},
      {R"({"title": "The "Best" one"})", R"({"title":"The \"Best\" one"})"},
      {R"(["a "b" c", "d"])", R"(["a \"b\" c","d"])"},
      {R"({"size": "27" Monitor", "n": 2})", R"({"n":2,"size":"27\" Monitor"})"},
      {R"({"size": "13"", "n": 2})", R"({"n":2,"size":"13\""})"},
      // A quote before , } ] : or the end closes the string.
      {R"({"a": "x", "b": "y"})", R"({"a":"x","b":"y"})"},
      {R"({"a": "x" "b": "y"})", R"({"a":"x","b":"y"})"},
      {R"(["x"])", R"(["x"])"},
      {R"({'it': 'it's fine'})", R"({"it":"it's fine"})"},
  });
}

TEST_CASE("thorough: a missing end or start quote") {
  check_cases({
      {R"({"name": "Ann, "age": 41})", R"({"age":41,"name":"Ann"})"},
      {R"({"a": "x, "b": "y", "c": 3})", R"({"a":"x","b":"y","c":3})"},
      {R"({city": "Oslo"})", R"({"city":"Oslo"})"},
      {R"({"city": Oslo"})", R"({"city":"Oslo"})"},
      {R"({"a": "x, b": 2})", R"({"a":"x","b":2})"},
      {R"(["a, "b", "c"])", R"(["a","b","c"])"},
      {R"({"name": "Ann", age": 41})", R"({"age":41,"name":"Ann"})"},
  });
}

TEST_CASE("thorough: JSON's escapes are kept, cut-off ones dropped") {
  check_cases({
      {R"(["keep \" \\ \/ \b \f \n \r \t \u00e9"])", R"(["keep \" \\ / \b \f \n \r \t é"])"},
      {R"(["pair \ud83d\ude00"])", R"(["pair 😀"])"},
      {R"(["lone \ud83d here", "\udc00"])", R"(["lone � here","�"])"},
      {R"(["short \u12 escape"])", R"(["short u12 escape"])"},
      // Cut inside a \u escape: the partial escape is dropped.
      {R"({"a": "caf\u00e)", R"({"a":"caf"})"},
      {R"({"a": "x\)", R"({"a":"x"})"},
      {R"({"a": "x\ud83d\ude)", R"({"a":"x"})"},
  });
}

TEST_CASE("thorough: a backslash JSON does not define is content in values, a Markdown escape in keys") {
  check_cases({
      // Content: LaTeX, Windows paths, regular expressions.
      {R"({"formula": "\(x^2\) and \alpha",})", R"({"formula":"\\(x^2\\) and \\alpha"})"},
      {R"({"path": "C:\Users\ann\Documents",})", R"({"path":"C:\\Users\\ann\\Documents"})"},
      {R"(["^\d{3}-\w+$", "\a\x\$"])", R"(["^\\d{3}-\\w+$","\\a\\x\\$"])"},
      {"['caf\\\u00e9']", R"(["caf\\é"])"},
      // \b and \f before a letter begin a command or a path, not a control
      // character; alone they stay JSON's escapes.
      {R"({"tex": "\frac{1}{2} + \beta",})", R"({"tex":"\\frac{1}{2} + \\beta"})"},
      {R"({"p": "C:\files\b", "q": "\f1",})", R"({"p":"C:\\files\b","q":"\f1"})"},
      // The apostrophe's escape of JavaScript and Python.
      {R"({"text": "it\'s fine"})", R"({"text":"it's fine"})"},
      {R"({'text': 'it\'s fine'})", R"({"text":"it's fine"})"},
      // Markdown escapes in keys, quoted or bare; letters keep theirs.
      {R"({"first\_name": "Ann", last\_name: "Lee", "a\*b": 1})", R"({"a*b":1,"first_name":"Ann","last_name":"Lee"})"},
      {R"({"C:\dir": 1,})", R"({"C:\\dir":1})"},
  });
}

TEST_CASE("thorough: typographic quotes as delimiters are quotes, inside strings characters") {
  check_cases({
      {"{\u201cname\u201d: \u201cAnn\u201d}", R"({"name":"Ann"})"},
      {"{\u2018name\u2019: \u2018Ann\u2019}", R"({"name":"Ann"})"},
      {"{\"q\": \"say \u201chi\u201d\"}", "{\"q\":\"say \u201chi\u201d\"}"},
      {"[\u2018it\u2019s\u2019]", "[\"it\u2019s\"]"},
      {"{\u201ca\u201d: 1, \"b\": \u201cmixed\"}", R"({"a":1,"b":"mixed"})"},
  });
}

TEST_CASE("thorough: a typographic closing quote ends a string opened with a plain one") {
  check_cases({
      {"{\"city\": \"Oslo\u201d, \"n\": 1}", R"({"city":"Oslo","n":1})"},
      {"{\"name\": \"Ann\u201d}", R"({"name":"Ann"})"},
      {"[\"a\u201d, \"b\"]", R"(["a","b"])"},
      {"{\"title\u201d: \"x\"}", R"({"title":"x"})"},
      // Inside the text, what follows keeps it a character.
      {"{\"q\": \"say \u201chi\u201d\"}", "{\"q\":\"say \u201chi\u201d\"}"},
      {"{\"q\": \"say \u201chi\u201d now\", \"n\": 1}", "{\"n\":1,\"q\":\"say \u201chi\u201d now\"}"},
      {"{\"q\": \"it\u201ds, \u201dok\u201d fine\", \"n\": 1}", "{\"n\":1,\"q\":\"it\u201ds, \u201dok\u201d fine\"}"},
  });
}

TEST_CASE("thorough: code and JSON inside a string keep their braces, quotes and line breaks") {
  check_cases({
      {"{\"css\": \".btn {\n  color: red;\n}\n.card { margin: 0; }\", \"lang\": \"css\"}",
       R"({"css":".btn {\n  color: red;\n}\n.card { margin: 0; }","lang":"css"})"},
      {"{\"code\": \"function f() {\n  return \"x\";\n}\n\", \"language\": \"js\"}",
       R"({"code":"function f() {\n  return \"x\";\n}\n","language":"js"})"},
      {"{\"answer\": \"Use:\n```json\n{\n  \"name\": \"Ann\",\n  \"age\": 41\n}\n```\nDone.\", \"ok\": true}",
       R"({"answer":"Use:\n```json\n{\n  \"name\": \"Ann\",\n  \"age\": 41\n}\n```\nDone.","ok":true})"},
      {R"({"example": "{"a": 1, "b": [2, 3]}", "valid": true})", R"({"example":"{\"a\": 1, \"b\": [2, 3]}","valid":true})"},
      {R"([{"snippet": "const a = ["x", "y"];", "line": 3}])", R"([{"line":3,"snippet":"const a = [\"x\", \"y\"];"}])"},
      {R"j({"query": "db.users.find({"age": {"$gt": 30}})", "db": "mongo"})j",
       R"j({"db":"mongo","query":"db.users.find({\"age\": {\"$gt\": 30}})"})j"},
      // Brackets of the string's own that never close before a quote that
      // can close the string: the usual rules end it.
      {R"({"a": "f(x) {", "b": {"c": 1}})", R"({"a":"f(x) {","b":{"c":1}})"},
      {R"({"a": "[see", "b": "x"})", R"({"a":"[see","b":"x"})"},
      {"[{\"a\": \"x\n}, {\"a\": \"y\"}]", R"([{"a":"x"},{"a":"y"}])"},
      {"{\"a\": \"x {\n}", R"({"a":"x {"})"},
  });
}

TEST_CASE("thorough: a quote followed by a closer and more text of the value is a character") {
  check_cases({
      {R"({"text": "see "docs"} for more", "n": 1})", R"({"n":1,"text":"see \"docs\"} for more"})"},
      {R"({"q": "what does "x"] mean?"})", R"({"q":"what does \"x\"] mean?"})"},
      {R"({"r": "the "pro" model}, really", "n": 1})", R"({"n":1,"r":"the \"pro\" model}, really"})"},
      // What goes on after a value: the quote closes.
      {R"([{"a": "x"}{"b": "y"}])", R"([{"a":"x"},{"b":"y"}])"},
      {R"({"a": ["x"], "b": "y"})", R"({"a":["x"],"b":"y"})"},
      {R"({"a": ["x"] "b": "y"})", R"({"a":["x"],"b":"y"})"},
      {R"({"a": ["x"], b: "y"})", R"({"a":["x"],"b":"y"})"},
      {R"({"a": ["x"] b: "y"})", R"({"a":["x"],"b":"y"})"},
      {R"([["x"] 2, ["y"] true])", R"([["x"],2,["y"],true])"},
      {"{\"a\": \"x\"} // done\n", R"({"a":"x"})"},
      // No later quote can close the string.
      {R"({"a": "x"} and more)", R"({"a":"x"})"},
      {R"({"a": "x"}] and "more")", R"({"a":"x"})"},
  });
}

TEST_CASE("thorough: a string that reaches the closers that end the reply ends before them") {
  check_cases({
      {"{\"items\": [{\"reason\": 'ok}]}", R"({"items":[{"reason":"ok"}]})"},
      {R"({"answer": "yes})", R"({"answer":"yes"})"},
      {R"({"a": 1, "b": ["x", "y]})", R"({"a":1,"b":["x","y"]})"},
      {"{\"reason\": \"done} \n", R"({"reason":"done"})"},
      {"[ \"label\": \"cat]", R"({"label":"cat"})"},
      // Closers that do not close what is open are text.
      {R"({"a": "x])", R"({"a":"x]"})"},
      {R"({"a": "x}}})", R"({"a":"x}}}"})"},
      // So are the closers of brackets the string opened.
      {R"({"code": "f() {})", R"({"code":"f() {}"})"},
  });
}

TEST_CASE("thorough: Python's triple-quoted strings are strings") {
  check_cases({
      {"{\"doc\": \"\"\"Line one\nLine \"two\" here\"\"\", \"n\": 1}", R"({"doc":"Line one\nLine \"two\" here","n":1})"},
      {"{'code': '\'\'def f():\n    return 'x'\n\'\'\', 'ok': True}", R"({"code":"def f():\n    return 'x'\n","ok":true})"},
      {R"(["""a""", """b\tc"""])", R"(["a","b\tc"])"},
      {R"(["""He said "yes""""])", R"(["He said \"yes\""])"},
      // Empty strings, and three quotes that never close, as before.
      {R"({"a": "", "b": 1,})", R"({"a":"","b":1})"},
      {R"(["", "x",])", R"(["","x"])"},
  });
}

TEST_CASE("thorough: strings joined with + are one string") {
  check_cases({
      {R"({"s": "ab" + "cd"})", R"({"s":"abcd"})"},
      {"{\"s\": \"ab\" +\n  \"cd\" + 'ef', \"n\": 1}", R"({"n":1,"s":"abcdef"})"},
      {R"(["x" + "y", "z"])", R"(["xy","z"])"},
  });
}
