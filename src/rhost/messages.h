// The fixed texts of the argument refusals: what an R user sees when a
// routine does not accept one of its arguments.
#pragma once

namespace mendora::rhost {

inline constexpr const char* kMustNotBeNa = "Must not be NA.";
inline constexpr const char* kExpectedNonZeroLength = "Expected non zero length";
// Each of these is followed by a short description of the value received.
inline constexpr const char* kExpectedSingleValue = "Expected a single value, got ";
inline constexpr const char* kExpectedCharacter = "Expected a character string, got ";
inline constexpr const char* kExpectedLogical = "Expected a logical value, got ";
inline constexpr const char* kExpectedRaw = "Expected a raw vector, got ";
// "Invalid UTF-8 in {argument}: the string must be valid UTF-8"
inline constexpr const char* kInvalidUtf8Prefix = "Invalid UTF-8 in ";
inline constexpr const char* kInvalidUtf8Suffix = ": the string must be valid UTF-8";
// A character vector too long for one R string.
inline constexpr const char* kStringTooLong = "Result too long for an R character string";

}  // namespace mendora::rhost
