#pragma once

namespace pipeval {

// On x86 the x87 unit computes in its 64-bit-significand extended format,
// rounding to nearest even, with every exception masked, and the SSE unit
// rounds doubles to nearest without flushing subnormals: failures are found
// by the engine's own checks, never by a trap.
// Every thread that assesses calls it first: the settings are per thread.
void setUpArithmetic();

}  // namespace pipeval
