// The batch in the browser: `pipeval assess` itself, run in a Web Worker on
// files the page puts into the in-memory file system (page/worker.js). The
// batch library is built without threads here (PIPEVAL_BATCH_SERIAL): its
// serial path, one record after another.
#include <emscripten.h>
#include <sys/stat.h>

#include "batch/run.h"
#include "cli/command_line.h"

EM_JS(void, pageProgress, (double records), {
    if (Module.pipevalProgress) Module.pipevalProgress(records);
});

namespace {

void showProgress(std::size_t records) { pageProgress(static_cast<double>(records)); }

}  // namespace

int main(int argc, char** argv) {
    // The in-memory file system starts with a mask of 0777, which would leave
    // the files the command writes unreadable to the page: the usual mask instead.
    umask(022);
    pipeval::batch::setProgressObserver(showProgress);
    return pipeval::runCommandLine(argc, argv);
}
