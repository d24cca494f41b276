// The batch in the browser: `pipeval assess` itself, run in a Web Worker on
// files the page puts into the in-memory file system (page/worker.js).
#include <sys/stat.h>

#include "cli/command_line.h"

int main(int argc, char** argv) {
    // The in-memory file system starts with a mask of 0777, which would leave
    // the files the command writes unreadable to the page: the usual mask instead.
    umask(022);
    return pipeval::runCommandLine(argc, argv);
}
