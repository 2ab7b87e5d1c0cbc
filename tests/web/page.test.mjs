// The web page in headless Chromium, beside the native tolvessa-sim: the table, its
// messages and its editing, the run, its digests and frames, the keys and their buttons,
// links to a run, saved runs opened and downloaded, a phone's width, a world too large to
// step quickly, and a page opened as a file.
//   node page.test.mjs SITE_DIR TOLVESSA_SIM OUTPUT_DIR
// Chromium is taken from $TOLVESSA_CHROMIUM, else from PATH.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchChromium, serveFolder } from './browser.mjs';

const [siteDir, simPath, outDir] = process.argv.slice(2).map((arg) => path.resolve(arg));
if (process.argv.length !== 5) {
  console.error('usage: node page.test.mjs SITE_DIR TOLVESSA_SIM OUTPUT_DIR');
  process.exit(2);
}
fs.mkdirSync(outDir, { recursive: true });

const DefaultCells = [
  ['Symbol', 'Redux', 'Number'],
  ['H', '0.2000', '32'],
  ['C', '0.1000', '4'],
  ['N', '-0.100', '3'],
  ['O', '-0.300', '6'],
];

// The tables every build compares, with the digest of each run after its steps.
const comparedTables = fs.readFileSync(new URL('../compared-tables.txt', import.meta.url), 'utf8')
  .split('\n').filter((line) => line.trim() && !line.startsWith('#'))
  .map((line) => {
    const [name, counts, redux, steps, digest] = line.trim().split(/\s+/);
    return { name, counts, redux, steps: Number(steps), digest };
  });

let browser, chromium, site;
const consoleErrors = [];

before(async () => {
  site = await serveFolder(siteDir);
  chromium = await launchChromium();
  browser = chromium.browser;
  await browser.defaultBrowserContext().overridePermissions(site.origin,
    ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
});

after(async () => {
  await chromium?.close();
  site?.close();
});

async function openPage(query = '', locale = 'en-US', viewport = { width: 900, height: 720 }) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  const session = await page.createCDPSession();
  await session.send('Emulation.setLocaleOverride', { locale });
  page.on('console', (message) => {
    if (message.type() === 'error') consoleErrors.push(`${message.text()} ${message.location().url ?? ''}`);
  });
  page.on('pageerror', (error) => consoleErrors.push(String(error)));
  await page.goto(`${site.origin}/${query}`);
  await page.waitForSelector('#grdSettings input');
  return page;
}

const cell = (col, row) => `#grdSettings tr:nth-child(${row + 1}) > :nth-child(${col + 1}) input`;

async function typeCell(page, col, row, text) {
  await page.$eval(cell(col, row), (input) => { input.focus(); input.select(); });
  if (text === '') await page.keyboard.press('Backspace');
  else await page.keyboard.type(text);
}

async function tableTexts(page) {
  return page.$$eval('#grdSettings tr', (rows) => rows.map((row) =>
    Array.from(row.children, (c) => c.querySelector('input')?.value ?? c.textContent)));
}

async function errorShown(page) {
  return page.$eval('#errorReport', (d) => (d.open ? d.querySelector('#errorText').textContent : null));
}

// Waits until what the page says of its run (answered by its worker) is `want`.
async function becomes(page, read, want) {
  await page.waitForFunction((r, w) => JSON.stringify(eval(r)) === JSON.stringify(w),
                             { timeout: 20000 }, read, want);
}

// Types the table, presses OK and runs to the step at which the page pauses.
async function runTable(page, typed, step) {
  for (const [col, row, text] of typed) await typeCell(page, col, row, text);
  await page.click('#butGo');
  await page.waitForSelector('#field:not([hidden])');
  await page.waitForFunction(() => window.tolvessa.stepsTaken > 0 || window.tolvessa.paused);
  // A steady pace, so that the run reaches its step to pause at as the pace says.
  await page.keyboard.press('-');
  await page.waitForFunction((s) => window.tolvessa.paused && window.tolvessa.stepsTaken === s,
                             { timeout: 120000 }, step);
}

