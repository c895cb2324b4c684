# Threads beyond the machine's cores only take turns with each other and slow
# a batch down: a request for more is cut to the cores there are, and the
# first time in a session a message says so.

# What the session has learnt about its threads: whether the notice was
# shown, and the count of cores.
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

# Counted once per session: a count of cores reads system files, and a
# session's cores do not change under it.
available_cores <- function() {
  if (base::is.null(thread_cap_notice$cores)) {
    thread_cap_notice$cores <- base::suppressWarnings(base::as.integer(parallel::detectCores()))
  }
  thread_cap_notice$cores
}
