// The page in Debian's Chromium: the deterministic mode against the native
// headless build, frame for frame and sample for sample; the page in real
// time, typed into as a user would; and the failures it must say.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, symlinkSync, rmSync } from 'node:fs';
import { get as http_get } from 'node:http';
import { join } from 'node:path';
import { gzipSync, gunzipSync, brotliDecompressSync } from 'node:zlib';
import { served_page, sb16_answers, page_dir, serve, launch_fresh, launch_plain, open_page, until_ended, drain_run, native_run, wave_samples, skip_without_page, errors_of, temp_dir,
         broken_after_ms, pixel_differences, correlation_and_level } from './support.mjs';

const served = served_page();

// Where two lists first differ, for a message that says more than "not equal".
function first_difference(a, b) {
  for (let i = 0; i < Math.max(a.length, b.length); ++i) {
    if (a[i] !== b[i]) return `line ${i}: page '${a[i]}', native '${b[i]}'`;
  }
  return null;
}

// A headless run of the page and of the native build with the same input.
async function headless_runs(t, setup, answers, keys, shots) {
  const native = native_run(answers, (dir) => [
    '--keys', keys, '--frame-log', join(dir, 'frames.log'), '--wav', join(dir, 'sound.wav'),
    ...shots.flatMap((seconds, i) => ['--screenshot', `${seconds}:${join(dir, `shot${i}.png`)}`])]);
  t.after(native.remove);
  assert.equal(native.status, 0, native.stderr);
  const shot_list = shots.length > 0 ? `&shot=${shots.join(',')}` : '';
  const { page, seen } = await open_page(served.browser.context,
                                         `${served.server.address}?headless&setup=${setup}&keys=${keys}${shot_list}`);
  t.after(() => page.close());
  const run = await drain_run(page);
  assert.equal(run.state, 'ended', run.line);
  assert.equal(run.status, 0, run.report);
  assert.deepEqual(errors_of(seen), []);
  return { native, page, run };
}

function assert_same_frames(run, native) {
  const native_frames = readFileSync(join(native.dir, 'frames.log'), 'utf8').trimEnd().split('\n');
  assert.equal(first_difference(run.frames, native_frames), null);
}

function assert_same_sound(run, native) {
  const heard = run.samples;
  const expected = wave_samples(join(native.dir, 'sound.wav'));
  assert.equal(heard.length, expected.length);
  const { correlation, level, rms } = correlation_and_level(heard, expected);
  assert.ok(rms > 300, `the native run is nearly silent: ${rms}`);
  // The page resamples with its own filter where the native build has libsamplerate's: the same
  // sound, not the same samples (one sample early or late would fall far below this).
  assert.ok(correlation > 0.9999, `correlation ${correlation}`);
  assert.ok(Math.abs(level - 1) < 0.005, `level ${level}`);
}

test('headless, the page shows and plays what the native build does, frame for frame', { timeout: 300000 },
     async (t) => {
  if (skip_without_page(t)) return;
  // The show half a minute in, ended by a key that then ends the final screen too; the last
  // screenshot, due after the end, is the end text the page leaves on its canvas.
  const { native, page, run } = await headless_runs(t, 'sb16', sb16_answers, '31:esc', [4, 30, 100000]);
  assert_same_frames(run, native);
  for (const [file, which] of [['shot0.png', 0], ['shot1.png', 1], ['shot2.png', 2], ['shot2.png', 'canvas']]) {
    assert.equal(await pixel_differences(page, join(native.dir, file), which), 0, `${file} against ${which}`);
  }
  assert_same_sound(run, native);
});

test('headless with the Gravis Ultrasound, its own card path, the same too', { timeout: 300000 }, async (t) => {
  if (skip_without_page(t)) return;
  const { native, run } = await headless_runs(t, 'gus', '4\n3\n5\n2\n7\n', '12:esc,14:space,16:esc', []);
  assert_same_frames(run, native);
  assert_same_sound(run, native);
});

// The page in real time, as a visitor meets it.
// Waits until the program shows a picture of this size.
function until_showing(page, [width, height], timeout = broken_after_ms) {
  return page.waitForFunction(([w, h]) => {
    const size = korvax.picture_size();
    return size !== null && size.width === w && size.height === h;
  }, [width, height], { timeout });
}
const is_showing = (page, [width, height]) => page.evaluate(([w, h]) => {
  const size = korvax.picture_size();
  return size !== null && size.width === w && size.height === h;
}, [width, height]);
const show_size = [320, 240];
const dialog_size = [720, 400];

