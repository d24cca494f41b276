// The mark of the format this engine library computes in (numeric/working_format.h).
#include "numeric/working_format.h"

#if defined(PIPEVAL_SOFT_FLOAT)
extern "C" const char pipeval_working_format_software = 0;
#else
extern "C" const char pipeval_working_format_x87 = 0;
#endif