function runSim(args) {
  const run = spawnSync(simPath, args, { encoding: 'utf8', maxBuffer: 1 << 28 });
  assert.equal(run.status, 0, `${simPath} ${args.join(' ')}: ${run.stderr}`);
  return run.stdout;
}

// The native digest and census of a run.
function nativeRun(counts, redux, steps) {
  const out = runSim(['--counts', counts, '--redux', redux, '--steps', String(steps), '--digest']);
  const lines = out.trimEnd().split('\n');
  const digest = lines.find((l) => l.startsWith('digest '));
  return { digest, census: lines.slice(lines.indexOf('census') + 1) };
}

async function pageRun(page) {
  return page.evaluate(async () => ({
    digest: `digest ${window.tolvessa.stepsTaken} ${await window.tolvessa.digest()}`,
    census: await window.tolvessa.census(),
  }));
}

// ---------------------------------------------------------------------------------------

test('the settings table shows the caption, the cells and their texts', async () => {
  const page = await openPage();
  assert.equal(await page.title(), 'Tolvessa - Chemical simulation');
  assert.equal(await page.$eval('#caption', (h) => h.textContent), 'Tolvessa - Chemical simulation');
  assert.equal(await page.$eval('#gbSettings legend', (l) => l.textContent), 'Settings');
  assert.equal(await page.$eval('#butGo', (b) => b.textContent), 'OK');
  assert.deepEqual(await tableTexts(page), DefaultCells);
  // Before the run nothing of it shows.
  assert.deepEqual(await page.$$eval('#field, #controls', (all) =>
    all.map((e) => getComputedStyle(e).display)), ['none', 'none']);
  // Only the eight cells of Redux and Number can be edited.
  assert.equal((await page.$$('#grdSettings input')).length, 8);
  assert.equal(await page.$eval('#grdSettings tr:first-child', (r) => r.querySelector('input')), null);
  await (await page.$('#gbSettings')).screenshot({ path: path.join(outDir, 'table.png') });
  await page.close();
});

test('a refused cell shows its message and keeps the panel and every typed cell', async () => {
  const cases = [
    { col: 2, row: 2, text: '4x', message: "'4x' is not a valid integer value." },
    { col: 1, row: 3, text: '0,5', message: "'0,5' is not a valid floating point value." },
    { col: 1, row: 1, text: '', message: "'' is not a valid floating point value." },
    { col: 2, row: 4, text: '6 ', message: "'6 ' is not a valid integer value." },
    { col: 1, row: 4, text: '1e5000', message: "'1e5000' is not a valid floating point value." },
    { col: 1, row: 2, text: '1e39', message: 'Floating point overflow.' },
  ];
  for (const c of cases) {
    const page = await openPage();
    await typeCell(page, 2, 1, '50');
    await typeCell(page, c.col, c.row, c.text);
    const typed = await tableTexts(page);
    await page.keyboard.press('Enter');
    await page.waitForSelector('#errorReport[open]');
    assert.equal(await errorShown(page), c.message, c.text);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => !document.querySelector('#errorReport').open);
    assert.equal(await page.$eval('#settings', (s) => s.hidden), false, c.text);
    assert.deepEqual(await tableTexts(page), typed, c.text);
    assert.equal(typed[c.row][c.col], c.text);
    await page.close();
  }
});

test('with a comma for the decimal separator the cells show it and OK takes it', async () => {
  const page = await openPage('', 'de-DE');
  assert.deepEqual((await tableTexts(page)).map((row) => row[1]),
                   ['Redux', '0,2000', '0,1000', '-0,100', '-0,300']);
  await typeCell(page, 1, 2, '0.1');
  await page.click('#butGo');
  await page.waitForSelector('#errorReport[open]');
  assert.equal(await errorShown(page), "'0.1' is not a valid floating point value.");
  await page.keyboard.press('Enter');
  await typeCell(page, 1, 2, '0,1');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.tolvessa.stepsTaken > 0);
  await page.close();
});