async function clear_storage(page) {
  await page.evaluate(() => localStorage.clear());
}

// The music heard in the worklet: a second of it, at a level.
async function music_heard(page) {
  return page.waitForFunction(() => {
    const p = korvax.played;
    return p && p.heard > 48000 * 2 && Math.sqrt(p.sum_squares / (2 * p.heard)) > 0.01 && p;
  }, null, { timeout: 120000, polling: 250 }).then((handle) => handle.jsonValue());
}

test('the start screen holds the PC at power-on; its gesture starts the sound and the show and never reaches the ' +
     'program', { timeout: 300000 }, async (t) => {
  if (skip_without_page(t)) return;
  const { page, seen } = await open_page(served.browser.context, `${served.server.address}?setup=sb16`);
  t.after(() => page.close());
  await page.waitForFunction(() => korvax.state === 'ready', null, { timeout: broken_after_ms });
  assert.ok(await page.isVisible('#start'));
  assert.match(await page.textContent('#start'), /Korvax.*PC intro of 1995/s);
  await page.waitForFunction(() => document.getElementById('still').naturalWidth === 320, null,
                             { timeout: broken_after_ms });
  assert.equal(await page.evaluate(() => korvax.runs), 0);  // held at power-on
  assert.match(await page.textContent('#status'), /starts the intro/);

  // Space starts it all: the dialog is answered by ?setup=, the show plays, and the Space is not the program's.
  await page.keyboard.press('Space');
  await until_showing(page, show_size, 120000);
  assert.equal(await page.evaluate(() => korvax.keys_typed), 0);
  assert.equal(await page.evaluate(() => korvax.answers), sb16_answers);
  const played = await music_heard(page);
  assert.ok(await is_showing(page, show_size), 'the show goes on');
  assert.equal(await page.evaluate(() => korvax.state), 'running');
  assert.ok(!(await page.isVisible('#start')));
  assert.doesNotMatch(await page.textContent('#status'), /first key|click/);
  // Nothing clipped: neither in the host's mix, where a sum beyond 16 bits is saturated, nor in the worklet.
  assert.equal(await page.evaluate(() => korvax.clipped), 0);
  assert.equal(played.clipped, 0);
  // The picture on the canvas, 4:3, whichever way the browser draws it.
  await page.waitForFunction(() => korvax.canvas_shown().lit > 1000, null, { timeout: broken_after_ms });
  const shown = await page.evaluate(() => korvax.canvas_shown());
  assert.ok(Math.abs(shown.width / shown.height - 4 / 3) < 0.01, `${shown.width}x${shown.height}`);

  // A Space now is the program's: it ends the show, and the final picture follows.
  await page.keyboard.press('Space');
  await page.waitForFunction(() => korvax.keys_typed === 1 && korvax.picture_size().height === 200, null,
                             { timeout: broken_after_ms });
  assert.deepEqual(errors_of(seen), []);
  assert.deepEqual(seen.failed, []);
});

test('keys typed anywhere in the page reach the picture, which shows when it has them; the number pad types digits',
     { timeout: 300000 }, async (t) => {
  if (skip_without_page(t)) return;
  const { page, seen } = await open_page(served.browser.context, served.server.address);
  t.after(() => page.close());
  await clear_storage(page);
  await page.waitForFunction(() => korvax.state === 'ready', null, { timeout: broken_after_ms });
  await page.click('#play');
  await until_showing(page, dialog_size, broken_after_ms);
  const focus = () => page.evaluate(() => ({
    on: document.activeElement.id, outline: getComputedStyle(document.activeElement).outlineColor,
    hint: !document.getElementById('hint').hidden,
  }));
  // A control keeps the keys while it has them; the picture says it has not.
  await page.click('#volume');
  assert.deepEqual((await focus()).on, 'volume');
  assert.ok((await focus()).hint);
  // A click on the black margin beside the picture, then on the status line: the picture has the keys again.
  for (const [x, y] of [[3, 300], [400, 790]]) {
    await page.click('#mute');
    await page.mouse.click(x, y);
    const after = await focus();
    assert.equal(after.on, 'canvas', `after a click at ${x},${y}`);
    assert.notEqual(after.outline, 'rgba(0, 0, 0, 0)');
    assert.ok(!after.hint);
  }
  await page.click('#mute');  // the sound back
  await page.mouse.click(3, 300);
  // The number pad with NumLock on: its 0 and its Enter answer the dialog's first question (no sound). The
  // browser's own key events, as a keyboard with NumLock on sends them (Playwright's keyboard has it off).
  const cdp = await served.browser.context.newCDPSession(page);
  for (const [key, code, key_code, text] of [['0', 'Numpad0', 96, '0'], ['Enter', 'NumpadEnter', 13, '\r']]) {
    for (const type of ['keyDown', 'keyUp']) {
      await cdp.send('Input.dispatchKeyEvent', { type, key, code, windowsVirtualKeyCode: key_code, location: 3,
                                                 ...(type === 'keyDown' ? { text } : {}) });
    }
  }
  await page.waitForFunction(() => korvax.answers === '0\n', null, { timeout: broken_after_ms });
  await until_showing(page, [320, 200], 120000);  // the opening picture
  assert.deepEqual(errors_of(seen), []);
});

