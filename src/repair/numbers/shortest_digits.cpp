// Shortest digits by one scaling with a 126-bit power of ten (in the manner
// of Giulietti's Schubfach): with k = floor(log10 of the rounding interval's
// width), the interval holds at least one multiple of 10^k and at most one
// of 10^(k+1), so the answer is the multiple of 10^(k+1) if it lies inside,
// else the one or nearer of the two multiples of 10^k around the double.
// Everything is in units of a quarter of the double's last place, scaled by
// 10^-k, and rounded to odd: a value that is an integer stays exact, any
// other is odd, so comparisons with multiples of four come out right.
#include "repair/numbers/shortest_digits.h"

#include <cstring>

#include "repair/numbers/multiply_128.h"
#include "repair/numbers/power_of_ten_table.h"

namespace mendora {

namespace {

constexpr int kMantissaBits = 52;
constexpr int kExponentBias = 1023;
constexpr std::uint64_t kHiddenBit = std::uint64_t{1} << kMantissaBits;

int floor_log10_pow2(int q) { return static_cast<int>((q * kLog10Of2Times2To41) >> 41); }

int floor_log10_three_quarters_pow2(int q) {
  return static_cast<int>((q * kLog10Of2Times2To41 - kLog10OfThreeQuartersTimes2To41) >> 41);
}

int floor_log2_pow10(int e) { return static_cast<int>((e * kLog2Of10Times2To38) >> 38); }

// floor(g * scaled / 2^128), made odd when the true quotient is not an
// integer. The table's entry exceeds the true power by less than one unit,
// so an exact integer shows a remainder of 0 or 1 in the top word.
std::uint64_t round_to_odd(const std::uint64_t* g, std::uint64_t scaled) {
  const std::uint64_t carry_in = multiply_64x64(g[1], scaled).high;
  const Product128 upper = multiply_64x64(g[0], scaled);
  const std::uint64_t fraction = upper.low + carry_in;
  const std::uint64_t integer = upper.high + (fraction < carry_in ? 1 : 0);
  return integer | (fraction > 1 ? 1 : 0);
}

}  // namespace

ShortestDecimal shortest_decimal(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const std::uint64_t fraction = bits & (kHiddenBit - 1);
  const int biased = static_cast<int>(bits >> kMantissaBits);

  // v = c * 2^q.
  std::uint64_t c = fraction;
  int q = 1 - kExponentBias - kMantissaBits;
  if (biased != 0) {
    c |= kHiddenBit;
    q = biased - kExponentBias - kMantissaBits;
  }

  // The interval's ends in quarters of 2^q: half a place on either side,
  // but only a quarter below a power of two, where the place halves.
  const bool ends_excluded = (c & 1) != 0;  // an odd c loses ties
  const std::uint64_t cb = c << 2;
  const std::uint64_t cbr = cb + 2;
  std::uint64_t cbl;
  int k;
  if (fraction != 0 || biased <= 1) {
    cbl = cb - 2;
    k = floor_log10_pow2(q);
  } else {
    cbl = cb - 1;
    k = floor_log10_three_quarters_pow2(q);
  }
  const int shift = q + floor_log2_pow10(-k) + 3;
  const std::uint64_t* g = kPowersOfTen[-k - kMinPowerOfTen];
  const std::uint64_t vb = round_to_odd(g, cb << shift);
  const std::uint64_t vbl = round_to_odd(g, cbl << shift) + ends_excluded;
  const std::uint64_t vbr = round_to_odd(g, cbr << shift) - ends_excluded;

  const std::uint64_t s = vb >> 2;
  if (s >= 10) {
    const std::uint64_t sp10 = s / 10 * 10;
    const std::uint64_t tp10 = sp10 + 10;
    const bool sp10_inside = vbl <= sp10 << 2;
    const bool tp10_inside = tp10 << 2 <= vbr;
    if (sp10_inside != tp10_inside) return {sp10_inside ? sp10 : tp10, k};
  }
  const std::uint64_t t = s + 1;
  const bool s_inside = vbl <= s << 2;
  const bool t_inside = t << 2 <= vbr;
  if (s_inside != t_inside) return {s_inside ? s : t, k};
  // Both inside: the nearer, and the even one on a tie.
  const std::uint64_t midpoint = (s + t) << 1;
  const bool take_s = vb < midpoint || (vb == midpoint && (s & 1) == 0);
  return {take_s ? s : t, k};
}

}  // namespace mendora
