// Steps per second of the page's core beside the native build's, measured alike: the same
// table, a fresh world, the same steps, timed inside each process around the steps alone
// (the page's module in a worker of headless Chromium, as the page runs it; the native
// tolvessa_step_time), the digests after them compared. The rounds alternate native and
// page; each world prints the median of its rounds as `wasm/native R`. Then the page's own
// loop at full speed, and the size of the site. A measurement to read, not a test.
//   node speed.mjs SITE_DIR TOLVESSA_STEP_TIME [ROUNDS]
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { launchChromium, serveFolder } from './browser.mjs';

const [siteDir, stepTimePath, roundsText = '5'] = process.argv.slice(2);
if (!siteDir || !stepTimePath) {
  console.error('usage: node speed.mjs SITE_DIR TOLVESSA_STEP_TIME [ROUNDS]');
  process.exit(2);
}
const rounds = Number(roundsText);
const worlds = [
  { what: 'the defaults (45 atoms)', counts: '32,4,3,6', steps: 20000 },
  { what: '4,500 atoms', counts: '3200,400,300,600', steps: 40 },
];

function native(counts, steps) {
  const run = spawnSync(stepTimePath, [counts, String(steps)], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`${stepTimePath}: ${run.stderr}`);
  return JSON.parse(run.stdout);
}

// The page's module in a worker of its own. V8 first runs a module's functions from a quick
// compile and replaces each with optimised code only after some calls, never within one
// call: the worker first steps a world of the same table a slice at a time, as the page's
// frames do, and then times the fresh world's steps in one call.
const measuringWorker = `
importScripts(ORIGIN + '/tolvessa.js');
const ready = createTolvessa({ locateFile: (file) => ORIGIN + '/' + file });
onmessage = async ({ data: { counts, steps } }) => {
  try {
    const core = await ready;
    const { cells } = core.table('.', counts, null);
    if (core.storeTable(cells, '.', 0).refused) throw new Error('table refused');
    if (core.createWorld().refused) throw new Error('world refused');
    const warmUp = Math.max(1, Math.ceil(steps / 100));
    for (let k = 0; k < 100; ++k) core.timeSteps(warmUp);
    if (core.createWorld().refused) throw new Error('world refused');
    postMessage(core.timeSteps(steps));
  } catch (error) {
    // An async handler's throw reaches no onerror: without this reply the page would wait.
    postMessage({ failed: String(error) });
  }
};`;

const site = await serveFolder(siteDir);
const chromium = await launchChromium();
const page = await chromium.browser.newPage();
await page.goto(`${site.origin}/`);
await page.waitForSelector('#grdSettings input');

async function web(counts, steps) {
  return page.evaluate((source, origin, counts, steps) => new Promise((done, fail) => {
    const code = `const ORIGIN = ${JSON.stringify(origin)};\n${source}`;
    const worker = new Worker(URL.createObjectURL(new Blob([code], { type: 'text/javascript' })));
    worker.onmessage = ({ data }) => {
      worker.terminate();
      if (data.failed) fail(new Error(data.failed));
      else done(data);
    };
    worker.onerror = (error) => { worker.terminate(); fail(new Error(error.message)); };
    worker.postMessage({ counts, steps });
  }), measuringWorker, site.origin, counts, steps);
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

for (const world of worlds) {
  const ratios = [], nativeRates = [], webRates = [];
  for (let round = 0; round < rounds; ++round) {
    const n = native(world.counts, world.steps);
    const w = await web(world.counts, world.steps);
    if (n.digest !== w.digest)
      throw new Error(`${world.what}: digest ${w.digest} on the page, ${n.digest} native`);
    nativeRates.push(world.steps / (n.ms / 1000));
    webRates.push(world.steps / (w.ms / 1000));
    ratios.push(n.ms / w.ms);
  }
  console.log(`wasm/native ${median(ratios).toFixed(3)} at ${world.what}, ${world.steps} steps ` +
              `from a fresh world: page ${Math.round(median(webRates))} steps/s, native ` +
              `${Math.round(median(nativeRates))} steps/s (medians of ${rounds} rounds, ratios ` +
              `${Math.min(...ratios).toFixed(3)} to ${Math.max(...ratios).toFixed(3)})`);
}

// The page's own loop at full speed, the default pace, for five seconds once the run has
// begun: each display refresh takes the steps that fit in the page's budget.
await page.click('#butGo');
await page.waitForSelector('#field:not([hidden])');
const pace = await page.evaluate(() => new Promise((done) => {
  const first = window.tolvessa.stepsTaken;
  let frames = 0;
  const start = performance.now();
  const count = () => {
    ++frames;
    if (performance.now() - start < 5000) requestAnimationFrame(count);
    else done({ frames, steps: window.tolvessa.stepsTaken - first, seconds: (performance.now() - start) / 1000 });
  };
  requestAnimationFrame(count);
}));
console.log(`page loop at full speed: ${(pace.frames / pace.seconds).toFixed(1)} frames/s, ` +
            `${Math.round(pace.steps / pace.seconds)} steps/s`);

let bytes = 0, gzipped = 0;
for (const name of fs.readdirSync(siteDir)) {
  const data = fs.readFileSync(path.join(siteDir, name));
  bytes += data.length;
  gzipped += zlib.gzipSync(data, { level: 9 }).length;
}
console.log(`site: ${bytes} bytes, ${gzipped} bytes gzip-compressed`);
await chromium.close();
site.close();