test('on a touch device the key row types through the dialog to the end text', { timeout: 300000 }, async (t) => {
  if (skip_without_page(t)) return;
  const phone = await launch_fresh();
  t.after(() => phone.close());
  const context = await phone.newContext({ hasTouch: true, isMobile: true, viewport: { width: 390, height: 844 } });
  const { page, seen } = await open_page(context, served.server.address);
  await page.waitForFunction(() => korvax.state === 'ready', null, { timeout: broken_after_ms });
  assert.ok(await page.isVisible('#keypad'));
  const sizes = await page.$$eval('#keypad button', (buttons) => buttons.map((b) => {
    const box = b.getBoundingClientRect();
    return [b.textContent, Math.min(box.width, box.height)];
  }));
  assert.deepEqual(sizes.map(([name]) => name), ['1', '2', '3', '4', '5', '6', '7', '8', '9', '0', 'Enter', 'Space',
                                                  'Esc']);
  for (const [name, size] of sizes) assert.ok(size >= 44, `${name}: ${size} px`);
  assert.doesNotMatch(await page.textContent('#status'), /F11|key/);
  await page.tap('#play');
  await until_showing(page, dialog_size, broken_after_ms);
  await page.tap('#keypad [data-key="0"]');
  await page.tap('#keypad [data-key="Enter"]');
  await page.waitForFunction(() => korvax.answers === '0\n', null, { timeout: broken_after_ms });
  await until_showing(page, show_size, 120000);
  // Escape ends the show, and the final screen takes it as its own: the program ends with its text.
  await page.tap('#keypad [data-key="Esc"]');
  const run = await until_ended(page, 120000);
  assert.equal(run.status, 0, run.report);
  assert.match(await page.evaluate(() => korvax.console), /Read the \.nfo/);
  assert.doesNotMatch(run.line, /F11/);
  assert.deepEqual(errors_of(seen), []);
});

// The bytes of a download.
async function downloaded(page, start) {
  const [download] = await Promise.all([page.waitForEvent('download', { timeout: broken_after_ms }), start()]);
  const file = await download.path();
  return { name: download.suggestedFilename(), bytes: readFileSync(file) };
}

