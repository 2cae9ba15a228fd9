// The page's cost while the show plays, against the native window's, on one
// virtual X server (Xvfb): korvax in a window three times 320 x 240 playing
// the show on a Sound Blaster 16 (its whole process), and Debian's Chromium
// in a window showing the page at the same size, with the GPU and with
// --disable-gpu (all of Chromium's processes together). From the page's
// share is taken the same browser's own floor: a blank canvas of the same
// size redrawn at 60 Hz. Each is measured over the same stretch of wall time
// once the show plays. Goal: the page, less the floor, at most twice the
// window's process.
//
//   node bench/web_cost.mjs      (SECONDS=N to measure longer; default 20)
import { spawn } from 'node:child_process';
import { readFileSync, readdirSync, writeFileSync, mkdtempSync, rmSync, cpSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { page_dir, native_build, serve, start_xvfb, launch_on_display } from '../web/tests/support.mjs';

const seconds = Number(process.env.SECONDS || 20);
const show_starts_ms = 14000;  // the show starts about 10 s into the run
const ticks_per_second = 100;  // Linux's USER_HZ, in which /proc counts CPU time

// CPU time in ticks of a process and of every process below it.
function tree_ticks(root) {
  const parents = new Map();
  const ticks = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const fields = readFileSync(`/proc/${name}/stat`, 'utf8').split(') ')[1].split(' ');
      parents.set(Number(name), Number(fields[1]));
      ticks.set(Number(name), Number(fields[11]) + Number(fields[12]));
    } catch {
      // gone meanwhile
    }
  }
  let total = 0;
  for (const [pid, own] of ticks) {
    for (let at = pid; at > 1; at = parents.get(at) ?? 0) {
      if (at === root) {
        total += own;
        break;
      }
    }
  }
  return total;
}

// The browser this process started last: a child of ours named for Chromium.
function browser_pid() {
  let found = 0;
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const command = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (parent === process.pid && /chrom/.test(command)) found = Math.max(found, Number(name));
    } catch {
      // gone meanwhile
    }
  }
  if (found === 0) throw new Error('no Chromium process found');
  return found;
}

// The share of a core a process tree takes over `seconds` of wall time.
async function share(pid) {
  const start = tree_ticks(pid);
  const from = Date.now();
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  return (tree_ticks(pid) - start) / ticks_per_second / ((Date.now() - from) / 1000);
}

async function window_share(display) {
  const data = mkdtempSync(join(tmpdir(), 'korvax-bench-'));
  for (const n of [1, 2, 3, 4, 5]) cpSync(join(native_build, 'data', `KORVAX.00${n}`), join(data, `KORVAX.00${n}`));
  const korvax = spawn(join(native_build, 'korvax'), ['--setup', 'sb16', '--window-scale', '3', '--dir', data], {
    env: { ...process.env, DISPLAY: display, SDL_AUDIODRIVER: 'dummy', HOME: data }, stdio: 'ignore',
  });
  try {
    await new Promise((resolve) => setTimeout(resolve, show_starts_ms));
    if (korvax.exitCode !== null) throw new Error(`the window ended early (status ${korvax.exitCode})`);
    return await share(korvax.pid);
  } finally {
    korvax.kill();
    rmSync(data, { recursive: true, force: true });
  }
}

// A page as large as the window's picture (960 x 720) with the control bar below it.
const viewport = { width: 960, height: 790 };

async function page_share(display, address, gpu) {
  const browser = await launch_on_display(display, gpu);
  try {
    const page = await browser.newPage({ viewport });
    await page.goto(`${address}?setup=sb16`);
    await page.waitForFunction(() => window.korvax && korvax.state === 'ready', null, { timeout: 60000 });
    await page.click('#play');
    await page.waitForTimeout(show_starts_ms);
    const drawing = await page.evaluate(() => korvax.drawing);
    const busy_before = await page.evaluate(() => [korvax.busy_ms, performance.now()]);
    const measured = await share(browser_pid());
    const busy_after = await page.evaluate(() => [korvax.busy_ms, performance.now()]);
    const busy = (busy_after[0] - busy_before[0]) / (busy_after[1] - busy_before[1]);
    return { share: measured, drawing, busy };
  } finally {
    await browser.close();
  }
}

// The browser's own floor: a blank canvas of the picture's size, redrawn at every display refresh.
async function floor_share(display, blank, gpu) {
  const browser = await launch_on_display(display, gpu);
  try {
    const page = await browser.newPage({ viewport });
    await page.goto(blank);
    await page.waitForTimeout(2000);
    return await share(browser_pid());
  } finally {
    await browser.close();
  }
}

const xvfb = await start_xvfb();
const server = await serve(page_dir);
const blank_dir = mkdtempSync(join(tmpdir(), 'korvax-blank-'));
writeFileSync(join(blank_dir, 'index.html'), `<!doctype html><body style="margin:0;background:#000">
<canvas id="c" width="960" height="720"></canvas><script>
const context = document.getElementById('c').getContext('2d');
let n = 0;
(function draw() { context.fillStyle = n++ & 1 ? '#000' : '#010101'; context.fillRect(0, 0, 960, 720);
  requestAnimationFrame(draw); })();
</script>`);
const blank_server = await serve(blank_dir);
try {
  const window = await window_share(xvfb.display);
  console.log(`window, show on a Sound Blaster 16, ${seconds} s measured each:`);
  console.log(`  korvax window process          ${window.toFixed(3)} of a core`);
  for (const [name, gpu] of [['with the GPU', true], ['--disable-gpu', false]]) {
    const floor = await floor_share(xvfb.display, blank_server.address, gpu);
    const { share: page, drawing, busy } = await page_share(xvfb.display, server.address, gpu);
    const cost = page - floor;
    const ratio = cost / window;
    console.log(`  Chromium ${name.padEnd(14)} page ${page.toFixed(3)}, blank canvas ${floor.toFixed(3)}: ` +
                `the page's own ${cost.toFixed(3)} (${drawing}), ${ratio.toFixed(2)} times the window ` +
                `(goal <= 2) ${ratio <= 2 ? 'ok' : 'MISSED'}; the PC itself ${busy.toFixed(3)}`);
  }
} finally {
  server.close();
  blank_server.close();
  xvfb.close();
  rmSync(blank_dir, { recursive: true, force: true });
}
