library(testthat)
library(mendora)

test_check("mendora")