test('the control bar: mute and volume, the x-ray, a screenshot, a recording, pause, restart and fullscreen',
     { timeout: 300000 }, async (t) => {
  if (skip_without_page(t)) return;
  const { page, seen } = await open_page(served.browser.context, `${served.server.address}?setup=sb16`);
  t.after(() => page.close());
  await page.waitForFunction(() => korvax.state === 'ready', null, { timeout: broken_after_ms });
  await page.click('#play');
  await music_heard(page);
  const loud = () => page.waitForFunction(() => korvax.last_peak > 100, null, { timeout: broken_after_ms });

  await t.test('mute and the volume, with the button and the window\'s keys', async () => {
    await page.click('#mute');
    await page.waitForFunction(() => korvax.last_peak === 0, null, { timeout: broken_after_ms });
    await page.keyboard.press('Control+KeyM');
    await loud();
    await page.keyboard.press('Control+Minus');
    assert.equal(await page.textContent('#status'), 'Volume 90%');
    assert.equal(await page.inputValue('#volume'), '90');
    await page.keyboard.press('Control+Equal');
    assert.equal(await page.textContent('#status'), 'Volume 100%');
  });

  await t.test('the x-ray beside the picture, and back', async () => {
    await page.click('#xray');
    await page.waitForFunction(() => korvax.picture_size().width > 640, null, { timeout: broken_after_ms });
    const box = await page.evaluate(() => document.getElementById('canvas').getBoundingClientRect().toJSON());
    assert.ok(box.width / box.height > 1.5, `${box.width}x${box.height}`);
    await page.keyboard.press('F8');
    await until_showing(page, show_size, broken_after_ms);
  });

  await t.test('screenshots as PNGs of what is shown, as F12 saves them', async () => {
    const first = await downloaded(page, () => page.click('#screenshot'));
    const second = await downloaded(page, () => page.keyboard.press('F12'));
    for (const shot of [first, second]) {
      assert.match(shot.name, /^korvax-\d{4}\.png$/);
      assert.equal(shot.bytes.subarray(1, 4).toString(), 'PNG');
      assert.deepEqual([shot.bytes.readUInt32BE(16), shot.bytes.readUInt32BE(20)], [320, 240]);
    }
    assert.notEqual(first.name, second.name);
  });

  await t.test('a recording of the canvas and the sound, as WebM', async () => {
    const video = await downloaded(page, async () => {
      await page.click('#record');
      assert.match(await page.textContent('#status'), /^Recording korvax-\d{4}\.webm/);
      await page.waitForTimeout(2000);
      await page.keyboard.press('F9');
    });
    assert.match(video.name, /^korvax-\d{4}\.webm$/);
    assert.equal(video.bytes.readUInt32BE(0), 0x1A45DFA3);  // EBML
    const text = video.bytes.toString('latin1');
    assert.ok(/V_VP[89]/.test(text), 'a VP8 or VP9 video track');
    assert.ok(text.includes('A_OPUS'), 'an Opus sound track');
  });

  await t.test('pause holds the PC and its sound', async () => {
    await page.click('#pause');
    assert.match(await page.textContent('#status'), /^Paused/);
    await page.waitForTimeout(300);
    const held = await page.evaluate(() => korvax.audio_frames);
    await page.waitForTimeout(700);
    assert.equal(await page.evaluate(() => korvax.audio_frames), held);
    await page.keyboard.press('Pause');
    await page.waitForFunction((at) => korvax.audio_frames > at, held, { timeout: broken_after_ms });
  });

  await t.test('restart: power-on again, the dialog answered as before', async () => {
    await page.click('#restart');
    // A seek to power-on: a run of its own, which replays the timeline.
    await page.waitForFunction(() => korvax.runs === 2, null, { timeout: broken_after_ms });
    await page.waitForFunction((answers) => korvax.answers === answers, sb16_answers, { timeout: broken_after_ms });
    await until_showing(page, show_size, 120000);
    await loud();
  });

  await t.test('fullscreen with F11 and the button', async () => {
    await page.keyboard.press('F11');
    await page.waitForFunction(() => document.fullscreenElement?.id === 'screen', null, { timeout: broken_after_ms });
    await page.keyboard.press('F11');
    await page.waitForFunction(() => document.fullscreenElement === null, null, { timeout: broken_after_ms });
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement?.id === 'screen', null, { timeout: broken_after_ms });
  });
  assert.equal(await page.evaluate(() => korvax.clipped), 0);
  assert.deepEqual(errors_of(seen), []);
  assert.deepEqual(seen.failed, []);
});

test('the settings menu\'s sound card is remembered and written into the address; the address wins',
     { timeout: 120000 }, async (t) => {
  if (skip_without_page(t)) return;
  const { page } = await open_page(served.browser.context, served.server.address);
  t.after(async () => {
    await clear_storage(page);
    await page.close();
  });
  await clear_storage(page);
  await page.waitForFunction(() => korvax.state === 'ready', null, { timeout: broken_after_ms });
  await page.click('#settings');
  await page.selectOption('#card', 'sb16');
  assert.equal(new URL(page.url()).searchParams.get('setup'), 'sb16,44100');
  await page.selectOption('#rate', '22000');
  assert.equal(new URL(page.url()).searchParams.get('setup'), 'sb16,22000');
  assert.equal(await page.evaluate(() => localStorage.getItem('korvax.setup')), 'sb16,22000');

  // A visit with nothing in the address: the browser's storage fills it, and the run takes it.
  await page.goto(served.server.address);
  await page.waitForFunction(() => korvax.state === 'ready', null, { timeout: broken_after_ms });
  assert.equal(await page.inputValue('#card'), 'sb16');
  await page.click('#play');
  assert.equal(new URL(page.url()).searchParams.get('setup'), 'sb16,22000');
  await page.waitForFunction(() => korvax.answers === '3\n1\n2\n1\n4\n', null, { timeout: broken_after_ms });

  // The address says otherwise: it wins, and the storage keeps its own.
  await page.goto(`${served.server.address}?setup=gus`);
  await page.waitForFunction(() => korvax.state === 'ready', null, { timeout: broken_after_ms });
  assert.equal(await page.inputValue('#card'), 'gus');
  assert.equal(await page.evaluate(() => localStorage.getItem('korvax.setup')), 'sb16,22000');
});