test('a table of more atoms than a world holds is refused at OK, the table kept', async () => {
  for (const [counts, total] of [['2000000000', '2000000013'], ['10000000', '10000013']]) {
    const page = await openPage();
    await typeCell(page, 2, 1, counts);
    const typed = await tableTexts(page);
    await page.click('#butGo');
    await page.waitForSelector('#errorReport[open]');
    assert.equal(await errorShown(page),
                 `Too many atoms: ${total} requested, a world holds at most 10000000.`);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => !document.querySelector('#errorReport').open);
    assert.equal(await page.$eval('#settings', (s) => s.hidden), false);
    assert.deepEqual(await tableTexts(page), typed);
    assert.equal(await page.evaluate(() => window.tolvessa.over), false);
    // Corrected, the same table runs.
    await typeCell(page, 2, 1, '9999987');
    await page.click('#butGo');
    await page.waitForSelector('#field:not([hidden])');
    assert.equal(await errorShown(page), null);
    await page.close();
  }
});

test('a count typed and Enter pressed runs the world of that table', async () => {
  const page = await openPage();
  await typeCell(page, 2, 1, '50');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.tolvessa.stepsTaken > 0);
  assert.equal(await page.$eval('#settings', (s) => s.hidden), true);
  await page.keyboard.press('h');
  await page.waitForFunction(
      () => /^step \d+\n\d+ steps\/s\n63 atoms\n/.test(document.querySelector('#readout').textContent));
  await page.close();
});

test('typed cells run the native build\'s run, digest and census', async () => {
  const page = await openPage('?pause-at=1000');
  await runTable(page, [[1, 1, '5e-1'], [1, 3, ' -0.2 '], [1, 4, '-.4'], [2, 2, '$C']], 1000);
  const web = await pageRun(page);
  const native = nativeRun('32,12,3,6', '0.5,0.1,-0.2,-0.4', 1000);
  assert.equal(web.digest, native.digest);
  assert.deepEqual(web.census, native.census);
  await page.close();
});

// A link fills the table; after OK the address says what runs, and opening it runs the same.
test('a link to each compared table runs its digest, the native build\'s', async () => {
  for (const t of comparedTables) {
    const page = await openPage(`?counts=${t.counts}&redux=${t.redux}&pause-at=${t.steps}`);
    await runTable(page, [], t.steps);
    const web = await pageRun(page);
    const native = nativeRun(t.counts, t.redux, t.steps);
    console.log(`${t.name}: page ${web.digest}, tolvessa-sim ${native.digest}`);
    assert.equal(web.digest, `digest ${t.steps} ${t.digest}`, t.name);
    assert.equal(native.digest, `digest ${t.steps} ${t.digest}`, t.name);
    assert.deepEqual(web.census, native.census, t.name);
    const address = await page.evaluate(() => location.search);
    assert.match(address, /^\?counts=[-0-9,]+&redux=[-0-9.,E]+&pause-at=\d+$/, t.name);
    await page.close();
    if (t.name === 'near-a-midpoint') {
      // The address of the run, in another locale: the same run again.
      const again = await openPage(address, 'de-DE');
      await runTable(again, [], t.steps);
      assert.equal((await pageRun(again)).digest, web.digest);
      await again.close();
    }
  }
});

test('a link\'s refused texts are refused at OK as if typed, and a short list is named', async () => {
  const page = await openPage('?counts=32,4,x,6&redux=0.2,0.1,-0.1');
  await page.waitForSelector('#errorReport[open]');
  assert.equal(await errorShown(page),
               "The link's redux must be four values H,C,N,O separated by commas, not '0.2,0.1,-0.1'.");
  await page.keyboard.press('Enter');
  // Nothing of the link went in: the table is the built-in one.
  assert.deepEqual(await tableTexts(page), DefaultCells);
  await page.close();

  const typed = await openPage('?counts=32,4,x,6&redux=0.5,1e39,-0.1,-0.3');
  assert.deepEqual((await tableTexts(typed)).map((row) => row.slice(1)),
                   [['Redux', 'Number'], ['0.5', '32'], ['1e39', '4'], ['-0.1', 'x'], ['-0.3', '6']]);
  await typed.click('#butGo');
  await typed.waitForSelector('#errorReport[open]');
  assert.equal(await errorShown(typed), 'Floating point overflow.');
  await typed.close();
});

