# Turns the figures gathered by bench.R (and the core and node sides) into
# bench/RESULTS.md and bench/throughput.png. Sourced by bench.R.

fmt_ms <- function(s) ifelse(is.na(s), "", sprintf("%.2f", 1000 * s))
fmt_us <- function(s) ifelse(is.na(s), "", sprintf("%.1f", 1e6 * s))
fmt_mbs <- function(bytes, s) ifelse(is.na(s), "", sprintf("%.0f", bytes / s / 1e6))
fmt_ratio <- function(r) ifelse(is.na(r), "", sprintf("%.1fx", r))
fmt_mib <- function(b) ifelse(is.na(b), "", sprintf("%.1f", b / 2^20))

md_table <- function(df) {
  header <- paste0("| ", paste(names(df), collapse = " | "), " |")
  rule <- paste0("|", paste(rep("---", ncol(df)), collapse = "|"), "|")
  rows <- apply(df, 1, function(r) paste0("| ", paste(r, collapse = " | "), " |"))
  c(header, rule, rows, "")
}

first_line <- function(cmd, args) {
  out <- tryCatch(suppressWarnings(system2(cmd, args, stdout = TRUE, stderr = TRUE)), error = function(e) "")
  if (length(out) == 0) "" else out[[1]]
}

machine_description <- function(peers) {
  cpuinfo <- if (file.exists("/proc/cpuinfo")) readLines("/proc/cpuinfo") else character(0)
  model <- sub("^model name\\s*:\\s*", "", grep("^model name", cpuinfo, value = TRUE)[1])
  meminfo <- if (file.exists("/proc/meminfo")) readLines("/proc/meminfo") else character(0)
  mem_kb <- as.numeric(gsub("[^0-9]", "", grep("^MemTotal", meminfo, value = TRUE)[1]))
  version_of <- function(pkg) {
    if (requireNamespace(pkg, quietly = TRUE)) as.character(utils::packageVersion(pkg)) else "not installed"
  }
  jsonrepair_version <- tryCatch({
    pj <- file.path(opt$node_modules %||% "", "jsonrepair", "package.json")
    if (file.exists(pj)) jsonlite::fromJSON(pj)$version else "not installed"
  }, error = function(e) "not installed")
  simdjson_version <- first_line("dpkg-query", c("-W", "-f", "'${Version}'", "libsimdjson-dev"))
  c(
    sprintf("- CPU: %s, %d cores; memory %.1f GiB; %s", model, parallel::detectCores(), mem_kb / 2^20,
            first_line("uname", c("-sr"))),
    sprintf("- %s; compiler %s (the package is built with R's flags, `%s`)", R.version.string,
            first_line("g++", "--version"), trimws(first_line(file.path(R.home("bin"), "R"), c("CMD", "config", "CXXFLAGS")))),
    sprintf("- packages: mendora %s, jsonlite %s, yyjsonr %s, RcppSimdJson %s, bench %s",
            version_of("mendora"), version_of("jsonlite"), version_of("yyjsonr"), version_of("RcppSimdJson"),
            version_of("bench")),
    sprintf("- node %s with jsonrepair %s; libsimdjson-dev %s (core micro-benchmark)",
            first_line("node", "--version"), jsonrepair_version,
            if (nzchar(simdjson_version) && !grepl("no packages", simdjson_version)) simdjson_version else "not installed"),
    sprintf("- load average when the run ended: %s (the machine may be shared; every ratio below is between figures of this one run)",
            if (file.exists("/proc/loadavg")) paste(strsplit(readLines("/proc/loadavg"), " ")[[1]][1:3], collapse = ", ") else "unknown")
  )
}

`%||%` <- function(a, b) if (is.null(a)) b else a