test('a hidden tab plays on, on its own time, where the page\'s own timers are held back', { timeout: 120000 }, async (t) => {
  if (skip_without_page(t)) return;
  const browser_of_a_user = await launch_plain(`${served.server.address}?setup=none`);
  t.after(() => browser_of_a_user.close());
  const { evaluate, send, browser_send } = browser_of_a_user;
  const until = async (expression) => {
    for (const end = Date.now() + broken_after_ms; !(await evaluate(expression));) {
      if (Date.now() > end) throw new Error(`never: ${expression}`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  };
  await until("window.korvax && korvax.state === 'ready'");
  for (const type of ['keyDown', 'keyUp']) {
    await send('Input.dispatchKeyEvent', { type, key: ' ', code: 'Space', windowsVirtualKeyCode: 32,
                                           ...(type === 'keyDown' ? { text: ' ' } : {}) });
  }
  await until('korvax.played && korvax.played.heard > 48000 * 2');
  // Another tab in front of it, in the same window.
  const { targetId } = await browser_send('Target.createTarget', { url: 'about:blank', newWindow: false });
  await browser_send('Target.activateTarget', { targetId });
  await until("document.visibilityState === 'hidden'");
  const held_back_ms = await evaluate(`new Promise((resolve) => {
    const start = performance.now();
    let left = 3;
    const next = () => (--left > 0 ? setTimeout(next, 5) : resolve(performance.now() - start));
    next();
  })`);
  t.diagnostic(`two 5 ms timeouts of the hidden page took ${held_back_ms.toFixed(0)} ms`);
  const taken = 'JSON.stringify([korvax.wakes, korvax.played.heard, korvax.audio_frames, performance.now()])';
  const before = JSON.parse(await evaluate(taken));
  await new Promise((resolve) => setTimeout(resolve, 2000));
  const after = JSON.parse(await evaluate(taken));
  const seconds = (after[3] - before[3]) / 1000;
  // The page's own timers may be held back to one a second here; the PC's sleeps, on a worker's timer, are not.
  assert.ok(after[0] - before[0] > 50 * seconds, `${after[0] - before[0]} turns in ${seconds.toFixed(1)} s hidden`);
  assert.ok(after[1] - before[1] > 24000 * seconds, 'the worklet plays on');
  assert.ok(after[2] - before[2] > 24000 * seconds, 'the PC mixes on');
});

// A GET whose body comes as the server sent it (fetch would undo its encoding).
function plain_get(url, headers) {
  return new Promise((resolve, reject) => {
    http_get(url, { headers }, (response) => {
      const parts = [];
      response.on('data', (part) => parts.push(part));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers,
                                         body: Buffer.concat(parts) }));
    }).on('error', reject);
  });
}

