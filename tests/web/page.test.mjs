// The web page in headless Chromium, beside the native tolvessa-sim: the table, its
// messages, the run, its digests and frames, and the keys.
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

async function openPage(query = '', locale = 'en-US') {
  const page = await browser.newPage();
  await page.setViewport({ width: 900, height: 720 });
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

// Types the table, presses OK and runs to the step at which the page pauses.
async function runTable(page, typed, step) {
  for (const [col, row, text] of typed) await typeCell(page, col, row, text);
  await page.click('#butGo');
  await page.waitForSelector('#field:not([hidden])');
  for (let k = 0; k < 6; ++k) await page.keyboard.press('+');
  await page.waitForFunction((s) => window.tolvessa.paused && window.tolvessa.stepsTaken === s,
                             { timeout: 60000 }, step);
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
  return page.evaluate(() => ({ digest: `digest ${window.tolvessa.stepsTaken} ${window.tolvessa.digest()}`,
                                census: window.tolvessa.census() }));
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

test('a world beyond the largest one ends the run with its message', async () => {
  const page = await openPage();
  await typeCell(page, 2, 1, '10000000');
  await page.click('#butGo');
  await page.waitForSelector('#errorReport[open]');
  assert.equal(await errorShown(page),
               'Too many atoms: 10000013 requested, a world holds at most 10000000.');
  assert.equal(await page.$eval('#settings', (s) => s.hidden), true);
  assert.equal(await page.evaluate(() => window.tolvessa.over), true);
  await page.close();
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

test('digests after 1,000 steps equal those of the native build', async () => {
  const tables = [
    { what: 'defaults', typed: [], counts: '32,4,3,6', redux: '0.2,0.1,-0.1,-0.3' },
    { what: 'more atoms', typed: [[2, 1, '200'], [2, 2, '40'], [2, 3, '30'], [2, 4, '60']],
      counts: '200,40,30,60', redux: '0.2,0.1,-0.1,-0.3' },
    { what: 'other Redux', typed: [[1, 1, '5e-1'], [1, 3, ' -0.2 '], [1, 4, '-.4'], [2, 2, '$C']],
      counts: '32,12,3,6', redux: '0.5,0.1,-0.2,-0.4' },
  ];
  for (const t of tables) {
    const page = await openPage('?pause-at=1000');
    await runTable(page, t.typed, 1000);
    const web = await pageRun(page);
    const native = nativeRun(t.counts, t.redux, 1000);
    console.log(`${t.what}: page ${web.digest}, tolvessa-sim ${native.digest}`);
    assert.equal(web.digest, native.digest, t.what);
    assert.deepEqual(web.census, native.census, t.what);
    await page.close();
  }
});

test('a frame equals the native frame of the same step, and the keys work', async () => {
  const page = await openPage('?pause-at=1000');
  await runTable(page, [], 1000);
  assert.equal(await page.evaluate(() => window.tolvessa.stepsPerFrame), 64);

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
  const readout = await page.$eval('#readout', (r) => (r.hidden ? null : r.textContent));
  // Paused: no rate, as in the window.
  assert.match(readout, /^step 1001 {2}\(paused\)\n45 atoms\n/);
  assert.match(readout, /\n64 steps per frame$/);
  await page.screenshot({ path: path.join(outDir, 'page.png') });
  await page.keyboard.press('H');
  assert.equal(await page.$eval('#readout', (r) => r.hidden), true);

  // + and - double and halve the steps per frame, from 1 to 64.
  const spf = () => page.evaluate(() => window.tolvessa.stepsPerFrame);
  await page.keyboard.press('+');
  assert.equal(await spf(), 64);
  for (const want of [32, 16, 8, 4, 2, 1, 1]) {
    await page.keyboard.press('-');
    assert.equal(await spf(), want);
  }
  await page.keyboard.press('+');
  assert.equal(await spf(), 2);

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
  assert.equal(await page.evaluate(() => window.tolvessa.paused), true);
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

test('nothing went to the browser console as an error', () => {
  assert.deepEqual(consoleErrors, []);
});