# A table with one row per input and, for each system, time and throughput,
# plus each peer's time over mendora's.
comparison_table <- function(rows, mendora_name, per_call = FALSE) {
  inputs <- unique(rows$input)
  systems <- unique(rows$system)
  out <- data.frame(input = inputs, stringsAsFactors = FALSE)
  base <- setNames(rows$seconds[rows$system == mendora_name], rows$input[rows$system == mendora_name])
  for (s in systems) {
    r <- rows[rows$system == s, ]
    sec <- setNames(r$seconds, r$input)[inputs]
    bytes <- setNames(r$bytes, r$input)[inputs]
    calls <- setNames(r$calls, r$input)[inputs]
    time <- ifelse(calls > 1, paste0(fmt_us(sec / calls), " µs/call"), paste0(fmt_ms(sec), " ms"))
    cell <- ifelse(is.na(sec), "", sprintf("%s, %s MB/s", time, fmt_mbs(bytes, sec)))
    if (s != mendora_name) {
      cell <- ifelse(is.na(sec), "", paste0(cell, " (", fmt_ratio(sec / base[inputs]), ")"))
    }
    out[[s]] <- cell
  }
  out
}

options_lines <- function(rows) {
  o <- unique(rows[nzchar(rows$options), c("system", "options")])
  if (nrow(o) == 0) return(character(0))
  c("Options: ", paste0("- ", o$system, ": ", o$options), "")
}

target_lines <- function(results, memory, core) {
  lines <- character(0)
  verdict <- function(ok) if (isTRUE(ok)) "met" else "NOT met"
  obj <- results[results$comparison == "valid to R objects", ]
  if (nrow(obj)) {
    m <- obj[obj$system == "mendora", ]
    for (i in seq_len(nrow(m))) {
      peers_here <- obj[obj$input == m$input[[i]], ]
      jl <- peers_here$seconds[peers_here$system == "jsonlite::fromJSON"]
      fast <- peers_here$seconds[peers_here$system %in% c("yyjsonr::read_json_str", "RcppSimdJson::fparse")]
      lines <- c(lines, sprintf("- valid to R objects, %s: %s than jsonlite::fromJSON (target 5x: %s); fastest of yyjsonr and RcppSimdJson takes %s of mendora's time (target at least 1.25x: %s)",
                                m$input[[i]],
                                if (length(jl)) sprintf("%.1fx faster", jl / m$seconds[[i]]) else "n/a",
                                if (length(jl)) verdict(jl / m$seconds[[i]] >= 5) else "n/a",
                                if (length(fast)) sprintf("%.2fx", min(fast) / m$seconds[[i]]) else "n/a",
                                if (length(fast)) verdict(min(fast) >= 1.25 * m$seconds[[i]]) else "n/a"))
    }
  }
  txt <- results[results$comparison == "valid to compact text", ]
  for (input in unique(txt$input[txt$system == "mendora"])) {
    ours <- txt$seconds[txt$input == input & txt$system == "mendora"]
    for (peer in setdiff(unique(txt$system[txt$input == input]), "mendora")) {
      theirs <- txt$seconds[txt$input == input & txt$system == peer]
      lines <- c(lines, sprintf("- valid to compact text, %s: %.1fx %s (target at least 3x: %s)",
                                input, theirs / ours, peer, verdict(theirs / ours >= 3)))
    }
  }
  dmg <- results[results$comparison == "damaged", ]
  for (kind in c("text", "objects")) {
    ours <- dmg$seconds[dmg$input == "small.jsonl" & dmg$system == sprintf("mendora (%s)", kind)]
    theirs <- dmg$seconds[dmg$input == "small.jsonl" & grepl("^jsonrepair", dmg$system) &
                          grepl(if (kind == "text") "text" else "objects", dmg$system)]
    if (length(ours) && length(theirs)) {
      lines <- c(lines, sprintf("- damaged, small.jsonl per call (%s out): %.1fx jsonrepair's throughput (target 6x: %s)",
                                kind, theirs / ours, verdict(theirs / ours >= 6)))
    }
  }
  big <- dmg[dmg$input == "large_malformed.json" & dmg$system == "mendora (text)", ]
  if (nrow(big)) {
    speed <- big$bytes / big$seconds / 1e6
    lines <- c(lines, sprintf("- damaged, large_malformed.json: %.0f MB/s end to end, text out (target at least 350 MB/s: %s)",
                              speed, verdict(speed >= 350)))
  }
  if (!is.null(core) && nrow(core)) {
    rd <- core[core$task == "read", ]
    for (input in unique(rd$input[rd$system == "simdjson DOM"])) {
      ours <- rd$seconds[rd$input == input & rd$system == "mendora"]
      theirs <- rd$seconds[rd$input == input & rd$system == "simdjson DOM"]
      lines <- c(lines, sprintf("- strict reader, %s: %.2f of simdjson DOM's speed (target at least 0.75: %s)",
                                input, theirs / ours, verdict(theirs / ours >= 0.75)))
    }
  }
  sc <- results[results$comparison == "scaling", ]
  for (shape in unique(sc$shape)) {
    r <- sc[sc$shape == shape, ]
    r <- r[order(r$bytes), ]
    steps <- (r$seconds[-1] / r$seconds[-nrow(r)]) / (r$bytes[-1] / r$bytes[-nrow(r)]) * 10
    lines <- c(lines, sprintf("- linear, %s: worst 10x step costs %.1fx the time (target at most 11x: %s)",
                              shape, max(steps), verdict(max(steps) <= 11)))
  }
  rp <- memory[memory$path == "repair" & memory$system == "mendora", ]
  for (i in seq_len(nrow(rp))) {
    lines <- c(lines, sprintf("- repair-path peak memory, %s: %.2fx the input beyond the returned object (target at most 6x: %s)",
                              rp$call[[i]], rp$per_byte[[i]], verdict(rp$per_byte[[i]] <= 6)))
  }
  c(lines, "")
}