test('a frame equals the native frame of the same step, and the keys work', async () => {
  const page = await openPage('?pause-at=1000');
  await runTable(page, [], 1000);
  await becomes(page, 'window.tolvessa.pace', 480);

  const frames = fs.mkdtempSync(path.join(os.tmpdir(), 'tolvessa-frames-'));
  for (const step of ['1000', '1001']) runSim(['--steps', step, '--frames', frames, '--frame-every', step]);
  const pngOf = (step) => fs.readFileSync(path.join(frames, `frame-00${step}.png`)).toString('base64');
  // How many pixels of the canvas differ from the PNG; -1 when the sizes differ.
  const differing = (png) => page.evaluate(async (base64) => {
    const image = new Image();
    image.src = `data:image/png;base64,${base64}`;
    await image.decode();
    const canvas = document.querySelector('#canvas');
    if (image.width !== canvas.width || image.height !== canvas.height) return -1;
    const scratch = new OffscreenCanvas(image.width, image.height).getContext('2d');
    scratch.drawImage(image, 0, 0);
    const want = scratch.getImageData(0, 0, image.width, image.height).data;
    const have = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let count = 0;
    for (let i = 0; i < want.length; i += 4)
      if (want[i] !== have[i] || want[i + 1] !== have[i + 1] || want[i + 2] !== have[i + 2]) ++count;
    return count;
  }, png);
  assert.equal(await differing(pngOf(1000)), 0);
  await (await page.$('#canvas')).screenshot({ path: path.join(outDir, 'run.png') });

  // Paused: frames come and go, the step stays; Right takes exactly one step and shows it.
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  assert.equal(await page.evaluate(() => window.tolvessa.stepsTaken), 1000);
  await page.keyboard.press('ArrowRight');
  await page.waitForFunction(() => window.tolvessa.stepsTaken === 1001);
  assert.equal(await differing(pngOf(1001)), 0);
  assert.equal((await pageRun(page)).digest, nativeRun('32,4,3,6', '0.2,0.1,-0.1,-0.3', 1001).digest);
  fs.rmSync(frames, { recursive: true, force: true });

  // H shows the readout over the field, and hides it again.
  await page.keyboard.press('h');
  await page.waitForSelector('#readout:not([hidden])');
  const readout = await page.$eval('#readout', (r) => (r.hidden ? null : r.textContent));
  // Paused: no rate, as in the window.
  assert.match(readout, /^step 1001 {2}\(paused\)\n45 atoms\n/);
  assert.match(readout, /\npace: 480 steps\/s$/);
  await page.screenshot({ path: path.join(outDir, 'page.png') });
  await page.keyboard.press('H');
  await page.waitForSelector('#readout[hidden]');

  // + and - choose the pace: full speed (0), or 480 down to 15 steps per second.
  await page.keyboard.press('+');
  await becomes(page, 'window.tolvessa.pace', 0);
  for (const want of [480, 240, 120, 60, 30, 15, 15]) {
    await page.keyboard.press('-');
    await becomes(page, 'window.tolvessa.pace', want);
  }
  await page.keyboard.press('+');
  await becomes(page, 'window.tolvessa.pace', 30);

  // Copy frame puts the frame on the clipboard as an image.
  await page.click('#copyFrame');
  await page.waitForFunction(() => document.querySelector('#status').textContent !== '');
  assert.equal(await page.$eval('#status', (s) => s.textContent), 'Frame copied.');
  const copied = await page.evaluate(async () => {
    const [item] = await navigator.clipboard.read();
    const bitmap = await createImageBitmap(await item.getType('image/png'));
    return [bitmap.width, bitmap.height];
  });
  assert.deepEqual(copied, [800, 600]);

  // Space resumes the run, and pauses it again.
  await page.focus('#canvas');
  await page.keyboard.press(' ');
  await page.waitForFunction(() => window.tolvessa.stepsTaken > 1001);
  await page.keyboard.press(' ');
  await becomes(page, 'window.tolvessa.paused', true);
  await page.close();
});

