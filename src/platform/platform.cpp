#include "platform/platform.h"

namespace pipeval {

// Placeholder until the terminal layer lands: no observer, the empty keyboard.
void startPlatform() {}
void stopPlatform() {}

}  // namespace pipeval