# One panel per comparison: horizontal bars of MB/s (log scale), inputs as
# groups, one bar per system.
plot_throughput <- function(results, file) {
  panels <- list(
    list(comparison = "valid to R objects", title = "Valid JSON to R objects"),
    list(comparison = "valid to compact text", title = "Valid JSON to compact text"),
    list(comparison = "damaged", title = "Damaged JSON")
  )
  type <- if (isTRUE(capabilities("cairo"))) "cairo" else NULL
  args <- list(filename = file, width = 1800, height = 900, res = 110)
  if (!is.null(type)) args$type <- type
  do.call(grDevices::png, args)
  on.exit(grDevices::dev.off())
  graphics::par(mfrow = c(1, 3), mar = c(9, 13, 3, 1), oma = c(0, 0, 2, 0))
  palette <- c("#1b9e77", "#d95f02", "#7570b3", "#e7298a", "#66a61e", "#e6ab02", "#a6761d", "#666666")
  for (panel in panels) {
    rows <- results[results$comparison == panel$comparison & !grepl("no tryCatch", results$input), ]
    if (nrow(rows) == 0) next
    rows$mbs <- rows$bytes / rows$seconds / 1e6
    inputs <- unique(rows$input)
    systems <- unique(rows$system)
    m <- matrix(NA_real_, nrow = length(systems), ncol = length(inputs), dimnames = list(systems, inputs))
    for (i in seq_len(nrow(rows))) m[rows$system[[i]], rows$input[[i]]] <- rows$mbs[[i]]
    colnames(m) <- sub(", per call\\)", ")", sub("large_malformed.json, ", "large_malformed ", colnames(m)))
    xlim <- c(max(0.1, min(m, na.rm = TRUE) / 2), max(m, na.rm = TRUE) * 2)
    cols <- palette[seq_along(systems)]
    graphics::barplot(m[rev(seq_len(nrow(m))), , drop = FALSE], beside = TRUE, horiz = TRUE, log = "x",
                      xlim = xlim, col = rev(cols), las = 1, cex.names = 0.9,
                      xlab = "MB of input per second (log scale)", main = panel$title)
    # Below the axis title, in user coordinates (the x axis is log10 there).
    usr <- graphics::par("usr")
    graphics::legend(x = 10^usr[1], y = usr[3] - 0.13 * (usr[4] - usr[3]), xpd = NA, legend = systems,
                     fill = cols, ncol = if (length(systems) > 4) 3 else 2, cex = 0.85, bty = "n")
  }
  graphics::mtext("mendora and its peers: throughput per input (median, higher is better)", outer = TRUE,
                  cex = 1.1, font = 2)
}