// G or the Chart button: the commonest molecules over the last steps, drawn over the field
// from the census, never in the frame; the run is the same.
test('G shows a live chart of the commonest molecules, and the run is the same', async () => {
  const page = await openPage('?pause-at=600');
  await page.click('#butGo');
  await page.waitForSelector('#field:not([hidden])');
  await page.waitForFunction(() => window.tolvessa.stepsTaken > 0);
  await page.keyboard.press('g');
  await page.waitForSelector('#chart:not([hidden])');
  await page.keyboard.press('-');
  await page.waitForFunction(() => window.tolvessa.paused && window.tolvessa.stepsTaken === 600,
                             { timeout: 120000 });
  // Paused at the step: the frame is the native one, the chart beside it its own.
  assert.equal((await pageRun(page)).digest, nativeRun('32,4,3,6', '0.2,0.1,-0.1,-0.3', 600).digest);
  // Sampled up to the step paused at, molecules among the commonest.
  await becomes(page, 'window.tolvessa.chartLastStep', 600);
  const formulas = await page.evaluate(() => window.tolvessa.chartFormulas);
  assert.ok(formulas.length >= 4 && formulas.length <= 6, JSON.stringify(formulas));
  assert.ok(formulas.some((f) => /^([A-Z][a-z]?\d*){2,}$|\d/.test(f)), JSON.stringify(formulas));
  const colours = await page.evaluate(() => {
    const c = document.querySelector('#chart');
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const seen = new Set();
    for (let i = 0; i < data.length; i += 4)
      seen.add(((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]).toString(16).padStart(6, '0'));
    return ['e69f00', '56b4e9', '009e73', 'f0e442', 'cc79a7', 'd55e00'].filter((c) => seen.has(c)).length;
  });
  assert.equal(colours, formulas.length, 'a swatch of its colour for each formula');
  await page.screenshot({ path: path.join(outDir, 'chart.png') });
  await page.click('#controls button[data-key="G"]');
  await page.waitForSelector('#chart[hidden]');
  await page.close();
});

// Ctrl+N or the New run button: back to the table as it was at OK, during a run or after an
// error; OK then runs what a fresh page runs with that table, to the step and the digest.
test('a new run goes back to the table and then runs a fresh start\'s run', async () => {
  const page = await openPage('?pause-at=300');
  await typeCell(page, 2, 1, '40');
  await typeCell(page, 1, 3, '-2e-1');
  const typed = await tableTexts(page);
  await page.click('#butGo');
  await page.waitForFunction(() => window.tolvessa.stepsTaken > 5);
  await page.keyboard.down('Control');
  await page.keyboard.press('n');
  await page.keyboard.up('Control');
  await page.waitForSelector('#settings:not([hidden])');
  assert.deepEqual(await tableTexts(page), typed);
  assert.equal(await page.$eval('#field', (f) => f.hidden), true);
  assert.equal(await page.evaluate(() => window.tolvessa.stepsTaken), 0);
  await typeCell(page, 2, 4, '9');
  await runTable(page, [], 300);
  assert.equal((await pageRun(page)).digest, nativeRun('40,4,3,9', '0.2,0.1,-0.2,-0.3', 300).digest);

  // After an error, from the button.
  await page.click('#newRun');
  await page.waitForSelector('#settings:not([hidden])');
  for (let row = 1; row <= 4; ++row) await typeCell(page, 1, row, '3e38');
  await page.click('#butGo');
  await page.waitForSelector('#errorReport[open]', { timeout: 60000 });
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => !document.querySelector('#errorReport').open);
  assert.equal(await page.evaluate(() => window.tolvessa.over), true);
  await page.click('#newRun');
  await page.waitForSelector('#settings:not([hidden])');
  assert.equal((await tableTexts(page))[4][1], '3e38');
  for (let row = 1; row <= 4; ++row) await typeCell(page, 1, row, '0.1');
  await runTable(page, [], 300);
  assert.equal((await pageRun(page)).digest, nativeRun('40,4,3,9', '0.1,0.1,0.1,0.1', 300).digest);
  await page.close();
});

