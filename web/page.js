// The page around the WebAssembly core: the settings table, the run loop and the keys.
// Every rule of the world, of the table's texts and of its messages lives in the core; this
// script only moves text in and pixels out.
'use strict';

(() => {
  const TimerInterval = 100;     // ms between OK and the start of the run, as in the window
  const StepBudgetMs = 12;       // steps of one frame stop here, so the tab stays responsive
  const MaxStepsPerFrame = 64;
  const ReadoutRefreshMs = 250;
  const ReadoutSmoothing = 0.25;
  const MoleculesShown = 6;

  const $ = (id) => document.getElementById(id);
  const settings = $('settings'), grid = $('grdSettings').querySelector('tbody');
  const field = $('field'), canvas = $('canvas'), readout = $('readout');
  const controls = $('controls'), status = $('status');
  const context = canvas.getContext('2d', { alpha: false });

  // The user's decimal separator, a point when the locale's is not one plain character.
  const separator = (() => {
    const part = new Intl.NumberFormat().formatToParts(1.5).find((p) => p.type === 'decimal');
    return part && part.value.length === 1 && part.value.charCodeAt(0) < 0x80 ? part.value : '.';
  })();

  // ?pause-at=N pauses the run after step N, to compare it with tolvessa-sim.
  const pauseAtText = new URLSearchParams(location.search).get('pause-at');

  let core = null;
  const run = {
    started: false, world: false, over: false, paused: false, stepRequested: false,
    stepsTaken: 0, stepsPerFrame: 1, pauseAt: 0, readoutShown: false,
    sampleTime: 0, sampleStep: 0, stepsPerSecond: 0, molecules: [], atoms: 0,
  };

  function report(message) {
    $('errorText').textContent = message;
    const dialog = $('errorReport');
    if (!dialog.open) dialog.showModal();
  }

  function fillTable() {
    const cells = core.tableCells(separator);
    grid.textContent = '';
    for (let r = 0; r < 5; ++r) {
      const row = grid.insertRow();
      for (let c = 0; c < 3; ++c) {
        const text = cells[3 * r + c];
        if (r === 0 || c === 0) {
          const th = document.createElement('th');
          th.textContent = text;
          row.appendChild(th);
        } else {
          const input = document.createElement('input');
          input.value = text;
          input.spellcheck = false;
          input.autocomplete = 'off';
          input.setAttribute('aria-label', `${cells[3 * r]} ${cells[c]}`);
          row.insertCell().appendChild(input);
        }
      }
    }
    settings.hidden = false;
    $('butGo').focus();
  }

  function butGoClick(event) {
    event.preventDefault();
    if (run.started) return;
    const texts = Array.from(grid.querySelectorAll('input'), (input) => input.value);
    const refused = core.storeTable(texts, separator);
    if (refused) {
      report(refused);
      return;
    }
    run.started = true;
    settings.hidden = true;
    setTimeout(startRun, TimerInterval);
  }

  function startRun() {
    const refused = core.createWorld();
    if (refused) {
      endRun(refused);
      return;
    }
    run.world = true;
    field.hidden = false;
    controls.hidden = false;
    canvas.focus();
    requestAnimationFrame(pass);
  }

  function endRun(message) {
    run.over = true;
    report(message);
  }

  function drawFrame() {
    const pixels = core.draw();
    const rgba = new Uint8ClampedArray(pixels.buffer, pixels.byteOffset, pixels.length);
    context.putImageData(new ImageData(rgba, core.fieldWidth, core.fieldHeight), 0, 0);
  }

  // Returns false when the step failed, which ends the run.
  function takeStep() {
    ++run.stepsTaken;
    const fault = core.step(1);
    if (fault) {
      endRun(fault);
      return false;
    }
    if (run.stepsTaken === run.pauseAt) run.paused = true;
    return true;
  }

  // One frame shown: up to stepsPerFrame steps, then the frame. A slow world takes fewer
  // steps for this frame, never a different run.
  function pass() {
    if (run.over) return;
    if (!run.paused || run.stepRequested) {
      const single = run.stepRequested;
      run.stepRequested = false;
      const budgetEnd = performance.now() + StepBudgetMs;
      const steps = single ? 1 : run.stepsPerFrame;
      for (let i = 0; i < steps; ++i) {
        if (!takeStep()) return;
        if (run.paused && !single) break;
        if (performance.now() > budgetEnd) break;
      }
      drawFrame();
    }
    if (run.readoutShown) updateReadout();
    requestAnimationFrame(pass);
  }

  function updateReadout() {
    const now = performance.now();
    if (run.sampleTime === 0 || now - run.sampleTime >= ReadoutRefreshMs) {
      if (run.sampleTime !== 0) {
        const latest = (1000 * (run.stepsTaken - run.sampleStep)) / (now - run.sampleTime);
        run.stepsPerSecond = run.stepsPerSecond === 0
          ? latest : run.stepsPerSecond + ReadoutSmoothing * (latest - run.stepsPerSecond);
      }
      run.sampleTime = now;
      run.sampleStep = run.stepsTaken;
      run.atoms = core.atomCount();
      run.molecules = core.commonest(MoleculesShown);
    }
    // As in the window: while paused no rate, since no steps are running.
    const progress = run.paused
      ? [`step ${run.stepsTaken}  (paused)`]
      : [`step ${run.stepsTaken}`, `${Math.round(run.stepsPerSecond)} steps/s`];
    readout.textContent = [
      ...progress,
      `${run.atoms} atoms`,
      ...run.molecules,
      `${run.stepsPerFrame} step${run.stepsPerFrame === 1 ? '' : 's'} per frame`,
    ].join('\n');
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

  function runKey(event) {
    // As in the window, the keys of a run work once its world exists.
    if (!run.world || run.over || $('errorReport').open) return false;
    const ctrl = event.ctrlKey || event.metaKey;
    if (ctrl && !event.altKey && !event.shiftKey && event.key.toLowerCase() === 'c') {
      copyFrame();
      return true;
    }
    if (ctrl || event.altKey) return false;
    switch (event.key) {
      case ' ':
        run.paused = !run.paused;
        // The rate is of the steps actually running: measured afresh after a resume.
        run.sampleTime = 0;
        run.stepsPerSecond = 0;
        break;
      case 'ArrowRight': run.stepRequested = run.paused; break;
      case 'h': case 'H':
        run.readoutShown = !run.readoutShown;
        readout.hidden = !run.readoutShown;
        break;
      case '+': run.stepsPerFrame = Math.min(run.stepsPerFrame * 2, MaxStepsPerFrame); break;
      case '-': run.stepsPerFrame = Math.max(run.stepsPerFrame / 2, 1); break;
      default: return false;
    }
    // The readout tells whether the run is paused, also while no frame follows.
    if (run.readoutShown) updateReadout();
    return true;
  }

  document.addEventListener('keydown', (event) => {
    if (runKey(event)) event.preventDefault();
  });
  settings.addEventListener('submit', butGoClick);
  $('copyFrame').addEventListener('click', () => { copyFrame(); canvas.focus(); });

  // For tests and for the curious: the run as the page sees it.
  window.tolvessa = {
    get stepsTaken() { return run.stepsTaken; },
    get paused() { return run.paused; },
    get over() { return run.over; },
    get stepsPerFrame() { return run.stepsPerFrame; },
    digest: () => core.digest(),
    census: () => core.census(),
  };

  createTolvessa().then((module) => {
    core = module;
    if (pauseAtText !== null) {
      if (!/^[0-9]+$/.test(pauseAtText) || Number(pauseAtText) < 1) {
        report(`'${pauseAtText}' is not a valid step to pause at.`);
      } else {
        run.pauseAt = Number(pauseAtText);
      }
    }
    fillTable();
  }, (error) => report(`The page could not start: ${error}`));
})();
