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

    function makeDirectory(path) {
        try { module.FS.mkdir(path); } catch (e) { /* made by an earlier run */ }
    }

    // One run of `pipeval assess` on the list: its exit status, the files it wrote, what it said.
    // The list is read under its own name from the working directory, so that the
    // messages name the file as the user knows it; the outputs go to a directory of
    // their own, where no list's name can meet them.
    function assess(job) {
        const dir = '/lists', outputs = '/outputs';
        [dir, outputs].forEach(makeDirectory);
        module.FS.chdir(dir);
        const input = job.inputName;
        const output = outputs + '/results.' + job.extension;
        const report = outputs + '/report.html';
        const segments = outputs + '/segments.csv';
        [output, report, segments].forEach(removeIfThere);
        module.FS.writeFile(input, job.input);
        const args = ['assess', '-o', output, '-q'].concat(job.options);
        // The profiles under their own name beside the list, for the messages.
        const profile = !job.profile ? null : job.profileName !== input ? job.profileName : 'profiles of ' + input;
        if (profile) {
            module.FS.writeFile(profile, job.profile);
            args.push('--profile=' + profile);  // a name that begins with "-" is still the file
        }
        if (job.wantReport) args.push('--report', report);
        if (job.wantSegments) args.push('--segments', segments);
        args.push('--', input);  // a name that begins with "-" is still the list
        messages = '';
        const started = performance.now();
        const status = module.callMain(args);
        const seconds = (performance.now() - started) / 1000;
        const result = { done: true, status, messages, seconds,
                         output: readIfThere(output), report: job.wantReport ? readIfThere(report) : null,
                         segments: job.wantSegments ? readIfThere(segments) : null };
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
                result = { done: true, status: 2, messages: messages + String(e) + '\n', output: null, report: null,
                           segments: null };
            }
            const transfer = [result.output, result.report, result.segments].filter((b) => b).map((b) => b.buffer);
            postMessage(result, transfer);
        });
    };
}