write_report <- function(results, memory, opt, peers) {
  core <- if (!is.null(opt$core) && file.exists(opt$core) && file.size(opt$core) > 0) {
    read.delim(opt$core, stringsAsFactors = FALSE, check.names = FALSE)
  }
  out <- c(
    "# mendora benchmarks",
    "",
    "Produced by `bash bench/run.sh` (see bench/README.md); inputs from `../shared/bench/data`.",
    "Times are medians (bench::mark for R, with GC time included; repeated runs for node and the core).",
    "In each cell of the comparison tables: time, throughput in MB of input per second, and for each",
    "peer its time over mendora's (above 1.0x: mendora is faster).",
    "",
    "## Machine",
    "",
    machine_description(peers),
    "",
    "## Targets",
    "",
    target_lines(results, memory, core)
  )
  section <- function(title, comparison, mendora_name, intro = NULL) {
    rows <- results[results$comparison == comparison, ]
    if (nrow(rows) == 0) return(character(0))
    c(paste("##", title), "", intro, if (!is.null(intro)) "", md_table(comparison_table(rows, mendora_name)),
      options_lines(rows))
  }
  out <- c(out,
    section("1. Valid JSON to R objects", "valid to R objects", "mendora"),
    section("2. Valid JSON to compact text", "valid to compact text", "mendora"),
    section("3. Damaged JSON", "damaged", "mendora (text)",
            "Texts to repair: large_malformed.json in one call, and the 2,000 texts of small.jsonl one call each (mendora's per-call time includes the R call). Ratios are against mendora with text out.")
  )
  sc <- results[results$comparison == "scaling", ]
  if (nrow(sc)) {
    rows <- do.call(rbind, lapply(split(sc, factor(sc$shape, levels = unique(sc$shape))), function(r) {
      r <- r[order(r$bytes), ]
      step <- c(NA, (r$seconds[-1] / r$seconds[-nrow(r)]))
      data.frame(shape = r$shape, bytes = format(r$bytes, big.mark = ","), "time ms" = fmt_ms(r$seconds),
                 "ns per byte" = sprintf("%.2f", 1e9 * r$seconds / r$bytes),
                 "time over the previous size" = ifelse(is.na(step), "", sprintf("%.1fx for %.0fx the bytes", step,
                                                     c(NA, r$bytes[-1] / r$bytes[-nrow(r)]))),
                 check.names = FALSE, stringsAsFactors = FALSE)
    }))
    out <- c(out, "## 4. Scaling", "",
             "mendora, text out, one R call per run. Damaged: the records of large_malformed.json repeated inside prose and a fence, cut after the last whole record that fits (the array left open); valid: the compact repair of such a text; the pathological shapes as named. The last column compares each size with the one before.",
             "", md_table(rows))
  }
  if (nrow(memory)) {
    rows <- data.frame(path = memory$path, input = memory$input, system = memory$system,
                       call = paste0("`", memory$call, "`"),
                       "result MiB" = fmt_mib(memory$object), "peak beyond result MiB" = fmt_mib(memory$beyond),
                       "per input byte" = sprintf("%.2f", memory$per_byte), check.names = FALSE,
                       stringsAsFactors = FALSE)
    rows$call[rows$system != "mendora"] <- ""
    out <- c(out, "## 5. Peak memory", "",
             "One call in a fresh R process: rise of the peak resident size over the resident size just before the call, less the R heap the returned object holds, per byte of input.",
             "", md_table(rows))
  }
  # The batches section, written by bench/batch.R.
  if (!is.null(opt$batches) && file.exists(opt$batches)) {
    out <- c(out, readLines(opt$batches, encoding = "UTF-8"), "")
  }
  # The thorough repair mode's section, measured by hand (bench/thorough).
  thorough <- file.path(opt$out, "thorough", "RESULTS.md")
  if (file.exists(thorough)) out <- c(out, readLines(thorough, encoding = "UTF-8"), "")
  if (!is.null(core) && nrow(core)) {
    core_rows <- data.frame(task = core$task, input = core$input, system = core$system,
                            "time ms" = fmt_ms(core$seconds), "MB/s" = sprintf("%.0f", core[["MB/s"]]),
                            check.names = FALSE, stringsAsFactors = FALSE)
    out <- c(out, "## Core micro-benchmark (C++, no R)", "",
             "bench/core/bench_core.cpp, built with the package's flags: CPU time per run. simdjson keeps one parser across runs, as it is meant to be used.",
             "", md_table(core_rows))
  }
  out <- c(out, "![Throughput per input and system](throughput.png)", "")
  writeLines(out, file.path(opt$out, "RESULTS.md"), useBytes = TRUE)
  plot_throughput(results, file.path(opt$out, "throughput.png"))
  message("wrote ", file.path(opt$out, "RESULTS.md"), " and throughput.png")
}
