#pragma once

namespace pipeval {

// The assessment constants. All but K_THOUSAND, K_A_LIMIT and K_A_INFINITE are
// single-precision values widened to doubles, so they are not the decimal
// numbers they stand for (K_DEEP is 0.800000011920928955078125), and the
// printed figures depend on exactly these values.
inline constexpr double K_DEEP = 0.8f;          // 80 % of the wall
inline constexpr double K_SHALLOW = 0.1f;       // 10 % of the wall
inline constexpr double K_A_COEFF = 0.893f;     // coefficient of the factor A
inline constexpr double K_FLOW = 1.1f;          // flow stress over SMYS
inline constexpr double K_TWO_THIRDS = 2.0f / 3.0f;
inline constexpr double K_THOUSAND = 1000;
inline constexpr double K_MILLI = 0.001f;
// The single-precision 1.12 times 1000; the product is exact in a double.
inline constexpr double K_LEN_MILLI = static_cast<double>(1.12f) * 1000;
inline constexpr double K_A_LIMIT = 4;     // short defects have A <= 4; cap of aAllow
inline constexpr double K_A_INFINITE = 5;  // aAllow of an infinite allowable length

}  // namespace pipeval
