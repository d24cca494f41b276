// The batch in the browser: `pipeval assess` itself, run in a Web Worker on
// files the page puts into the in-memory file system (page/worker.js).
#include "cli/command_line.h"

int main(int argc, char** argv) { return pipeval::runCommandLine(argc, argv); }