test('the page\'s files come precompressed, and the loading bar counts every byte', { timeout: 120000 }, async (t) => {
  if (skip_without_page(t)) return;
  const wasm = readFileSync(join(page_dir, 'korvax.wasm'));
  for (const [accept, encoding, unpack] of [['br, gzip', 'br', brotliDecompressSync], ['gzip', 'gzip', gunzipSync],
                                            ['', null, (bytes) => bytes]]) {
    const response = await plain_get(`${served.server.address}korvax.wasm`, { 'Accept-Encoding': accept });
    assert.equal(response.status, 200);
    assert.equal(response.headers['content-encoding'], encoding ?? undefined, accept);
    assert.equal(response.headers['content-type'], 'application/wasm');
    assert.match(response.headers.vary, /Accept-Encoding/);
    const body = response.body;
    assert.ok(unpack(body).equals(wasm), `the ${encoding || 'plain'} body is the program`);
    if (encoding) assert.ok(body.length < wasm.length / 2, `${encoding}: ${body.length} bytes`);
  }

  const { page } = await open_page(served.browser.context, served.server.address);
  t.after(() => page.close());
  const wasm_response = await page.waitForResponse(/korvax\.wasm$/);
  assert.equal(await wasm_response.headerValue('content-encoding'), 'br');
  await page.waitForFunction(() => korvax.state === 'ready' && korvax.loaded_bytes === korvax.total_bytes, null,
                             { timeout: broken_after_ms });
  const sizes = JSON.parse(readFileSync(join(page_dir, 'sizes.json'), 'utf8'));
  assert.equal(await page.evaluate(() => korvax.total_bytes),
               ['korvax.wasm', 'KORVAX.001', 'KORVAX.002', 'KORVAX.003', 'KORVAX.004', 'KORVAX.005']
                 .reduce((sum, name) => sum + sizes[name], 0));
  assert.match(await page.textContent('#loading-text'), /^Loading \d\.\d\d of \d\.\d\d MB \(100%\)$/);
});

test('headless, the page keeps nothing the tests have taken: a 30-minute run stays within 64 MB',
     { timeout: 600000 }, async (t) => {
  if (skip_without_page(t)) return;
  const { page, seen } = await open_page(served.browser.context, `${served.server.address}?headless&setup=sb16&idle-escape=0`);
  t.after(() => page.close());
  const cdp = await served.browser.context.newCDPSession(page);
  await page.waitForFunction(() => korvax.state === 'running' && korvax.memory_bytes() > 0, null,
                             { timeout: broken_after_ms });
  // What the page keeps: its live objects once the garbage is collected, and the program's memory.
  const memory = async () => {
    await cdp.send('HeapProfiler.collectGarbage');
    return (await cdp.send('Runtime.getHeapUsage')).usedSize + await page.evaluate(() => korvax.memory_bytes());
  };
  const start = await memory();
  let most = start;
  const run = await drain_run(page, async () => { most = Math.max(most, await memory()); }, 540000);
  assert.equal(run.status, 3, run.report);  // the time limit, 1800 s
  assert.equal(run.frames.length > 100000, true, `${run.frames.length} frames`);
  assert.equal(run.samples.length, 1800 * 48000 * 2);
  t.diagnostic(`the page's memory rose by at most ${((most - start) / 1048576).toFixed(1)} MB from ` +
               `${(start / 1048576).toFixed(1)} MB`);
  assert.ok(most - start < 64 * 1024 * 1024, `${((most - start) / 1048576).toFixed(1)} MB more than at the start`);
  assert.deepEqual(errors_of(seen), []);
});

test('what the page says is true: odd bytes shown in full, a setting given twice refused, one left out said',
     { timeout: 120000 }, async (t) => {
  if (skip_without_page(t)) return;
  for (const [query, said] of [['?headless&a%00b%1B=1', /the page has no setting 'a\\x00b\\x1B' \(status 2\)/],
                               ['?headless&setup=sb&setup=gus', /setup is given twice in the address/]]) {
    const { page } = await open_page(served.browser.context, served.server.address + query);
    const run = await until_ended(page);
    assert.equal(run.status, 2, query);
    assert.match(run.line, said);
    await page.close();
  }
  const { page } = await open_page(served.browser.context, `${served.server.address}?setup=none&keys=5:esc`);
  t.after(() => page.close());
  await page.waitForFunction(() => korvax.state === 'ready', null, { timeout: broken_after_ms });
  await page.click('#play');
  await page.waitForFunction(() => korvax.notes.length > 0, null, { timeout: broken_after_ms });
  assert.equal(await page.textContent('#notes'),
               'keys= is for headless runs (with ?headless): this run in real time leaves it out');
});

