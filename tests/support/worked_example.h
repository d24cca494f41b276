#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace pipeval::testing {

// The menu prompt as it wraps from column 1: its 80th character is a space.
inline constexpr std::string_view kMenuRow1 =
    "PRESS<1> FOR MORE CORROSION EVALUATIONS ON SAME PIPE, OR <2> FOR CORROSION      ";
inline constexpr std::string_view kMenuRow2 = " EVALUATIONS ON DIFFERENT PIPE, OR  <CTRL+Break> TO QUIT.? ";

// Rows 1-20 of the screen after the worked example (MAOP 1000, D 24, t .375,
// SMYS 52000, F .72, d .1, L 6), up to the menu prompt waiting for its answer.
inline std::vector<std::string> workedExampleResultRows() {
    return {
        "                     ---INPUTTED DATA---",
        "",
        "PIPE DIAMETER  (D)= 24 In.     DESIGN FACTOR(F)= .72 ",
        "WALL THICKNESS(t) = .375 In.   MAX.COR.DPTH(d) = .1 In.",
        "SMYS              = 52000 PSI  MAX COR.LGTH(L) = 6 In.",
        "",
        "                          MAOP  = 1000 PSI",
        "",
        "                       ---CALCULATED DATA---",
        "",
        "                  INTERMEDIATE FACTOR  (A)=  1.786",
        "",
        "  DESIGN PRESS.(P)= 1170 PSI SAFE PRESS.(P') = 1159 PSI",
        "",
        "PIPE MAY BE OPERATED SAFELY AT MAOP, 1000 PSI",
        "WITH CORR.LNGTH. 6 In., MAXIMUM DEPTH IS 0.2020 In.   A =  1.786",
        "WITH CORR.DEPTH .1 In., MAX. LENGTH IS  13.440 In. A =   4.000",
        "",
        std::string(kMenuRow1),
        std::string(kMenuRow2),
    };
}

}  // namespace pipeval::testing
