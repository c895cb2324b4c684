// The one door to R's C interface: every R-facing file includes this header
// and no R header of its own, so the remapping switches are set once.
#pragma once

#define R_NO_REMAP
#define STRICT_R_HEADERS
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Parse.h>
#include <R_ext/Rdynload.h>
#include <R_ext/Riconv.h>
#include <R_ext/Visibility.h>
