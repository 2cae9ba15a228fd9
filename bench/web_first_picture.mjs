// From the start of a page load to the first picture (the start screen's
// still), and from the gesture to the program's first frame on the canvas,
// over fresh loads with nothing cached, in Debian's Chromium against
// build/web served by tools/web-serve on 127.0.0.1. Goal: under 1 s.
// Also the page's weight, as sent plain, gzip- and brotli-compressed (goal:
// the program under 2 MB compressed), and how far the sound is behind the
// picture while the show plays with the Sound Blaster 16 in real time.
import { readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { page_dir, serve, launch_fresh } from '../web/tests/support.mjs';

const loads = Number(process.env.LOADS || 10);
// The host mixes a frame once emulated time is its converters' look-ahead past it, and posts
// the mix to the worklet in pieces of 5 ms: on average half a piece waits for its end.
const mix_lookahead_ms = 4.5;
const mean_piece_wait_ms = 2.5;
const server = await serve(page_dir);
const browser = await launch_fresh();
const stills = [];
const firsts = [];
let held = [];
let device_ms = 0;
let underruns = 0;
try {
  for (let i = 0; i < loads; ++i) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(`${server.address}?setup=none`);
    await page.waitForFunction(() => window.korvax && korvax.still_ms !== null && korvax.state === 'ready', null,
                               { timeout: 30000 });
    stills.push(await page.evaluate(() => korvax.still_ms));
    const clicked = await page.evaluate(() => performance.now());
    await page.click('#play');
    await page.waitForFunction(() => korvax.first_picture_ms !== null, null, { timeout: 30000 });
    firsts.push(await page.evaluate((at) => korvax.first_picture_ms - at, clicked));
    await context.close();
  }
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(`${server.address}?setup=sb16`);
  await page.waitForFunction(() => window.korvax && korvax.state === 'ready');
  await page.click('#play');
  await page.waitForTimeout(15000);  // into the main show
  for (let i = 0; i < 40; ++i) {
    const [played, latency] = await page.evaluate(() => [korvax.played, korvax.device_latency_ms]);
    held.push(played.held / 48);
    device_ms = latency;
    underruns = played.underruns;
    await page.waitForTimeout(250);
  }
  await context.close();
} finally {
  await browser.close();
  server.close();
}
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
console.log(`first picture (the start screen's still): median ${median(stills).toFixed(0)} ms over ${loads} ` +
            `fresh loads, slowest ${Math.max(...stills).toFixed(0)} ms (goal: under 1000 ms)`);
console.log(`the program's first frame after Play: median ${median(firsts).toFixed(0)} ms`);
let plain = 0, gzip = 0, brotli = 0;
const names = ['index.html', 'korvax.js', 'keys.js', 'screen.js', 'sound.js', 'page.js', 'audio.js', 'korvax.wasm',
               'KORVAX.001', 'KORVAX.002', 'KORVAX.003', 'KORVAX.004', 'KORVAX.005'];
for (const name of names) {
  const file = join(page_dir, name);
  plain += readFileSync(file).length;
  gzip += readFileSync(`${file}.gz`).length;
  brotli += existsSync(`${file}.br`) ? readFileSync(`${file}.br`).length : readFileSync(`${file}.gz`).length;
}
const still = readFileSync(join(page_dir, 'still.png')).length;
const wasm = (ending) => readFileSync(join(page_dir, `korvax.wasm${ending}`)).length;
console.log(`download: ${(plain / 1e6).toFixed(2)} MB plain, ${(gzip / 1e6).toFixed(2)} MB as .gz, ` +
            `${(brotli / 1e6).toFixed(2)} MB as .br, and the still ${(still / 1e3).toFixed(1)} kB; korvax.wasm ` +
            `${(wasm('') / 1e6).toFixed(2)} MB, ${(wasm('.gz') / 1e6).toFixed(2)} MB .gz, ` +
            `${(wasm('.br') / 1e6).toFixed(2)} MB .br (goal: under 2 MB compressed)`);
const mean = held.reduce((sum, value) => sum + value, 0) / held.length;
console.log(`the sound behind the picture: ${(mix_lookahead_ms + mean_piece_wait_ms + mean + device_ms).toFixed(0)} ms ` +
            `(the mix's look-ahead ${mix_lookahead_ms} ms, ${mean_piece_wait_ms} ms waiting for a piece to fill, ` +
            `${mean.toFixed(1)} ms held in the worklet on average, ${device_ms.toFixed(1)} ms in the browser's ` +
            `audio output); ${underruns} underruns`);
