# Threads beyond the machine's cores only take turns with each other and slow
# a batch down: a request for more is cut to the cores there are, and the
# first time in a session a message says so.

thread_cap_notice <- new.env(parent = emptyenv())

batch_threads_within_cores <- function(threads, cores = available_cores()) {
  # One thread needs no count of cores; most calls ask for one.
  if (threads <= 1L) return(threads)
  if (base::is.na(cores) || threads <= cores) return(threads)
  if (!base::isTRUE(thread_cap_notice$shown)) {
    thread_cap_notice$shown <- TRUE
    base::message(base::sprintf(
      "`threads = %d` is more than the %d cores available; using %d (shown once per session).",
      threads, cores, cores
    ))
  }
  cores
}

available_cores <- function() {
  base::suppressWarnings(base::as.integer(parallel::detectCores()))
}
