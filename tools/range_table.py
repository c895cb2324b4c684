"""The C++ header both Unicode table generators write: a sorted array of
inclusive code point ranges (repair/text/code_point_ranges.h) inside a namespace
of its own, for the binary search that header provides."""


def render_range_table(header_comment, namespace, array_name, ranges, extra_lines=()):
    rows = []
    for i in range(0, len(ranges), 4):
        chunk = ranges[i:i + 4]
        rows.append("    " + " ".join(f"{{0x{a:05X}, 0x{b:05X}}}," for a, b in chunk))
    return "\n".join([
        *header_comment,
        "#pragma once",
        "",
        '#include "repair/text/code_point_ranges.h"',
        "",
        "namespace mendora {",
        f"namespace {namespace} {{",
        "",
        *extra_lines,
        f"inline constexpr CodePointRange {array_name}[] = {{",
        *rows,
        "};",
        "",
        f"}}  // namespace {namespace}",
        "}  // namespace mendora",
        "",
    ])
