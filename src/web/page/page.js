// The page: draws the screen module's cells, turns keyboard events into the
// PC keys the dialogue reads, and runs the batch in a Web Worker.
'use strict';

const ROWS = 25, COLUMNS = 80;

// SpecialKey's values (console/key.h), in its order.
const SPECIAL = {
    up: 1, down: 2, left: 3, right: 4, home: 5, end: 6, pageUp: 7, pageDown: 8, insert: 9, del: 10,
    f1: 11, shiftTab: 23, ctrlBreak: 24, printScreen: 25,
};
const SPECIAL_OF_KEY = {
    ArrowUp: SPECIAL.up, ArrowDown: SPECIAL.down, ArrowLeft: SPECIAL.left, ArrowRight: SPECIAL.right,
    Home: SPECIAL.home, End: SPECIAL.end, PageUp: SPECIAL.pageUp, PageDown: SPECIAL.pageDown,
    Insert: SPECIAL.insert, Delete: SPECIAL.del, Pause: SPECIAL.ctrlBreak, Cancel: SPECIAL.ctrlBreak,
    PrintScreen: SPECIAL.printScreen,
};

// A key packed as the screen module unpacks it (web/key_code.h).
function packKey(code, special, shift, ctrl, alt) {
    return code | (special << 8) | (shift ? 1 << 16 : 0) | (ctrl ? 1 << 17 : 0) | (alt ? 1 << 18 : 0);
}

// ---- the screen -------------------------------------------------------------------

class Screen {
    constructor(element, cursor) {
        this.element = element;
        this.cursor = cursor;
        this.cells = [];
        this.codes = new Uint8Array(ROWS * COLUMNS * 2).fill(255);
        for (let r = 0; r < ROWS; ++r) {
            const row = document.createElement('div');
            row.className = 'row';
            for (let c = 0; c < COLUMNS; ++c) {
                const cell = document.createElement('span');
                cell.textContent = ' ';
                cell.className = 'f7 b0';
                row.appendChild(cell);
                this.cells.push(cell);
            }
            element.appendChild(row);
        }
        this.glyphs = null;
    }

    // The glyph of each code of the PC code page, from the program's own table.
    useGlyphs(glyphOf) {
        this.glyphs = [];
        for (let code = 0; code < 256; ++code) this.glyphs.push(String.fromCodePoint(glyphOf(code)));
        this.codeOfGlyph = new Map();
        for (let code = 32; code < 256; ++code)
            if (code !== 127) this.codeOfGlyph.set(this.glyphs[code], code);
    }

    show(bytes, cursorRow, cursorColumn, cursorVisible, halfBlock) {
        for (let i = 0; i < ROWS * COLUMNS; ++i) {
            const code = bytes[2 * i], attribute = bytes[2 * i + 1];
            if (this.codes[2 * i] === code && this.codes[2 * i + 1] === attribute) continue;
            this.codes[2 * i] = code;
            this.codes[2 * i + 1] = attribute;
            const cell = this.cells[i];
            cell.textContent = this.glyphs[code];
            cell.className = 'f' + (attribute & 15) + ' b' + ((attribute >> 4) & 7) + (attribute & 128 ? ' k' : '');
        }
        const style = this.cursor.style;
        style.left = 'calc(var(--cw) * ' + (cursorColumn - 1) + ')';
        style.top = 'calc(var(--ch) * ' + (cursorRow - 1) + ')';
        this.cursor.className = (halfBlock ? 'half' : 'underline') + (cursorVisible ? ' on' : '');
    }

    bell() {
        this.element.classList.add('flash');
        setTimeout(() => this.element.classList.remove('flash'), 120);
    }

    // The largest whole-pixel cells that fit the window: 80 columns, 25 rows.
    fit() {
        const width = window.innerWidth - 16, height = window.innerHeight - 64;
        const ch = Math.max(8, Math.floor(Math.min(height / ROWS, (width / COLUMNS) * 2)));
        const cw = Math.max(4, Math.floor(ch / 2));
        const root = this.element.style;
        root.setProperty('--cw', cw + 'px');
        root.setProperty('--ch', ch + 'px');
        root.setProperty('--fs', Math.floor(ch * 0.8) + 'px');
        root.width = cw * COLUMNS + 'px';
        root.height = ch * ROWS + 'px';
    }

    // The code of a typed character, or null when the code page has none.
    codeOf(text) {
        const c = text.codePointAt(0);
        if (c >= 32 && c <= 126) return c;
        const code = this.codeOfGlyph.get(text);
        return code === undefined ? null : code;
    }
}

// ---- the keyboard ------------------------------------------------------------

