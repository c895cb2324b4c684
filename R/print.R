# How results print. The failures a batch recorded ride on the result as a
# data frame; printed in full after the values they bury them, so the
# attribute is classed to print as one line, and repair_problems() hands the
# plain table out. Data frame results never print their attributes and keep
# a plain one.

problems_attribute <- function(problems) {
  base::class(problems) <- base::c("mendora_problems", "data.frame")
  problems
}

#' @export
print.mendora_problems <- function(x, ...) {
  n <- base::nrow(x)
  base::cat(base::sprintf("%d %s: see repair_problems()\n", n, if (n == 1L) "problem" else "problems"))
  base::invisible(x)
}

# The display text of a handle lays a block-valued field out as "name: ",
# then the block on the lines below; printed for people, the opening bracket
# joins its field's line as JSON is usually indented. The block's own lines
# are already indented one level below the field, so nothing else moves.
schema_display_for_print <- function(text) {
  base::gsub("(\": )\n *([[{])", "\\1\\2", text)
}