// A world whose steps take seconds: a new run does not wait for the step.
test('a new run in the middle of a long step goes back to the table at once', async () => {
  const page = await openPage('?counts=0,200000,0,0');
  await page.click('#butGo');
  // Working on the first step, the world built.
  await page.waitForFunction(() => /^step 1 {2}\(working\)$/.test(
    document.querySelector('#readout').textContent), { timeout: 120000 });
  await page.click('#newRun');
  await page.waitForSelector('#settings:not([hidden])', { timeout: 2000 });
  await typeCell(page, 2, 2, '4');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.tolvessa.stepsTaken > 3);
  await page.close();
});

test('on a high-DPI screen every pixel of the frame becomes a sharp square', async () => {
  const page = await openPage('?pause-at=100');
  await page.setViewport({ width: 900, height: 720, deviceScaleFactor: 2 });
  await runTable(page, [], 100);
  const shot = await (await page.$('#canvas')).screenshot({ encoding: 'base64' });
  const result = await page.evaluate(async (base64) => {
    const image = new Image();
    image.src = `data:image/png;base64,${base64}`;
    await image.decode();
    const scratch = new OffscreenCanvas(image.width, image.height).getContext('2d');
    scratch.drawImage(image, 0, 0);
    const shown = scratch.getImageData(0, 0, image.width, image.height).data;
    const canvas = document.querySelector('#canvas');
    const frame = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let differing = 0;
    for (let y = 0; y < image.height; ++y) {
      for (let x = 0; x < image.width; ++x) {
        const s = 4 * (y * image.width + x), f = 4 * ((y >> 1) * canvas.width + (x >> 1));
        if (shown[s] !== frame[f] || shown[s + 1] !== frame[f + 1] || shown[s + 2] !== frame[f + 2])
          ++differing;
      }
    }
    return { width: image.width, height: image.height, differing };
  }, shot);
  assert.deepEqual(result, { width: 1600, height: 1200, differing: 0 });
  await page.close();
});

test('a floating-point fault ends the run with its message', async () => {
  const page = await openPage();
  for (let row = 1; row <= 4; ++row) await typeCell(page, 1, row, '3e38');
  await page.click('#butGo');
  await page.waitForSelector('#errorReport[open]', { timeout: 60000 });
  assert.equal(await errorShown(page), 'Floating point overflow.');
  assert.equal(await page.evaluate(() => window.tolvessa.over), true);
  await page.close();
});

// Without the hardware's fault flags the page's formulas tell their faults from their own
// values: each of these runs ends in the step where the native build's run ends, with the
// same message, one at its first bonds, the others after many steps.
test('a fault ends the run in the step where it ends natively', async () => {
  for (const redux of ['0.2,0.1,2e38,-2e38', '2e38,0.1,-0.1,-2e38', '3e38,0.1,-0.1,-0.3']) {
    const native = spawnSync(simPath, ['--redux', redux, '--steps', '1000', '--dump-every', '1'],
                             { encoding: 'utf8', maxBuffer: 1 << 28 });
    const lines = native.stdout.trimEnd().split('\n');
    assert.equal(lines.at(-1), 'error Floating point overflow', redux);
    // Step 0 is the world as built; the step that faults prints nothing.
    const faultingStep = lines.filter((line) => line.startsWith('step ')).length;
    const page = await openPage(`?redux=${redux}`);
    await page.click('#butGo');
    await page.waitForSelector('#errorReport[open]', { timeout: 60000 });
    assert.equal(await errorShown(page), 'Floating point overflow.', redux);
    assert.equal(await page.evaluate(() => window.tolvessa.stepsTaken), faultingStep, redux);
    await page.close();
  }
});

