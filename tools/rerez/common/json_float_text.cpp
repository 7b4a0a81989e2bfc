// json_float_text.cpp: JsonFloat's text without the library's digit search where it is known.
//
// The library writes a double with Grisu2, which finds a shortest text of the double's rounding
// interval, though not always the shortest there is. JsonFloat's double is the one nearest a
// decimal D of at most 15 digits (v's shortest text, for some integers the integer itself); no
// shorter decimal lies within that double's interval, and no other of D's length, as those are
// 1e-15 or more apart relatively and the interval is 2^-52 wide. So where D lies inside the interval with room to spare for Grisu2's
// 64-bit arithmetic, Grisu2 finds D, and D's digits are laid out here as the library lays out
// its own; elsewhere (D near the interval's edge, or D beyond the powers of ten a double holds
// exactly) the library's own formatter writes the double. Checked over all 2^32 floats.
#include "tools/rerez/common/json_float_text.h"

#include <nlohmann/json.hpp>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace rerez::tool {
namespace {

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// the decimal of a shortest text: digits * 10^exponent, digits without trailing zeros
struct Decimal {
  uint64_t digits = 0;
  char text[24];  // the digits as text
  int count = 0;  // of digits
  int exponent = 0;
};

// text is to_chars's shortest form of a finite non-zero float ("1e-05", "0.0015", "16777216")
Decimal ParseDecimal(const char* text, const char* end) {
  Decimal d;
  bool point = false;
  const char* p = text;
  for (; p < end && *p != 'e'; ++p) {
    if (*p == '.') {
      point = true;
      continue;
    }
    if (point) --d.exponent;
    if (d.count == 0 && *p == '0') continue;  // a leading zero
    if (d.count == static_cast<int>(sizeof d.text)) return Decimal{};  // never: a float has fewer
    d.digits = d.digits * 10 + static_cast<uint64_t>(*p - '0');
    d.text[d.count++] = *p;
  }
  if (p < end) {
    int e = 0;
    std::from_chars(p + (p[1] == '+' ? 2 : 1), end, e);
    d.exponent += e;
  }
  for (; d.count > 0 && d.digits % 10 == 0; d.digits /= 10) --d.count, ++d.exponent;
  return d;
}

// whether d is safely far from the edges of the rounding interval of the double nearest it for
// Grisu2 to find d itself
bool GrisuFinds(const Decimal& d) {
  if (d.count == 0 || d.count > 15 || d.exponent < -22 || d.exponent > 22) return false;
  const double digits = static_cast<double>(d.digits);  // exact: fewer than 2^53
  const double scale = kPowersOfTen[d.exponent < 0 ? -d.exponent : d.exponent];  // exact
  // one correctly rounded operation of exact operands gives the nearest double, as strtod does;
  // the fused residual is exact: d - nearest, times scale when dividing
  double nearest = 0, residual = 0;
  if (d.exponent >= 0) {
    nearest = digits * scale;
    residual = std::fma(digits, scale, -nearest);
  } else {
    nearest = digits / scale;
    residual = std::fma(-nearest, scale, digits);
  }
  if (residual == 0) return true;
  // half the gap to the neighbour on d's side; room of 1/32 of it is far more than Grisu2's
  // boundaries are off by (a few parts in 2^64)
  // the next double away from 0 or towards it (nearest is positive and finite)
  const uint64_t bits = std::bit_cast<uint64_t>(nearest);
  const double neighbour = std::bit_cast<double>(residual > 0 ? bits + 1 : bits - 1);
  const double room = std::fabs(neighbour - nearest) * 0.5 * (31.0 / 32.0) * (d.exponent < 0 ? scale : 1.0);
  return std::fabs(residual) < room;
}

// the library's layout of digits * 10^exponent (its format_buffer): fixed from 1e-4 up to below
// 1e15 with ".0" after an integer, exponents of two digits at least otherwise
char* Layout(const Decimal& d, char* out) {
  const char* digits = d.text;
  const int k = d.count;
  const int n = k + d.exponent;  // the decimal point's place after the first digit
  if (k <= n && n <= 15) {
    std::memcpy(out, digits, static_cast<size_t>(k));
    std::memset(out + k, '0', static_cast<size_t>(n - k));
    out += n;
    *out++ = '.';
    *out++ = '0';
    return out;
  }
  if (0 < n && n <= 15) {
    std::memcpy(out, digits, static_cast<size_t>(n));
    out[n] = '.';
    std::memcpy(out + n + 1, digits + n, static_cast<size_t>(k - n));
    return out + k + 1;
  }
  if (-4 < n && n <= 0) {
    *out++ = '0';
    *out++ = '.';
    std::memset(out, '0', static_cast<size_t>(-n));
    std::memcpy(out - n, digits, static_cast<size_t>(k));
    return out - n + k;
  }
  *out++ = digits[0];
  if (k > 1) {
    *out++ = '.';
    std::memcpy(out, digits + 1, static_cast<size_t>(k - 1));
    out += k - 1;
  }
  *out++ = 'e';
  const int e = n - 1;
  *out++ = e < 0 ? '-' : '+';
  const int magnitude = e < 0 ? -e : e;
  if (magnitude < 10) *out++ = '0';
  return std::to_chars(out, out + 4, magnitude).ptr;
}

}  // namespace

char* WriteJsonFloat(float v, char* out) {
  if (!std::isfinite(v)) {
    std::memcpy(out, "null", 4);
    return out + 4;
  }
  const bool negative = std::signbit(v);
  if (v == 0) {
    // the library writes either zero's double so
    if (negative) *out++ = '-';
    std::memcpy(out, "0.0", 3);
    return out + 3;
  }
  char text[32];
  const char* end = std::to_chars(text, text + sizeof text, v).ptr;
  const Decimal decimal = ParseDecimal(text + (negative ? 1 : 0), end);
  if (GrisuFinds(decimal)) {
    if (negative) *out++ = '-';
    return Layout(decimal, out);
  }
  // JsonFloat's double, correctly rounded as strtod rounds it, in the library's own form
  double nearest = 0;
  std::from_chars(text, end, nearest);
  return nlohmann::detail::to_chars(out, out + 32, nearest);
}

}  // namespace rerez::tool
