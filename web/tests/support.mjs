// What the page's tests and benchmark share: the page served by
// tools/web-serve on 127.0.0.1 (its precompressed files as a browser takes
// them), Debian's Chromium driven headless, and korvax's own native build to
// compare with.
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, readFileSync, cpSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { before, after } from 'node:test';
import { chromium } from 'playwright-core';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const page_dir = process.env.KORVAX_PAGE_DIR || join(root, 'build/web');
export const native_build = process.env.KORVAX_NATIVE_BUILD || join(root, 'build/release');
const chromium_binary = process.env.CHROMIUM || '/usr/lib/chromium/chromium';

// How long a wait for something the page does at once may take before the run is taken as broken:
// long enough for a slow, busy machine, as no test judges the page by its speed.
export const broken_after_ms = 60000;

export function temp_dir(name) {
  return mkdtempSync(join(tmpdir(), `korvax-${name}-`));
}

// The page's server on a free port of 127.0.0.1, serving `dir`.
export async function serve(dir) {
  const server = spawn(join(root, 'tools/web-serve'), ['--port', '0', '--quiet', dir],
                       { stdio: ['ignore', 'pipe', 'ignore'] });
  const address = await new Promise((resolve_address, reject) => {
    let said = '';
    server.stdout.on('data', (chunk) => {
      said += chunk;
      const port = /port (\d+)/.exec(said);
      if (port) resolve_address(`http://127.0.0.1:${port[1]}/`);
    });
    server.on('exit', (code) => reject(new Error(`tools/web-serve ended with status ${code}: ${said}`)));
  });
  return { address, close: () => server.kill() };
}

// Chromium with nothing that reaches beyond this machine; as root it cannot use its sandbox.
function chromium_args(gpu = false) {
  const args = [...(gpu ? [] : ['--disable-gpu']), '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return args;
}

// A browser whose every context starts empty (its profile a fresh one of its own).
export function launch_fresh() {
  return chromium.launch({ executablePath: chromium_binary, headless: true, args: chromium_args() });
}

// An X server of its own (Xvfb), for a browser with windows: {display, close}.
export async function start_xvfb() {
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
                       { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const display = await new Promise((resolve_display, reject) => {
    let said = '';
    server.stdio[3].on('data', (chunk) => {
      said += chunk;
      if (said.endsWith('\n')) resolve_display(':' + said.trim());
    });
    server.on('exit', (code) => reject(new Error(`Xvfb ended with status ${code}`)));
  });
  return { display, close: () => server.kill() };
}

// Chromium with windows on `display`, backgrounding hidden tabs as it does for a user (Playwright's
// launch turns that off), with its GPU process when `gpu` says so.
export function launch_on_display(display, gpu = false) {
  return chromium.launch({
    executablePath: chromium_binary, headless: false, args: chromium_args(gpu),
    env: { ...process.env, DISPLAY: display },
    ignoreDefaultArgs: ['--disable-background-timer-throttling', '--disable-renderer-backgrounding',
                        '--disable-backgrounding-occluded-windows'],
  });
}

// Chromium driven over its DevTools protocol alone, opened on `url`, with a profile of its own: a tab
// behind another is hidden, and its page's timers held back, as for a user (a browser that
// Playwright drives keeps every page visible). {evaluate(expression), send(method, params), close()}.
export async function launch_plain(url) {
  const profile = temp_dir('chromium');
  const args = [...chromium_args(), '--headless=new', `--user-data-dir=${profile}`, '--remote-debugging-pipe', url];
  // The protocol on a pipe: Chromium reads its fd 3 and writes its fd 4, each message ended by a NUL.
  const browser = spawn(chromium_binary, args, { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] });
  let last_id = 0;
  const answers = new Map();
  let heard = '';
  browser.stdio[4].setEncoding('utf8');
  browser.stdio[4].on('data', (chunk) => {
    heard += chunk;
    for (let end = heard.indexOf('\0'); end >= 0; end = heard.indexOf('\0')) {
      const message = JSON.parse(heard.slice(0, end));
      heard = heard.slice(end + 1);
      if (message.id && answers.has(message.id)) {
        answers.get(message.id)(message);
        answers.delete(message.id);
      }
    }
  });
  const send = (method, params = {}, sessionId = undefined) => new Promise((resolve_answer, reject) => {
    const id = ++last_id;
    answers.set(id, (message) => (message.error ? reject(new Error(`${method}: ${message.error.message}`))
                                                : resolve_answer(message.result)));
    browser.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + '\0');
  });
  let page = null;
  for (const end = Date.now() + broken_after_ms; page === null && Date.now() < end;) {
    page = (await send('Target.getTargets')).targetInfos.find((target) => target.type === 'page' &&
                                                                         target.url.startsWith(url.split('?')[0])) ?? null;
    if (!page) await new Promise((resolve_wait) => setTimeout(resolve_wait, 100));
  }
  const { sessionId } = await send('Target.attachToTarget', { targetId: page.targetId, flatten: true });
  return {
    send: (method, params) => send(method, params, sessionId),
    browser_send: send,
    async evaluate(expression) {
      const { result, exceptionDetails } = await send('Runtime.evaluate',
                                                      { expression, awaitPromise: true, returnByValue: true },
                                                      sessionId);
      if (exceptionDetails) throw new Error(`${expression}: ${exceptionDetails.text}`);
      return result.value;
    },
    // Closed as a user closes it, so that it has finished with its profile before that goes.
    async close() {
      const ended = new Promise((resolve_end) => browser.on('exit', resolve_end));
      await Promise.race([send('Browser.close').catch(() => {}), ended]);
      const killer = setTimeout(() => browser.kill('SIGKILL'), 10000);
      await ended;
      clearTimeout(killer);
      for (let tries = 1; ; ++tries) {
        try {
          rmSync(profile, { recursive: true, force: true });
          return;
        } catch (error) {
          // Its last helper processes may still be writing there for a moment.
          if (tries === 50) throw error;
          await new Promise((resolve_wait) => setTimeout(resolve_wait, 100));
        }
      }
    },
  };
}