// The key code of one keydown event, as the terminal layer gives it for the
// same keystroke; null for events that are no key of the PC keyboard.
function keyOfEvent(event, screen) {
    const shift = event.shiftKey, ctrl = event.ctrlKey, alt = event.altKey;
    const k = event.key;
    if (k in SPECIAL_OF_KEY) return packKey(0, SPECIAL_OF_KEY[k], shift, ctrl, alt);
    const f = /^F([1-9]|1[0-2])$/.exec(k);
    if (f) return packKey(0, SPECIAL.f1 + Number(f[1]) - 1, shift, ctrl, alt);
    if (k === 'Tab') return shift ? packKey(0, SPECIAL.shiftTab, false, ctrl, alt) : packKey(9, 0, false, false, alt);
    if (k === 'Enter') return packKey(13, 0, false, false, alt);
    if (k === 'Backspace') return packKey(8, 0, false, false, alt);
    if (k === 'Escape') return packKey(27, 0, false, false, alt);
    if (k.length > 2 || [...k].length !== 1) return ctrl && !alt ? controlKey(event) : null;
    // AltGr (Ctrl+Alt on some systems) gives a character of its own, which is typed as such.
    const altGraph = event.getModifierState && event.getModifierState('AltGraph');
    if (ctrl && !alt && !altGraph) return controlKey(event);
    if (alt && !altGraph && !ctrl) {
        const code = event.code.startsWith('Key') ? event.code.charCodeAt(3) + 32
                   : event.code.startsWith('Digit') ? event.code.charCodeAt(5) : screen.codeOf(k);
        return code === null ? null : packKey(code, 0, false, false, true);
    }
    const code = screen.codeOf(k);
    return code === null ? -1 : packKey(code, 0, false, false, false);  // -1: a bell, nothing typed
}

// Ctrl with a letter gives 1-26, Ctrl+2 0, Ctrl+[ \ ] ^ _ 27-31, as a terminal sends them.
function controlKey(event) {
    const code = event.code;
    if (code.startsWith('Key')) return packKey(code.charCodeAt(3) - 64, 0, false, false, false);
    const others = { Digit2: 0, BracketLeft: 27, Backslash: 28, BracketRight: 29, Digit6: 30, Minus: 31 };
    return code in others ? packKey(others[code], 0, false, false, false) : null;
}

class Keys {
    constructor() {
        this.queue = [];
        this.taken = 0;
        this.waitingNow = false;
        this.runs = 0;
        this.bells = 0;
    }
    push(key) { this.queue.push(key); }
    keyCount() { return this.queue.length; }
    takeKey() { ++this.taken; return this.queue.shift(); }
    dropKeys() { this.queue.length = 0; }
}

// ---- the interactive program -----------------------------------------------------

function startScreen() {
    const screen = new Screen(document.getElementById('screen'), document.getElementById('cursor'));
    const keys = new Keys();
    screen.fit();
    window.addEventListener('resize', () => screen.fit());
    const element = screen.element;
    element.addEventListener('keydown', (event) => {
        if (event.isComposing) return;
        const key = keyOfEvent(event, screen);
        if (key === null) return;
        event.preventDefault();
        if (key === -1) screen.bell();
        else keys.push(key);
    });
    element.addEventListener('paste', (event) => {
        event.preventDefault();
        const text = (event.clipboardData || window.clipboardData).getData('text').replace(/\r\n?/g, '\n');
        for (const ch of text) {
            if (ch === '\n') keys.push(packKey(13, 0, false, false, false));
            else if (ch === '\t') keys.push(packKey(9, 0, false, false, false));
            else {
                const code = screen.codeOf(ch);
                if (code !== null) keys.push(packKey(code, 0, false, false, false));
            }
        }
    });
    element.addEventListener('mousedown', () => element.focus());
    element.focus();

    const hooks = {
        keyCount: () => keys.keyCount(),
        takeKey: () => keys.takeKey(),
        dropKeys: () => keys.dropKeys(),
        show: (bytes, row, column, visible, half) => screen.show(bytes, row, column, visible, half),
        bell: () => { ++keys.bells; screen.bell(); },
        waiting: (w) => { keys.waitingNow = !!w; },
        runStarted: () => { ++keys.runs; },
    };
    // For the browser tests: what the page shows and how far the program has read.
    window.pipevalPage = {
        screen, keys,
        state: () => ({ taken: keys.taken, queued: keys.queue.length, waiting: keys.waitingNow, runs: keys.runs,
                       bells: keys.bells }),
        type: (packed) => packed.forEach((k) => keys.push(k)),
    };
    createPipevalScreen({
        pipevalScreen: hooks,
        preRun: [(m) => { screen.useGlyphs((code) => m._pipeval_glyph(code)); }],
    }).then((m) => {
        if (!screen.glyphs) screen.useGlyphs((code) => m._pipeval_glyph(code));
    });
}

// ---- the batch ----------------------------------------------------------------------