// As in the window: Escape abandons an edit, the arrows move between the editable cells, and
// the table is one stop of the tab order, OK the next.
test('the cells are edited as in the window', async () => {
  const page = await openPage();
  const focused = () => page.evaluate(() => {
    const e = document.activeElement;
    return e.id || `${e.dataset.col},${e.dataset.row}`;
  });
  await page.click(cell(2, 1));
  await page.keyboard.type('77');
  await page.keyboard.press('Escape');
  assert.equal((await tableTexts(page))[1][2], '32');
  // Arrows from cell to cell, never onto the fixed ones; Left and Right move the caret
  // while an edit is open.
  const path = [['ArrowDown', '2,2'], ['ArrowLeft', '1,2'], ['ArrowLeft', '1,2'], ['ArrowUp', '1,1'],
                ['ArrowUp', '1,1'], ['ArrowRight', '2,1'], ['ArrowRight', '2,1']];
  for (const [key, want] of path) {
    await page.keyboard.press(key);
    assert.equal(await focused(), want, key);
  }
  await page.keyboard.type('5');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await focused(), '2,1', 'the caret moved, not the cell');
  await page.keyboard.press('ArrowDown');
  assert.equal(await focused(), '2,2');
  assert.equal((await tableTexts(page))[1][2], '5', 'an edit left by an arrow is kept');
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'butGo');
  await page.keyboard.press('Tab');
  assert.equal(await focused(), '2,2', 'back at the cell the table was left from');
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  assert.equal(await focused(), 'butGo');
  await page.close();
});

// A phone: the panel, its table and OK within 390 px, the field scaled to the width, and
// buttons for what the keys do.
test('at 390 px the table and OK fit, the field fits, and the buttons run it', async () => {
  const page = await openPage('?pause-at=50', 'en-US',
                              { width: 390, height: 844, isMobile: true, hasTouch: true });
  const box = async (selector) => page.$eval(selector, (e) => {
    const r = e.getBoundingClientRect();
    return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width };
  });
  for (const selector of ['#gbSettings', '#grdSettings', '#butGo', cell(2, 4)]) {
    const b = await box(selector);
    assert.ok(b.left >= 0 && b.right <= 390 && b.bottom <= 844, `${selector} ${JSON.stringify(b)}`);
  }
  assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), 390);
  await page.screenshot({ path: path.join(outDir, 'phone-table.png') });
  await page.tap('#butGo');
  await page.waitForFunction(() => window.tolvessa.paused && window.tolvessa.stepsTaken === 50,
                             { timeout: 60000 });
  const canvas = await box('#canvas');
  assert.ok(canvas.left >= 0 && canvas.right <= 390, JSON.stringify(canvas));
  assert.ok(Math.abs(canvas.width - (390 - 16)) < 1, JSON.stringify(canvas));
  const labels = await page.$$eval('#controls button', (all) => all.map((b) => b.textContent));
  assert.deepEqual(labels, ['Pause', 'Step', 'Readout', 'Chart', 'Faster', 'Slower', 'Copy frame',
                            'Save run', 'Open run\u2026', 'New run']);
  const tap = (label) => page.$$eval('#controls button', (all, l) =>
    all.find((b) => b.textContent === l).click(), label);
  await tap('Step');
  await becomes(page, 'window.tolvessa.stepsTaken', 51);
  await tap('Readout');
  await page.waitForSelector('#readout:not([hidden])');
  await tap('Slower');
  await becomes(page, 'window.tolvessa.pace', 480);
  await tap('Faster');
  await becomes(page, 'window.tolvessa.pace', 0);
  await tap('Pause');
  await becomes(page, 'window.tolvessa.paused', false);
  await page.waitForFunction(() => window.tolvessa.stepsTaken > 60);
  for (const button of await page.$$('#controls button')) {
    const b = await button.boundingBox();
    assert.ok(b.x >= 0 && b.x + b.width <= 390, JSON.stringify(b));
  }
  await page.screenshot({ path: path.join(outDir, 'phone-run.png') });
  await page.close();
});

