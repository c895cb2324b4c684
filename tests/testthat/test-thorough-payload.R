# Where repair_json(repair = "thorough") finds the value in a reply: code
# blocks against brackets in prose, reasoning blocks, chat template turns,
# wrapper tags, what follows a value, prose in braces, documents encoded
# twice, members without their brace, template braces. Each reply is checked
# through as = "text", as = "objects" and under a schema.

fenced <- function(content, tag = "json") paste0("```", tag, "\n", content, "\n```")

test_that("thorough payload: the issue's examples give the values meant, under a schema that types them", {
  s <- schema("object", fields = list(id = schema("integer")))
  replies <- c(paste0("Items [1-3]:\n", fenced('{"id": 1}')),
               paste0("<think>need {id}</think>\n", fenced('{"id": 1}')),
               "<think>\nThe user wants {id}.\n</think>\n{\"id\": 1}",
               '"{\\"id\\": 1}"',
               'id": 1}',
               '{{ "id": 1 }}')
  for (reply in replies) {
    expect_identical(repair_json(reply, s, repair = "thorough"), '{"id":1}', info = reply)
    expect_identical(repair_json(reply, s, as = "objects", repair = "thorough"), list(list(id = 1L)), info = reply)
  }
  city <- schema("object", fields = list(city = schema("string")))
  for (reply in c('"{\\"city\\": \\"Oslo\\"}"', fenced('"{\\"city\\": \\"Oslo\\"}"'))) {
    expect_identical(repair_json(reply, city, as = "objects", repair = "thorough"), list(list(city = "Oslo")))
  }
})

test_that("thorough payload: a code block that holds JSON wins over brackets and braces in prose", {
  expect_thorough_table(
    list(paste0("Items [1-3]:\n", fenced('{"id": 1}')), '{"id":1}'),
    list(paste0("Return it in the format {key: value}. Here it is:\n\n", fenced('{"name": "Ann"}')), '{"name":"Ann"}'),
    list(paste0("### Result\n- [x] validated\n- [ ] reviewed\n\n", fenced('{"ok": true,}')), '{"ok":true}'),
    list(paste0(fenced("import json", "python"), "\nOutput:\n", fenced('{"a": 1}', "")), '{"a":1}'),
    list(paste0(fenced('{"a": 1}'), "\n", fenced('{"a": 2}')), '{"a":1}'),
    list('{"code": "```js\\nx\\n```", }', '{"code":"```js\\nx\\n```"}')
  )
})

test_that("thorough payload: brackets in prose are no payload when a value that looks like JSON follows", {
  expect_thorough_table(
    list('Items [1-3]:\n{"id": 1}', '{"id":1}'),
    list('Use the format {key: value}. {"a": 1}', '{"a":1}'),
    list('[1] Smith et al. 2020\n{"a": 1}', '{"a":1}'),
    list('The expected format is {"name": "<name>"}. Answer:\n{"name": "Oslo"}', '{"name":"Oslo"}'),
    list('Here: {name: "Ann", tags: ["a"]}', '{"name":"Ann","tags":["a"]}'),
    list("[apple, banana]", '["apple","banana"]')
  )
})

test_that("thorough payload: reasoning blocks and chat template tokens are not the reply", {
  expect_thorough_table(
    list('<think>\nDraft: {"draft": 1}\n</think>\n\n{"final": 2}', '{"final":2}'),
    list('<think>\nOkay, the user wants the city.\n{"city": "Paris"}', '{"city":"Paris"}'),
    list('Okay, the user wants {name}.\n</think>\n\n{"name": "Al"}', '{"name":"Al"}'),
    list('<reasoning>The schema needs [a, b]</reasoning>\n<answer>{"a": 1}</answer>', '{"a":1}'),
    list('<|im_start|>assistant\n{"a": 1, "b": [1, 2<|im_end|>', '{"a":1,"b":[1,2]}'),
    list('<|start_header_id|>assistant<|end_header_id|>\n\n{"answer": "yes"}<|eot_id|>', '{"answer":"yes"}'),
    list('{"a": 1}<|im_end|>\n<|im_start|>user\nThanks! Now {"b": 2}?<|im_end|>', '{"a":1}'),
    list("<\uff5cAssistant\uff5c>{\"ok\": 1}<\uff5cend\u2581of\u2581sentence\uff5c>", '{"ok":1}')
  )
})

test_that("thorough payload: a wrapper tag bounds the payload, text after a value stays out of it", {
  expect_thorough_table(
    list('<output>\n{"a": 1,\n "b": 2\n</output>', '{"a":1,"b":2}'),
    list('<json>\n{"a": "x"\n</json>', '{"a":"x"}'),
    list('{"a": 1}\nINFO 2024-05-01 12:00:01 request done', '{"a":1}'),
    list('{"a": 1}\n{b} was omitted', '{"a":1}'),
    list('{"result": "ok"}\n{"level": "info", "msg": "sent"}', '{"result":"ok"}'),
    list('{"id": 1}\n{"id": 2}\n{"id": 3}', '[{"id":1},{"id":2},{"id":3}]')
  )
})

test_that("thorough payload: prose in braces or brackets is a reply without JSON", {
  for (reply in c("{I'm sorry, I cannot do that.}", "[Sorry, I can't help with that request.]", "{Sorry}",
                  "I'm sorry, but I can't help with {that}.", "<think>The user asks for {secret}</think>\nI can't.")) {
    expect_error(repair_json(reply, repair = "thorough"),
                 "Reply 1: Failed to repair JSON: No JSON value found in the reply", fixed = TRUE)
    err <- tryCatch(repair_json(reply, as = "objects", repair = "thorough"), error = function(e) e)
    expect_s3_class(err, "mendora_repair_error")
  }
})

test_that("thorough payload: documents encoded twice, members without their brace, template braces", {
  expect_thorough_table(
    list('"{\\"city\\": \\"Oslo\\"}"', '{"city":"Oslo"}'),
    list(fenced('"{\\"city\\": \\"Oslo\\"}"'), '{"city":"Oslo"}'),
    list('"{\\"a\\": 1,}"', '{"a":1}'),
    list('"[citation needed]"', '"[citation needed]"'),
    list('name": "x"}', '{"name":"x"}'),
    list('"name": "x"}', '{"name":"x"}'),
    list('"a": 1, "b": 2\n\nLet me know if you need anything else.', '{"a":1,"b":2}'),
    list('{{ "a": 1 }}', '{"a":1}'),
    list('[{{"id": 1}}, {{"id": 2}}]', '[{"id":1},{"id":2}]')
  )
  # The standard repair keeps a string that holds a document as the string.
  expect_identical(repair_json_str('"{\\"city\\": \\"Oslo\\"}"'), '"{\\"city\\": \\"Oslo\\"}"')
})
