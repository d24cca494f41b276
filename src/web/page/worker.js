// The batch's Web Worker. Its source is put together by page.js from this
// function and the batch module's factory (createPipevalBatch), so that it
// runs from a page opened from disk too, where a worker cannot load a file.
function pipevalWorkerMain() {
    'use strict';
    let module = null;
    let messages = '';
    const ready = createPipevalBatch({
        print: (text) => { messages += text + '\n'; },
        printErr: (text) => { messages += text + '\n'; },
        pipevalProgress: (records) => postMessage({ progress: { records } }),
    }).then((m) => { module = m; });

    function readIfThere(path) {
        try { return module.FS.readFile(path); } catch (e) { return null; }
    }

    function removeIfThere(path) {
        try { module.FS.unlink(path); } catch (e) { /* not written */ }
    }

    // One run of `pipeval assess` on the list: its exit status, the files it wrote, what it said.
    function assess(job) {
        const dir = '/lists';
        try { module.FS.mkdir(dir); } catch (e) { /* made by an earlier run */ }
        const input = dir + '/' + job.inputName;
        const output = dir + '/results.' + job.extension;
        const report = dir + '/report.html';
        [output, report].forEach(removeIfThere);
        module.FS.writeFile(input, job.input);
        const args = ['assess', input, '-o', output, '-q'].concat(job.options);
        const profile = job.profile ? dir + '/profiles/' + job.profileName : null;
        if (profile) {
            try { module.FS.mkdir(dir + '/profiles'); } catch (e) { /* made by an earlier run */ }
            module.FS.writeFile(profile, job.profile);
            args.push('--profile', profile);
        }
        if (job.wantReport) args.push('--report', report);
        messages = '';
        const started = performance.now();
        const status = module.callMain(args);
        const seconds = (performance.now() - started) / 1000;
        const result = { done: true, status, messages, seconds,
                         output: readIfThere(output), report: job.wantReport ? readIfThere(report) : null };
        removeIfThere(input);
        if (profile) removeIfThere(profile);
        return result;
    }

    onmessage = (event) => {
        ready.then(() => {
            let result;
            try {
                result = assess(event.data);
            } catch (e) {
                result = { done: true, status: 2, messages: messages + String(e) + '\n', output: null, report: null };
            }
            const transfer = [result.output, result.report].filter((b) => b).map((b) => b.buffer);
            postMessage(result, transfer);
        });
    };
}