// A world whose steps take seconds: the page answers at once, says which step it is on,
// and a new table (another address) opens without waiting for the step.
test('a world too large to step quickly leaves the page answering', async () => {
  const page = await openPage('?counts=0,200000,0,0');
  await page.click('#butGo');
  await page.waitForFunction(() => /^step \d+ {2}\(working\)$/.test(
    document.querySelector('#readout').textContent), { timeout: 120000 });
  const started = Date.now();
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(done)));
  const answered = Date.now() - started;
  const leaving = Date.now();
  await page.goto(`${site.origin}/?counts=1,2,3,4`);
  await page.waitForSelector('#grdSettings input');
  const newTable = Date.now() - leaving;
  console.log(`200,000 C atoms: a frame of the page after ${answered} ms, a new table after ${newTable} ms`);
  assert.deepEqual((await tableTexts(page)).map((row) => row[2]), ['Number', '1', '2', '3', '4']);
  await page.close();
});

// A run saved by the tool opens on the page and goes on as the tool goes on with it; Ctrl+S
// downloads the bytes the tool saves at the same step; a damaged file opened with Ctrl+O is
// refused, naming it, and the run stays where it was.
test('saved runs open from a file, download with Ctrl+S, and a damaged one is refused', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tolvessa-runs-'));
  const saved = path.join(dir, 'run.tolvessa'), cut = path.join(dir, 'cut.tolvessa');
  runSim(['--counts', '200,40,30,60', '--steps', '300', '--save', saved]);
  const bytes = fs.readFileSync(saved);
  fs.writeFileSync(cut, bytes.subarray(0, bytes.length - 7));
  const nativeSaved = path.join(dir, 'native-500.tolvessa');
  const native = runSim(['--load', saved, '--steps', '200', '--digest', '--save', nativeSaved])
    .split('\n').find((line) => line.startsWith('digest '));

  const page = await openPage('?pause-at=500');
  await (await page.$('#runFile')).uploadFile(saved);
  await page.waitForSelector('#field:not([hidden])');
  assert.equal(await page.$eval('#settings', (form) => form.hidden), true);
  for (let k = 0; k < 6; ++k) await page.keyboard.press('+');
  await page.waitForFunction(() => window.tolvessa.paused && window.tolvessa.stepsTaken === 500,
                             { timeout: 120000 });
  assert.equal((await pageRun(page)).digest, native);

  const session = await page.createCDPSession();
  await session.send('Page.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
  await page.keyboard.down('Control');
  await page.keyboard.press('s');
  await page.keyboard.up('Control');
  const downloaded = path.join(dir, 'tolvessa-step-500.tolvessa');
  const expected = fs.readFileSync(nativeSaved);
  for (let wait = 0; wait < 200 && !(fs.existsSync(downloaded) && fs.statSync(downloaded).size === expected.length); ++wait)
    await new Promise((done) => setTimeout(done, 50));
  assert.ok(fs.readFileSync(downloaded).equals(expected), 'the download is the tool\'s snapshot');

  const [chooser] = await Promise.all([
    page.waitForFileChooser(),
    (async () => {
      await page.keyboard.down('Control');
      await page.keyboard.press('o');
      await page.keyboard.up('Control');
    })(),
  ]);
  await chooser.accept([cut]);
  await page.waitForSelector('#errorReport[open]');
  assert.equal(await errorShown(page), `Cannot open cut.tolvessa: it is cut short (it ends after ${bytes.length - 7} of its ${bytes.length} bytes).`);
  await page.keyboard.press('Enter');
  assert.equal((await pageRun(page)).digest, native);
  assert.equal(await page.evaluate(() => window.tolvessa.paused), true);
  await page.close();
  fs.rmSync(dir, { recursive: true });
});

test('opened as a file, the page says that its folder must be served, and how', async () => {
  const page = await browser.newPage();
  await page.goto(`file://${path.join(siteDir, 'index.html')}`);
  await page.waitForSelector('#errorReport[open]');
  const message = await errorShown(page);
  assert.match(message, /make serve-web/);
  assert.match(message, /python3 -m http\.server/);
  await page.close();
});

test('nothing went to the browser console as an error', () => {
  assert.deepEqual(consoleErrors, []);
});
