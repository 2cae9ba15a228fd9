// From the start of a page load to the first picture on the visible canvas (the
// dialog's text screen), over fresh loads with nothing cached, in Debian's
// Chromium against build/web served on 127.0.0.1. Goal: under 1 s.
// Also the page's weight: the .wasm gzip-compressed (goal: under 2 MB), and
// how much of the page's main thread the PC takes while the show plays with
// the Sound Blaster 16 in real time.
import { readFileSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { join } from 'node:path';
import { page_dir, serve, launch_fresh } from '../web/tests/support.mjs';

const loads = Number(process.env.LOADS || 10);
const server = await serve(page_dir);
const browser = await launch_fresh();
const times = [];
let busy = 0;
let played = null;
let latency_ms = 0;
try {
  for (let i = 0; i < loads; ++i) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(`${server.address}?setup=none`);
    await page.waitForFunction(() => window.korvax && korvax.first_picture_ms !== null, null, { timeout: 30000 });
    times.push(await page.evaluate(() => korvax.first_picture_ms));
    await context.close();
  }
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(`${server.address}?setup=sb16`);
  await page.waitForFunction(() => window.korvax && korvax.state === 'running');
  await page.click('#canvas');
  await page.waitForTimeout(15000);  // into the main show
  const start = await page.evaluate(() => [korvax.busy_ms, performance.now()]);
  await page.waitForTimeout(10000);
  const end = await page.evaluate(() => [korvax.busy_ms, performance.now(), korvax.played, korvax.device_latency_ms]);
  busy = (end[0] - start[0]) / (end[1] - start[1]);
  played = end[2];
  latency_ms = played.held / 48 + end[3];
  await context.close();
} finally {
  await browser.close();
  server.close();
}
times.sort((a, b) => a - b);
const median = times[Math.floor(times.length / 2)];
const wasm = readFileSync(join(page_dir, 'korvax.wasm'));
const compressed = gzipSync(wasm, { level: 9 }).length;
console.log(`first picture: median ${median.toFixed(0)} ms, fastest ${times[0].toFixed(0)} ms, slowest ` +
            `${times[times.length - 1].toFixed(0)} ms over ${loads} fresh loads (goal: under 1000 ms)`);
console.log(`korvax.wasm: ${(wasm.length / 1e6).toFixed(2)} MB, ${(compressed / 1e6).toFixed(2)} MB gzip-compressed ` +
            '(goal: under 2 MB)');
console.log(`the show in real time: the PC takes ${(100 * busy).toFixed(1)}% of the page's main thread; ` +
            `the audio device played ${played.played} frames, ${played.underruns} times with nothing to play, ` +
            `about ${latency_ms.toFixed(0)} ms behind the picture`);