function workerSource() {
    return 'var _scriptDir;\nvar createPipevalBatch = ' + createPipevalBatch.toString() + ';\n(' +
        pipevalWorkerMain.toString() + ')();\n';
}

function optionsOf(form) {
    const options = [];
    for (const field of form.elements) {
        if (!field.name || !field.name.startsWith('--')) continue;
        if (field.type === 'checkbox') {
            if (field.checked) options.push(field.name);
        } else if (field.name === '--column') {
            for (const item of field.value.split(',')) if (item.trim()) options.push('--column', item.trim());
        } else if (field.value.trim() !== '') {
            if (field.name === '--delimiter' && field.value === ',') continue;
            options.push(field.name, field.value.trim());
        }
    }
    return options;
}

function downloadLink(bytes, name, type) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([bytes], { type }));
    a.download = name;
    a.textContent = 'Download ' + name;
    a.id = 'download-' + name.replace(/\W/g, '-');
    return a;
}

// The list's own name, for the messages; a name no file system could hold
// (none at all, "." or "..", one with a slash) is replaced.
function listName(name) {
    return !name || name === '.' || name === '..' || name.includes('/') ? 'list.csv' : name;
}

function startBatch() {
    const form = document.getElementById('batch-form');
    const fileInput = document.getElementById('file');
    const drop = document.getElementById('drop');
    const run = document.getElementById('run');
    const progress = document.getElementById('progress');
    const status = document.getElementById('status');
    const messages = document.getElementById('messages');
    const downloads = document.getElementById('downloads');
    let chosen = null;
    let worker = null;

    function choose(file) {
        chosen = file;
        run.disabled = !file;
        status.textContent = file ? file.name + ' (' + file.size + ' bytes)' : '';
    }
    fileInput.addEventListener('change', () => choose(fileInput.files[0] || null));
    drop.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
    drop.addEventListener('dragleave', () => drop.classList.remove('over'));
    drop.addEventListener('drop', (e) => {
        e.preventDefault();
        drop.classList.remove('over');
        if (e.dataTransfer.files.length) choose(e.dataTransfer.files[0]);
    });

    window.pipevalBatch = { lastResult: null };
    form.addEventListener('submit', async (event) => {
        event.preventDefault();
        if (!chosen) return;
        if (!worker) worker = new Worker(URL.createObjectURL(new Blob([workerSource()], { type: 'text/javascript' })));
        const input = new Uint8Array(await chosen.arrayBuffer());
        const profileFile = document.getElementById('profile').files[0];
        const profile = profileFile ? new Uint8Array(await profileFile.arrayBuffer()) : null;
        const format = form.elements['--format'].value;
        const lines = Math.max(1, input.reduce((n, b) => n + (b === 10), 0));
        run.disabled = true;
        downloads.textContent = '';
        messages.textContent = '';
        progress.hidden = false;
        progress.value = 0;
        status.textContent = 'assessing ' + chosen.name;
        window.pipevalBatch.lastResult = null;
        worker.onmessage = (e) => {
            const m = e.data;
            if (m.progress) {
                progress.value = Math.min(1, m.progress.records / lines);
                status.textContent = m.progress.records + ' records';
                return;
            }
            progress.value = 1;
            run.disabled = false;
            messages.textContent = m.messages;
            status.textContent = (m.status === 2 ? 'stopped: ' : 'done: ') + 'exit status ' + m.status +
                (m.seconds !== undefined ? ', ' + m.seconds.toFixed(2) + ' s' : '');
            if (m.output) downloads.appendChild(downloadLink(m.output, 'results.' + format,
                                                              format === 'csv' ? 'text/csv' : 'application/jsonl'));
            if (m.report) downloads.appendChild(downloadLink(m.report, 'report.html', 'text/html'));
            if (m.segments) downloads.appendChild(downloadLink(m.segments, 'segments.csv', 'text/csv'));
            window.pipevalBatch.lastResult = m;
        };
        worker.postMessage({
            input, inputName: listName(chosen.name), extension: format,
            options: optionsOf(form), wantReport: form.elements.report.checked, profile,
            profileName: profileFile ? listName(profileFile.name) : null,
            wantSegments: form.elements.segments.checked,
        }, profile ? [input.buffer, profile.buffer] : [input.buffer]);
    });
}

// ---- tabs -----------------------------------------------------------------------

function startTabs() {
    const panels = { screen: document.getElementById('screen-panel'), batch: document.getElementById('batch-panel') };
    for (const name of Object.keys(panels)) {
        document.getElementById('tab-' + name).addEventListener('click', () => {
            for (const other of Object.keys(panels)) {
                panels[other].hidden = other !== name;
                document.getElementById('tab-' + other).classList.toggle('active', other === name);
            }
            if (name === 'screen') document.getElementById('screen').focus();
        });
    }
}

startTabs();
startScreen();
startBatch();
