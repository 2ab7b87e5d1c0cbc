// Steps per second of the page's core in headless Chromium beside the native tolvessa-sim,
// and the page's own pace at 64 steps per frame. A measurement to read, not a test.
//   node speed.mjs SITE_DIR TOLVESSA_SIM
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { launchChromium, serveFolder } from './browser.mjs';

const [siteDir, simPath] = process.argv.slice(2);
const worlds = [
  { what: 'defaults (45 atoms)', counts: ['32', '4', '3', '6'], steps: 20000, frames: 50 },
  { what: '4,500 atoms', counts: ['3200', '400', '300', '600'], steps: 40, frames: 0 },
];

function nativeStepsPerSecond(counts, steps) {
  const time = (n) => {
    const start = process.hrtime.bigint();
    const run = spawnSync(simPath, ['--counts', counts.join(','), '--steps', String(n)]);
    if (run.status !== 0) throw new Error(String(run.stderr));
    return Number(process.hrtime.bigint() - start) / 1e9;
  };
  // Start-up and the world's creation are taken out: a run of no steps costs the same.
  const best = (n) => Math.min(time(n), time(n), time(n));
  return steps / (best(steps) - best(0));
}

const site = await serveFolder(siteDir);
const chromium = await launchChromium();
const page = await chromium.browser.newPage();
await page.goto(`${site.origin}/`);
await page.waitForSelector('#grdSettings input');

for (const world of worlds) {
  const web = await page.evaluate(async (counts, steps, frames) => {
    const core = await createTolvessa();
    const cells = ['0.2', counts[0], '0.1', counts[1], '-0.1', counts[2], '-0.3', counts[3]];
    if (core.storeTable(cells, '.') || core.createWorld()) throw new Error('refused');
    let start = performance.now();
    core.step(steps);
    const stepsPerSecond = steps / ((performance.now() - start) / 1000);
    // One frame shown at 64 steps per frame: the steps, the frame, and the copy to a canvas.
    const context = new OffscreenCanvas(800, 600).getContext('2d');
    start = performance.now();
    for (let i = 0; i < frames; ++i) {
      core.step(64);
      const pixels = core.draw();
      const rgba = new Uint8ClampedArray(pixels.buffer, pixels.byteOffset, pixels.length);
      context.putImageData(new ImageData(rgba, 800, 600), 0, 0);
    }
    return { stepsPerSecond, msPerFrameOf64: (performance.now() - start) / frames };
  }, world.counts, world.steps, world.frames);
  const native = nativeStepsPerSecond(world.counts, world.steps);
  console.log(`${world.what}: page ${Math.round(web.stepsPerSecond)} steps/s, native ` +
              `${Math.round(native)} steps/s, ratio ${(web.stepsPerSecond / native).toFixed(3)}` +
              (world.frames ? `; a frame of 64 steps takes ${web.msPerFrameOf64.toFixed(2)} ms` : ''));
}

// The page's own loop at 64 steps per frame, for five seconds once the run has begun.
await page.click('#butGo');
await page.waitForSelector('#field:not([hidden])');
for (let k = 0; k < 6; ++k) await page.keyboard.press('+');
const pace = await page.evaluate(() => new Promise((done) => {
  let last = window.tolvessa.stepsTaken, frames = 0, full = 0;
  const start = performance.now();
  const count = () => {
    const steps = window.tolvessa.stepsTaken;
    ++frames;
    if (steps - last === 64) ++full;
    last = steps;
    if (performance.now() - start < 5000) requestAnimationFrame(count);
    else done({ frames, full, seconds: (performance.now() - start) / 1000 });
  };
  requestAnimationFrame(count);
}));
console.log(`page loop: ${(pace.frames / pace.seconds).toFixed(1)} frames/s, ` +
            `${pace.full} of ${pace.frames} frames with all 64 steps`);

let bytes = 0, gzipped = 0;
for (const name of fs.readdirSync(siteDir)) {
  const data = fs.readFileSync(path.join(siteDir, name));
  bytes += data.length;
  gzipped += zlib.gzipSync(data, { level: 9 }).length;
}
console.log(`site: ${bytes} bytes, ${gzipped} bytes gzip-compressed`);
await chromium.close();
site.close();
