// Everything the native library keeps from one call to the next. A call
// otherwise starts from nothing and releases all it made, so this list is
// the whole of what one call can leave behind for another, and of what two
// threads could share. Nothing here holds a user's data past the call that
// brought it.
//
// tools/check-layout.R finds every variable of static storage in src/ that
// is not a compile-time constant and refuses one this list does not name,
// so state cannot arrive unannounced. Each entry gives the name, its file
// (under src/) and why it may live there.
//
// Written by R's thread only (the workers of a batch never reach them):
//
// - `error_slot` (rhost/boundary.cpp): the text of the failure being raised.
//   Raising an R error leaves the native frames without running their
//   destructors, so the message must outlive them; it is replaced by the
//   next failure and is a few hundred bytes at most.
// - `diagnostics_on` (rhost/boundary.cpp) and `installed`
//   (rhost/boundary.cpp): whether MENDORA_DIAGNOSTICS asked for internal
//   failures to be printed, read once when the library is loaded; the
//   environment is the session's, not a call's.
// - `token` (rhost/boundary.cpp): R's unwind continuation for
//   R_UnwindProtect. One per process is what R expects; making one per call
//   would allocate on every call for nothing.
// - `read_date_source`, `read_datetime_source`, `make_date_source`,
//   `make_posixct_source`, `wall_clock_source` (schema/dates.cpp): fixed R
//   expressions, parsed on first use and preserved for the session. Their
//   texts are constants; only the parse is cached, and user values reach
//   them as bound parameters, never as source.
// - `holders` (schema/handle.cpp): the schema handles R still holds, so that
//   a finalizer R runs late (even at exit) can tell a live handle from a
//   released one. It shrinks as R collects handles and is never destroyed
//   on purpose.
// - `values_until_interrupt_check` (schema/to_r.cpp): how many more values
//   the conversion to R makes before it next asks R for an interrupt. Only
//   the pace of the checks carries over; a call may check a little earlier
//   than a fresh count would, never later.
//
// Read-only once made (safe from any thread, C++ initialises them once):
//
// - `level` (repair/text/cpu_features.cpp): the processor's vector level and
//   the one chosen (MENDORA_SIMD=portable forces the plain code). Fixed for
//   the process; the choice must not change between two calls that are
//   compared.
// - `date_defaults` and `timestamp_defaults` (schema/dates.cpp): the default
//   date and date-time patterns as one-element lists, made once.
// - `module` (lib/registration/metadata.cpp): the table of registered
//   routines and their R wrappers, built from constants on first use.
//
// The R side keeps one more thing: the message that a `threads` above the
// cores was cut is shown once per session (R/repair_json_threads.R).
#pragma once
