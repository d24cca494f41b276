#pragma once
#include "numeric/run_time_errors.h"

namespace pipeval {

// A refusal of the console (a display set-up it does not offer, a template it
// cannot print through, a value that is no number) is a run-time error of the
// program. The run-time frame gives each console the handler that reports it;
// the handler does not return.
using FaultHandler = void (*)(int errorNumber, ErrorLocation where);

// The handler of a console that has none: says so on standard error and aborts.
[[noreturn]] void faultWithNoHandler(int errorNumber, ErrorLocation where);

// The fixed report address of each refusal.
namespace fault_site {
inline constexpr ErrorLocation kScreenModeNothing{0x1D3E, 0x0031};
inline constexpr ErrorLocation kScreenModeMode{0x1D3E, 0x0047};
inline constexpr ErrorLocation kScreenModePage{0x1D3E, 0x0068};
inline constexpr ErrorLocation kWidthNothing{0x1D3E, 0x00A2};
inline constexpr ErrorLocation kWidthColumns{0x1D3E, 0x00B9};
inline constexpr ErrorLocation kWidthRows{0x1D3E, 0x00D4};
inline constexpr ErrorLocation kColoursNothing{0x1D3E, 0x0113};
inline constexpr ErrorLocation kColoursValue{0x1D3E, 0x0139};
inline constexpr ErrorLocation kNumberNotFinite{0x1D3E, 0x01F6};
inline constexpr ErrorLocation kTemplateNoField{0x1E05, 0x0052};
inline constexpr ErrorLocation kTemplateTextInNumericField{0x1E05, 0x0097};
inline constexpr ErrorLocation kTemplateNumberInTextField{0x1E05, 0x00E3};
inline constexpr ErrorLocation kTemplateFieldTooWide{0x1E05, 0x0104};
}  // namespace fault_site

}  // namespace pipeval
