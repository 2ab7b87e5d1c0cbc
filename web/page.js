// The page around the run core, which runs in a worker (worker.js): the settings table and
// its editing, the frames, the keys and their buttons, the address of a run, runs saved as
// downloads and opened from files. Every rule of the table, the run and its readout lives in
// the core; this script shows and forwards.
'use strict';

(() => {
  const TimerInterval = 100;  // ms between OK and the start of the run, as in the window
  const BusyAfterMs = 500;    // a pass that lasts longer shows that the page is working

  const $ = (id) => document.getElementById(id);
  const settings = $('settings'), grid = $('grdSettings').querySelector('tbody');
  const field = $('field'), canvas = $('canvas'), readout = $('readout'), chart = $('chart');
  const controls = $('controls'), status = $('status');
  const opening = $('opening'), runFile = $('runFile');
  const context = canvas.getContext('2d', { alpha: false });

  // The user's decimal separator, a point when the locale's is not one plain character.
  const separator = (() => {
    const part = new Intl.NumberFormat().formatToParts(1.5).find((p) => p.type === 'decimal');
    return part && part.value.length === 1 && part.value.charCodeAt(0) < 0x80 ? part.value : '.';
  })();

  const query = new URLSearchParams(location.search);
  // ?pause-at=N pauses the run after step N, to compare it with tolvessa-sim.
  const pauseAtText = query.get('pause-at');

  // What the page last heard of its run. A new run starts from a fresh one of these, and
  // its generation tells the passes of the run before to stop.
  const freshRun = (before = {}) => ({
    started: false, world: false, over: false, paused: false, stepsTaken: 0, pace: 0,
    newRunAllowed: false, chartShown: false, chart: null, readout: null,
    busyLine: before.busyLine ?? '', pauseAt: before.pauseAt ?? 0,
    generation: (before.generation ?? 0) + 1 });
  let run = freshRun();

  function report(message) {
    $('errorText').textContent = message;
    const dialog = $('errorReport');
    if (!dialog.open) dialog.showModal();
  }

  // ---- the worker: one request at a time per kind of answer, each with its reply --------

  let worker = null, nextId = 1;
  const waiting = new Map();
  function call(type, args = {}) {
    const id = nextId++;
    worker.postMessage({ id, type, ...args });
    return new Promise((done) => waiting.set(id, done));
  }
  function startWorker() {
    worker?.terminate();
    waiting.clear();
    worker = new Worker('worker.js');
    worker.onmessage = ({ data }) => {
      const done = waiting.get(data.id);
      waiting.delete(data.id);
      if (data.startFailed) report(`The page could not start: ${data.startFailed}`);
      else done(data);
    };
    worker.onerror = (event) => report(`The page could not start: ${event.message}`);
  }

  // ---- the settings table, edited as the window edits it ---------------------------------

  const inputs = () => Array.from(grid.querySelectorAll('input'));
  let current = null;     // the current cell: the one Tab comes back to
  let editStart = null;   // the text of the cell when its edit began; null when not editing

  function fillTable(cells) {
    grid.textContent = '';
    cells.forEach((texts, r) => {
      const row = grid.insertRow();
      texts.forEach((text, c) => {
        if (r === 0 || c === 0) {
          const th = document.createElement('th');
          th.textContent = text;
          row.appendChild(th);
          return;
        }
        const input = document.createElement('input');
        input.value = text;
        input.spellcheck = false;
        input.autocomplete = 'off';
        input.tabIndex = -1;
        input.dataset.row = r;
        input.dataset.col = c;
        input.setAttribute('aria-label', `${cells[r][0]} ${cells[0][c]}`);
        row.insertCell().appendChild(input);
      });
    });
    makeCurrent(inputs()[0], false);
    settings.hidden = false;
    $('butGo').focus();
  }

  function tableCells() {
    const cells = Array.from(grid.rows, (row) =>
      Array.from(row.cells, (cell) => cell.querySelector('input')?.value ?? cell.textContent));
    return cells;
  }

  // One cell of the table is in the tab order: Tab reaches the table once, at that cell.
  function makeCurrent(input, focus = true) {
    if (current) current.tabIndex = -1;
    current = input;
    current.tabIndex = 0;
    editStart = null;
    if (focus) {
      input.focus();
      input.select();
    }
  }

  function cellAt(row, col) {
    return grid.querySelector(`input[data-row="${row}"][data-col="${col}"]`);
  }

  const moves = { ArrowUp: [-1, 0], ArrowDown: [1, 0], ArrowLeft: [0, -1], ArrowRight: [0, 1] };

  function tableKey(event) {
    const input = event.target;
    const horizontal = event.key === 'ArrowLeft' || event.key === 'ArrowRight';
    if (event.key === 'Escape' && editStart !== null) {
      // Escape abandons the edit: the cell gets back what it held when the edit began.
      input.value = editStart;
      editStart = null;
      input.select();
    } else if (event.key === 'Tab') {
      // The table is one stop of the tab order, as in the window: OK comes next either way.
      $('butGo').focus();
    } else if (event.key in moves && (editStart === null || !horizontal)) {
      // Up and Down always move between cells; Left and Right move the caret while editing.
      const [dr, dc] = moves[event.key];
      const next = cellAt(Number(input.dataset.row) + dr, Number(input.dataset.col) + dc);
      if (next) makeCurrent(next);
    } else if (event.key === 'F2') {
      editStart = input.value;
      input.setSelectionRange(input.value.length, input.value.length);
    } else {
      return;
    }
    event.preventDefault();
  }

  grid.addEventListener('keydown', tableKey);
  grid.addEventListener('focusin', (event) => { if (event.target !== current) makeCurrent(event.target, false); });
  grid.addEventListener('beforeinput', (event) => { if (editStart === null) editStart = event.target.value; });
  grid.addEventListener('mousedown', (event) => {
    if (event.target.tagName === 'INPUT' && event.target === current) editStart ??= current.value;
  });

  // ---- OK and the run ------------------------------------------------------------------

  async function butGoClick(event) {
    event.preventDefault();
    if (run.started || !worker) return;
    run.started = true;
    const stored = await call('store', { cells: tableCells(), separator, pauseAfter: run.pauseAt });
    if (stored.refused) {
      run.started = false;
      report(stored.refused);
      return;
    }
    // The address now says what runs: a copy of it opens the same run anywhere.
    // Written out by hand: the commas stay commas, as the tool's flags have them.
    const pauseAt = pauseAtText === null ? '' : `&pause-at=${encodeURIComponent(pauseAtText)}`;
    history.replaceState(null, '', `?${stored.query}${pauseAt}`);
    settings.hidden = true;
    setTimeout(startRun, TimerInterval);
  }

  function showField() {
    field.hidden = false;
    controls.hidden = false;
    opening.hidden = true;
  }

  async function startRun() {
    const { generation } = run;
    showField();
    canvas.focus();
    busyLater();
    const built = await call('build');
    if (generation !== run.generation) return;
    notBusy();
    run.newRunAllowed = built.newRun;
    run.busyLine = built.busyLine;
    if (built.refused) {
      endRun(built.refused);
      return;
    }
    run.world = true;
    requestAnimationFrame(() => pass(generation));
  }

  // Ctrl+N: back to the table as it was at OK. The worker goes, with whatever step it is
  // in; a fresh one is a fresh start of the core, so OK then runs what a fresh page runs.
  function newRun() {
    run = freshRun(run);
    notBusy();
    redraw = true;
    showReadout(null);
    chart.hidden = true;
    field.hidden = true;
    controls.hidden = true;
    opening.hidden = false;
    status.textContent = '';
    startWorker();
    settings.hidden = false;
    $('butGo').focus();
  }

  function endRun(message) {
    run.over = true;
    run.readout = null;
    chart.hidden = true;
    notBusy();
    report(message);
  }

  let busyTimer = null;
  function busyLater() {
    clearTimeout(busyTimer);
    busyTimer = setTimeout(() => showBusy(run.busyLine), BusyAfterMs);
  }
  function notBusy() {
    clearTimeout(busyTimer);
    showBusy(null);
  }

  // While a step lasts, the step it is on shows in place of the readout, as in the window.
  function showBusy(line) {
    field.classList.toggle('busy', line !== null);
    showReadout(line === null ? run.readout : [line]);
  }

  function showReadout(lines) {
    readout.hidden = !lines;
    if (lines) readout.textContent = lines.join('\n');
  }

  function showState(state) {
    run.stepsTaken = state.stepsTaken;
    run.paused = state.paused;
    run.pace = state.pace;
    run.newRunAllowed = state.newRun;
    run.busyLine = state.busyLine;
    run.chartShown = state.chartShown;
    chart.hidden = !state.chartShown;
    if (state.chart) {
      run.chart = state.chart;
      drawChart(state.chart);
    }
    run.readout = state.readout ?? null;
    showReadout(run.readout);
    // A frame comes with the state that drew it.
    if (state.pixels)
      context.putImageData(new ImageData(state.pixels, canvas.width, canvas.height), 0, 0);
  }

  // One frame: the worker takes the steps the pace has made due and sends the frame; the
  // next is asked for at the next display refresh after it came.
  let redraw = true;
  async function pass(generation) {
    if (run.over || generation !== run.generation) return;
    busyLater();
    const state = await call('pass', { redraw });
    if (generation !== run.generation) return;
    notBusy();
    redraw = false;
    showState(state);
    if (state.fault) {
      endRun(state.fault);
      return;
    }
    requestAnimationFrame(() => pass(generation));
  }

  // The chart of the commonest molecules, laid out as the window draws it: the counts'
  // scale, a line per formula over the whole ring's width, and a legend with the latest
  // counts.
  function drawChart({ firstStep, lastStep, samplesKept, series }) {
    const c = chart.getContext('2d', { alpha: false });
    const width = chart.width, height = chart.height;
    const margin = 6, scaleWidth = 30, legendWidth = 92, swatch = 10, line = 14;
    c.fillStyle = '#101010';
    c.fillRect(0, 0, width, height);
    c.strokeStyle = '#606060';
    c.lineWidth = 1;
    c.strokeRect(0.5, 0.5, width - 1, height - 1);
    const plot = { left: margin + scaleWidth, top: margin + 5, right: width - margin - legendWidth,
                   bottom: height - margin - line - 2 };
    c.beginPath();
    c.moveTo(plot.left + 0.5, plot.top);
    c.lineTo(plot.left + 0.5, plot.bottom + 0.5);
    c.lineTo(plot.right, plot.bottom + 0.5);
    c.stroke();
    let highest = 1;
    for (const s of series) for (const count of s.counts) highest = Math.max(highest, count);
    c.font = '11px system-ui, sans-serif';
    c.fillStyle = '#c8c8c8';
    c.textBaseline = 'middle';
    c.textAlign = 'right';
    c.fillText(String(highest), plot.left - 4, plot.top);
    c.fillText('0', plot.left - 4, plot.bottom);
    c.textBaseline = 'top';
    c.fillText(String(lastStep), plot.right, plot.bottom + 3);
    c.textAlign = 'left';
    c.fillText(`step ${firstStep}`, plot.left, plot.bottom + 3);
    const xStep = (plot.right - plot.left) / (samplesKept - 1);
    const yScale = (plot.bottom - plot.top) / highest;
    c.lineWidth = 1;
    for (const s of series) {
      c.strokeStyle = s.colour;
      c.beginPath();
      s.counts.forEach((count, i) => c.lineTo(plot.left + xStep * i, plot.bottom - yScale * count));
      c.stroke();
    }
    c.textBaseline = 'middle';
    series.forEach((s, i) => {
      const top = margin + i * line;
      c.fillStyle = s.colour;
      c.fillRect(plot.right + 2 * margin, top + (line - swatch) / 2, swatch, swatch);
      c.fillStyle = '#c8c8c8';
      c.fillText(`${s.formula} ${s.counts.at(-1) ?? 0}`, plot.right + 2 * margin + swatch + 4, top + line / 2);
    });
  }

  async function copyFrame() {
    try {
      const blob = await new Promise((done) => canvas.toBlob(done, 'image/png'));
      await navigator.clipboard.write([new ClipboardItem({ 'image/png': blob })]);
      status.textContent = 'Frame copied.';
    } catch (error) {
      status.textContent = 'This browser does not let the page copy the frame.';
    }
  }

  // Ctrl+S: the run as it stands, downloaded.
  async function saveRun() {
    const saved = await call('save');
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([saved.bytes], { type: 'application/octet-stream' }));
    link.download = `tolvessa-step-${saved.step}.tolvessa`;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    status.textContent = `Saved as ${link.download}.`;
  }

  // A saved run from a file: it goes on in place of the table, of the run, or of one an
  // error ended; a file refused is reported and changes nothing.
  async function openRun(file) {
    const { generation } = run;
    const bytes = new Uint8Array(await file.arrayBuffer());
    const opened = await call('open', { bytes, fileName: file.name, pauseAfter: run.pauseAt });
    // A new run asked for meanwhile went on without it.
    if (generation !== run.generation) return;
    if (opened.refused) {
      report(opened.refused);
      return;
    }
    showState(opened);
    status.textContent = `Opened ${file.name} at step ${opened.stepsTaken}.`;
    if (run.world && !run.over) return;  // the passes go on with it
    run.started = run.world = true;
    run.over = false;
    settings.hidden = true;
    showField();
    canvas.focus();
    requestAnimationFrame(() => pass(generation));
  }

  runFile.addEventListener('change', () => {
    const file = runFile.files[0];
    runFile.value = '';
    if (file) openRun(file);
  });

  // The names the run's keys go by in every front end; '' for a key of no run.
  function runKeyName(event) {
    const ctrl = event.ctrlKey || event.metaKey;
    if (ctrl && !event.altKey && !event.shiftKey && event.key.toLowerCase() === 'c') return 'Ctrl+C';
    if (ctrl && !event.altKey && !event.shiftKey && event.key.toLowerCase() === 's') return 'Ctrl+S';
    if (ctrl && !event.altKey && !event.shiftKey && event.key.toLowerCase() === 'o') return 'Ctrl+O';
    if (ctrl && !event.altKey && !event.shiftKey && event.key.toLowerCase() === 'n') return 'Ctrl+N';
    if (ctrl || event.altKey) return '';
    return { ' ': 'Space', ArrowRight: 'Right', h: 'H', H: 'H', g: 'G', G: 'G', '+': '+', '-': '-' }[event.key] ?? '';
  }

  // Whether a key is one the run takes now: a saved run opens also from the table and after
  // an error, a new run once the core allows it, every other key needs a run going on.
  function takesKey(name) {
    if (name === 'Ctrl+O') return true;
    if (!settings.hidden) return false;
    return name === 'Ctrl+N' ? run.newRunAllowed : run.world && !run.over;
  }

  async function press(name) {
    if (!worker || !takesKey(name) || $('errorReport').open) return;
    // Answered here, from what the core last said: the worker may be deep in a long step.
    if (name === 'Ctrl+N') {
      newRun();
      return;
    }
    // The file chooser opens only while the key or click that asked for it is fresh.
    if (name === 'Ctrl+O') runFile.click();
    const state = await call('key', { name });
    if (!state.handled || name === 'Ctrl+O') return;
    if (run.world) showState(state);
    if (name === 'Ctrl+C') copyFrame();
    if (name === 'Ctrl+S') saveRun();
  }

  document.addEventListener('keydown', (event) => {
    const name = runKeyName(event);
    if (!name || !takesKey(name)) return;
    event.preventDefault();
    press(name);
  });
  settings.addEventListener('submit', butGoClick);
  for (const button of document.querySelectorAll('button[data-key]'))
    button.addEventListener('click', () => press(button.dataset.key));

  // For tests and for the curious: the run as the page last heard of it.
  window.tolvessa = {
    get stepsTaken() { return run.stepsTaken; },
    get paused() { return run.paused; },
    get over() { return run.over; },
    // Steps per second, or 0 for full speed.
    get pace() { return run.pace; },
    get chartShown() { return run.chartShown; },
    // The formulas of the chart last drawn, most first.
    get chartFormulas() { return run.chart?.series.map((s) => s.formula) ?? null; },
    get chartLastStep() { return run.chart?.lastStep ?? null; },
    digest: async () => (await call('digest')).digest,
    census: async () => (await call('digest')).census,
  };

  async function start() {
    if (location.protocol === 'file:') {
      report('Browsers run this page only from a web server, not from a file. Serve its ' +
             'folder, for instance with "make serve-web" in the source tree, or with ' +
             '"python3 -m http.server" in the folder, and open the address it prints.');
      return;
    }
    if (pauseAtText !== null) {
      if (!/^[0-9]+$/.test(pauseAtText) || Number(pauseAtText) < 1) {
        report(`'${pauseAtText}' is not a valid step to pause at.`);
      } else {
        run.pauseAt = Number(pauseAtText);
      }
    }
    startWorker();
    const table = await call('table', { separator, counts: query.get('counts'), redux: query.get('redux') });
    run.busyLine = table.busyLine;
    fillTable(table.cells);
    if (table.refused) report(table.refused);
  }
  start();
})();
