# Repairs a realistic language-model reply and shows both results: the
# compact JSON text and the R objects. Run by tools/demo.sh, which installs the
# package into MENDORA_DEMO_LIB first.
lib <- Sys.getenv("MENDORA_DEMO_LIB")
if (nzchar(lib)) .libPaths(c(lib, .libPaths()))
suppressPackageStartupMessages(library(mendora))

# Prose before a code fence, single quotes, Python's True and None, a
# trailing comma, and a reply cut off before its end.
reply <- paste(
  "Sure! I extracted the order details from the email:",
  "",
  "```json",
  "{",
  "  'order_id': 10234,",
  "  'customer': {'name': 'Zoë Martin', 'vip': True, 'phone': None},",
  "  'items': [",
  "    {'sku': 'A-17', 'qty': 2, 'price': 19.99},",
  "    {'sku': 'B-03', 'qty': 1, 'price': 5.5},",
  "  ],",
  "  'notes': 'Leave at the door",
  sep = "\n"
)

cat("The model's reply:\n\n", reply, "\n\n", sep = "")

cat("repair_json_str(reply) gives compact JSON text:\n\n")
cat(repair_json_str(reply), "\n\n", sep = "")

cat("repair_json_str(reply, return_objects = TRUE) gives R objects:\n\n")
str(repair_json_str(reply, return_objects = TRUE), digits.d = 6)