test('through WebGL and on the 2D canvas the page draws the picture 4:3, the x-ray\'s beside it at its own shape',
     { timeout: 180000 }, async (t) => {
  if (skip_without_page(t)) return;
  const ways = [
    ['webgl', () => { window.korvax_webgl_even_in_software = true; }],
    ['2d', () => {
      const get = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        return kind === 'webgl' ? null : get.call(this, kind, ...rest);
      };
    }],
  ];
  for (const [way, before_load] of ways) {
    const { page, seen } = await open_page(served.browser.context, served.server.address, before_load);
    await clear_storage(page);
    await page.waitForFunction(() => korvax.state === 'ready', null, { timeout: broken_after_ms });
    assert.equal(await page.evaluate(() => korvax.drawing), way);
    await page.click('#play');
    await until_showing(page, dialog_size);
    await page.waitForFunction(() => korvax.canvas_shown().lit > 1000, null, { timeout: broken_after_ms });
    const shown = await page.evaluate(() => korvax.canvas_shown());
    assert.ok(Math.abs(shown.width / shown.height - 4 / 3) < 0.01, `${way}: ${shown.width}x${shown.height}`);
    await page.keyboard.press('F8');
    await page.waitForFunction(() => korvax.picture_size().width > 640, null, { timeout: broken_after_ms });
    await page.waitForFunction(() => {
      const wide = korvax.canvas_shown();
      return wide.width / wide.height > 1.5 && wide.lit > 1000;
    }, null, { timeout: broken_after_ms });
    assert.deepEqual(errors_of(seen), [], way);
    await page.close();
  }
});

test('the program is under 2 MB compressed', (t) => {
  if (skip_without_page(t)) return;
  const compressed = gzipSync(readFileSync(join(page_dir, 'korvax.wasm')), { level: 9 }).length;
  assert.ok(compressed < 2 * 1024 * 1024, `${compressed} bytes`);
});

test('failures are said in the page', { timeout: 300000 }, async (t) => {
  if (skip_without_page(t)) return;

  await t.test('a browser without WebAssembly', async () => {
    const { page } = await open_page(served.browser.context, served.server.address, () => { delete window.WebAssembly; });
    assert.match(await page.textContent('#status'), /no WebAssembly/);
    assert.equal(await page.evaluate(() => korvax.state), 'failed');
    await page.close();
  });

  await t.test('a browser without AudioWorklet plays on without sound', async () => {
    const { page, seen } = await open_page(served.browser.context, `${served.server.address}?setup=none`,
                                           () => { delete window.AudioWorkletNode; });
    await page.waitForFunction(() => korvax.state === 'ready', null, { timeout: broken_after_ms });
    await page.click('#play');
    await page.waitForFunction(() => korvax.first_picture_ms !== null, null, { timeout: broken_after_ms });
    assert.match(await page.textContent('#status'), /no AudioWorklet/);
    assert.deepEqual(errors_of(seen), []);
    await page.close();
  });

  await t.test('settings the page does not have', async () => {
    const { page } = await open_page(served.browser.context, `${served.server.address}?headless&wav=out.wav`);
    const run = await until_ended(page);
    assert.equal(run.status, 2);
    assert.match(run.line, /the page has no setting 'wav'/);
    await page.close();
  });

  // The page served without one of its files.
  async function serve_without(missing) {
    const dir = temp_dir('page');
    t.after(() => rmSync(dir, { recursive: true }));
    for (const name of readdirSync(page_dir)) {
      if (name !== missing) symlinkSync(join(page_dir, name), join(dir, name));
    }
    const partial = await serve(dir);
    t.after(partial.close);
    return partial;
  }

  await t.test('a file of the page itself that cannot be fetched', async () => {
    for (const name of ['korvax.wasm', 'korvax.js', 'page.js']) {
      const partial = await serve_without(name);
      const { page } = await open_page(served.browser.context, partial.address);
      await page.waitForFunction(() => /could not be fetched/.test(document.getElementById('status').textContent),
                                 null, { timeout: broken_after_ms });
      assert.equal(await page.textContent('#status'), `${name} could not be fetched` +
                   `${name === 'korvax.wasm' ? ' (404 File not found)' : ''}, so the intro cannot start.`);
      await page.close();
    }
  });

  await t.test('a data file that cannot be fetched', async () => {
    const partial = await serve_without('KORVAX.003');
    const native = native_run(sb16_answers, (native_dir) => {
      rmSync(join(native_dir, 'KORVAX.003'));
      return [];
    });
    t.after(native.remove);
    const { page } = await open_page(served.browser.context, `${partial.address}?headless&setup=sb16`);
    const run = await until_ended(page);
    assert.equal(run.status, native.status);
    // The program's own report, as the native build prints it.
    const report = native.stdout.trim().split('\n').at(-1).replace(/^>/, '');
    assert.equal(report, 'File not found.');
    assert.match(run.line, /KORVAX\.003 could not be fetched/);
    assert.ok(run.line.includes(report), run.line);
    await page.close();
  });
});