// A browser on a fresh profile of its own.
export async function launch() {
  const profile = temp_dir('chromium');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromium_binary, headless: true, args: chromium_args(), viewport: { width: 1024, height: 800 },
  });
  return {
    context,
    close: async () => {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A page of the context with everything it says and every request that failed kept.
export async function open_page(context, url, before_load) {
  const page = await context.newPage();
  const seen = { console: [], errors: [], failed: [] };
  page.on('console', (message) => seen.console.push({ type: message.type(), text: message.text() }));
  page.on('pageerror', (error) => seen.errors.push(error.message));
  page.on('requestfailed', (request) => seen.failed.push(request.url()));
  page.on('response', (response) => {
    if (response.status() >= 400) seen.failed.push(`${response.url()} (${response.status()})`);
  });
  if (before_load) await page.addInitScript(before_load);
  await page.goto(url);
  return { page, seen };
}

// A headless run of the page to its end, with what it told on the way: the
// frame log's lines and the 48 kHz mix, taken from the page as they come so
// that it keeps none of them. `look` is called on the way with the page.
export async function drain_run(page, look = async () => {}, timeout = 240000) {
  const frames = [];
  const audio = [];
  const end = Date.now() + timeout;
  for (;;) {
    const taken = await page.evaluate(() => {
      const bytes = new Uint8Array(korvax.take_audio().buffer);
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return { frames: korvax.take_frames(), audio: btoa(text), state: korvax.state };
    });
    frames.push(...taken.frames);
    const bytes = Buffer.from(taken.audio, 'base64');
    audio.push(new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length / 2));
    await look(page);
    if (!['loading', 'running'].includes(taken.state)) break;
    if (Date.now() > end) throw new Error('the headless run did not end');
    await page.waitForTimeout(200);
  }
  const samples = new Int16Array(audio.reduce((sum, chunk) => sum + chunk.length, 0));
  let at = 0;
  for (const chunk of audio) {
    samples.set(chunk, at);
    at += chunk.length;
  }
  return { frames, samples, ...(await until_ended(page)) };
}

export async function until_ended(page, timeout = 240000) {
  await page.waitForFunction(() => window.korvax && ['ended', 'failed'].includes(window.korvax.state), null,
                             { timeout });
  return page.evaluate(() => ({ state: korvax.state, status: korvax.status, report: korvax.report,
                                line: document.getElementById('status').textContent }));
}

// A headless run of the native korvax in a folder of its own, with the data files copied in.
export function native_run(answers, options) {
  const dir = temp_dir('native');
  const data = join(native_build, 'data');
  for (const n of [1, 2, 3, 4, 5]) cpSync(join(data, `KORVAX.00${n}`), join(dir, `KORVAX.00${n}`));
  const run = spawnSync(join(native_build, 'korvax'), ['--headless', '--dir', dir, ...options(dir)],
                        { input: answers, maxBuffer: 1 << 26 });
  return { dir, status: run.status, stdout: String(run.stdout), stderr: String(run.stderr), remove: () => rmSync(dir, { recursive: true }) };
}

// The 16-bit samples of a WAVE file's data chunk.
export function wave_samples(file) {
  const bytes = readFileSync(file);
  for (let at = 12; at + 8 <= bytes.length;) {
    const size = bytes.readUInt32LE(at + 4);
    if (bytes.toString('latin1', at, at + 4) === 'data') {
      return new Int16Array(bytes.buffer.slice(bytes.byteOffset + at + 8, bytes.byteOffset + at + 8 + size));
    }
    at += 8 + size + (size & 1);
  }
  throw new Error(`${file} has no data chunk`);
}

export function have_page() {
  return existsSync(join(page_dir, 'korvax.wasm')) && existsSync(join(native_build, 'korvax'));
}

export function skip_without_page(t) {
  if (have_page()) return false;
  t.skip('no page in build/web or no native build: run make web');
  return true;
}

// What went wrong in a page: its uncaught errors and the errors it logged.
export function errors_of(seen) {
  return [...seen.errors, ...seen.console.filter((m) => m.type === 'error').map((m) => m.text)];
}

// Pixels of a native screenshot against those of a frame the page kept, decoded by the browser: `which` is
// 'canvas' (what the canvas shows), a shot's number, or a picture kept in the page's window.kept_pictures by name.
export async function pixel_differences(page, png_file, which) {
  return page.evaluate(async ({ png, which }) => {
    const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
                                           { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const expected = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    let frame;
    if (which === 'canvas') {
      const shown = korvax.frame_pixels();
      frame = { width: shown.width, height: shown.height, pixel: (p, c) => shown.rgba[p * 4 + c] };
    } else if (typeof which === 'string') {
      const kept = window.kept_pictures[which];
      frame = { width: kept.width, height: kept.height, pixel: (p, c) => kept.rgb[p * 3 + c] };
    } else {
      const shot = korvax.shots[which];
      frame = { width: shot.width, height: shot.height, pixel: (p, c) => shot.rgb[p * 3 + c] };
    }
    if (frame.width !== bitmap.width || frame.height !== bitmap.height) {
      return `size ${frame.width}x${frame.height}, native ${bitmap.width}x${bitmap.height}`;
    }
    let differing = 0;
    for (let p = 0; p < bitmap.width * bitmap.height; ++p) {
      for (let c = 0; c < 3; ++c) {
        if (frame.pixel(p, c) !== expected[p * 4 + c]) {
          ++differing;
          break;
        }
      }
    }
    return differing;
  }, { png: readFileSync(png_file).toString('base64'), which });
}

export function correlation_and_level(a, b) {
  const n = Math.min(a.length, b.length);
  let sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  for (let i = 0; i < n; ++i) {
    sa += a[i]; sb += b[i]; saa += a[i] * a[i]; sbb += b[i] * b[i]; sab += a[i] * b[i];
  }
  const cov = sab - sa * sb / n;
  const correlation = cov / Math.sqrt((saa - sa * sa / n) * (sbb - sb * sb / n));
  return { correlation, level: Math.sqrt(saa / n) / Math.sqrt(sbb / n), rms: Math.sqrt(sbb / n) };
}

// The dialog's answers for the Sound Blaster 16 as it is wired by default.
export const sb16_answers = '3\n1\n2\n1\n7\n';

// The page served and a browser on it, shared by a file's tests: made before them, closed after them.
export function served_page() {
  const served = { server: null, browser: null };
  before(async () => {
    if (!have_page()) return;
    served.server = await serve(page_dir);
    served.browser = await launch();
  });
  after(async () => {
    if (served.browser) await served.browser.close();
    if (served.server) served.server.close();
  });
  return served;
}
