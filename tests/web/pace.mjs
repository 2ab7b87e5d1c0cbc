// The page's steps per second at each pace in headless Chromium, over five seconds each,
// beside the pace asked for. A measurement to read, not a test.
//   node pace.mjs SITE_DIR
import { launchChromium, serveFolder } from './browser.mjs';

const [siteDir] = process.argv.slice(2);
const site = await serveFolder(siteDir);
const chromium = await launchChromium();
const page = await chromium.browser.newPage();
await page.goto(`${site.origin}/`);
await page.waitForSelector('#grdSettings input');
await page.click('#butGo');
await page.waitForFunction(() => window.tolvessa.stepsTaken > 0);
for (let slower = 0; slower <= 6; ++slower) {
  if (slower > 0) await page.keyboard.press('-');
  await page.waitForFunction((n) => n === 0 ? window.tolvessa.pace === 0 : window.tolvessa.pace > 0, {}, slower);
  const measured = await page.evaluate(() => new Promise((done) => {
    const first = window.tolvessa.stepsTaken, start = performance.now();
    let frames = 0;
    const count = () => {
      ++frames;
      if (performance.now() - start < 5000) requestAnimationFrame(count);
      else done({ steps: window.tolvessa.stepsTaken - first, frames, seconds: (performance.now() - start) / 1000 });
    };
    requestAnimationFrame(count);
  }));
  const pace = await page.evaluate(() => window.tolvessa.pace);
  console.log(`pace ${pace === 0 ? 'full speed' : `${pace} steps/s`}: ` +
              `${(measured.steps / measured.seconds).toFixed(1)} steps/s, ` +
              `${(measured.frames / measured.seconds).toFixed(1)} frames/s`);
}
await chromium.close();
site.close();
