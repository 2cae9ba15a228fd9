// The page in Debian's Chromium: the deterministic mode against the native
// headless build, frame for frame and sample for sample; the page in real
// time, typed into as a user would; and the failures it must say.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, symlinkSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { page_dir, serve, launch, open_page, until_ended, native_run, wave_samples, have_page, temp_dir,
         broken_after_ms } from './support.mjs';

const sb16_answers = '3\n1\n2\n1\n7\n';
let server = null;
let browser = null;

before(async () => {
  if (!have_page()) return;
  server = await serve(page_dir);
  browser = await launch();
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

function skip_without_page(t) {
  if (have_page()) return false;
  t.skip('no page in build/web or no native build: run make web');
  return true;
}

function errors_of(seen) {
  return [...seen.errors, ...seen.console.filter((m) => m.type === 'error').map((m) => m.text)];
}

// Where two lists first differ, for a message that says more than "not equal".
function first_difference(a, b) {
  for (let i = 0; i < Math.max(a.length, b.length); ++i) {
    if (a[i] !== b[i]) return `line ${i}: page '${a[i]}', native '${b[i]}'`;
  }
  return null;
}

// Pixels of a native screenshot against those of a frame the page kept, decoded by the browser.
async function pixel_differences(page, png_file, which) {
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

async function page_audio(page) {
  const base64 = await page.evaluate(() => {
    const bytes = new Uint8Array(korvax.audio_samples.buffer);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  });
  const bytes = Buffer.from(base64, 'base64');
  return new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length / 2);
}

function correlation_and_level(a, b) {
  const n = Math.min(a.length, b.length);
  let sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  for (let i = 0; i < n; ++i) {
    sa += a[i]; sb += b[i]; saa += a[i] * a[i]; sbb += b[i] * b[i]; sab += a[i] * b[i];
  }
  const cov = sab - sa * sb / n;
  const correlation = cov / Math.sqrt((saa - sa * sa / n) * (sbb - sb * sb / n));
  return { correlation, level: Math.sqrt(saa / n) / Math.sqrt(sbb / n), rms: Math.sqrt(sbb / n) };
}

// A headless run of the page and of the native build with the same input.
async function headless_runs(t, setup, answers, keys, shots) {
  const native = native_run(answers, (dir) => [
    '--keys', keys, '--frame-log', join(dir, 'frames.log'), '--wav', join(dir, 'sound.wav'),
    ...shots.flatMap((seconds, i) => ['--screenshot', `${seconds}:${join(dir, `shot${i}.png`)}`])]);
  t.after(native.remove);
  assert.equal(native.status, 0, native.stderr);
  const shot_list = shots.length > 0 ? `&shot=${shots.join(',')}` : '';
  const { page, seen } = await open_page(browser.context,
                                         `${server.address}?headless&setup=${setup}&keys=${keys}${shot_list}`);
  t.after(() => page.close());
  const run = await until_ended(page);
  assert.equal(run.state, 'ended', run.line);
  assert.equal(run.status, 0, run.report);
  assert.deepEqual(errors_of(seen), []);
  return { native, page };
}

async function assert_same_frames(page, native) {
  const native_frames = readFileSync(join(native.dir, 'frames.log'), 'utf8').trimEnd().split('\n');
  const page_frames = await page.evaluate(() => korvax.frames);
  assert.equal(first_difference(page_frames, native_frames), null);
}

async function assert_same_sound(page, native) {
  const heard = await page_audio(page);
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
  const { native, page } = await headless_runs(t, 'sb16', sb16_answers, '31:esc', [4, 30, 100000]);
  await assert_same_frames(page, native);
  for (const [file, which] of [['shot0.png', 0], ['shot1.png', 1], ['shot2.png', 2], ['shot2.png', 'canvas']]) {
    assert.equal(await pixel_differences(page, join(native.dir, file), which), 0, `${file} against ${which}`);
  }
  await assert_same_sound(page, native);
});

test('headless with the Gravis Ultrasound, its own card path, the same too', { timeout: 300000 }, async (t) => {
  if (skip_without_page(t)) return;
  const { native, page } = await headless_runs(t, 'gus', '4\n3\n5\n2\n7\n', '12:esc,14:space,16:esc', []);
  await assert_same_frames(page, native);
  await assert_same_sound(page, native);
});

test('in real time, typed into, the page shows the dialog and then plays the intro with its sound',
     { timeout: 300000 }, async (t) => {
  if (skip_without_page(t)) return;
  const { page, seen } = await open_page(browser.context, server.address);
  t.after(() => page.close());
  await page.waitForFunction(() => korvax.first_picture_ms !== null, null, { timeout: broken_after_ms });
  // The dialog's text screen, drawn as every frame is, and shown on the page's canvas in 4:3.
  assert.equal((await page.evaluate(() => korvax.frame_pixels())).width, 720);
  await page.waitForFunction(() => {
    const shown = document.getElementById('canvas');
    const rgba = shown.getContext('2d').getImageData(0, 0, shown.width, shown.height).data;
    return rgba.some((value, i) => i % 4 !== 3 && value > 0);
  }, null, { timeout: broken_after_ms });
  const shape = await page.evaluate(() => {
    const box = document.getElementById('canvas').getBoundingClientRect();
    return box.width / box.height;
  });
  assert.ok(Math.abs(shape - 4 / 3) < 0.01, `the canvas is ${shape}:1`);

  await page.click('#canvas');
  for (const key of sb16_answers.trim().split('\n')) {
    await page.keyboard.press(key);
    await page.keyboard.press('Enter');
  }
  // The music is heard once the intro has loaded it; level counted by the worklet as it plays.
  const played = await page.waitForFunction(() => {
    const p = korvax.played;
    return p && p.heard > 48000 * 2 && Math.sqrt(p.sum_squares / (2 * p.heard)) > 0.01 && p;
  }, null, { timeout: 120000, polling: 250 }).then((handle) => handle.jsonValue());
  assert.equal(played.clipped, 0);
  assert.ok(played.peak < 1, `peak ${played.peak}`);
  assert.equal(await page.evaluate(() => korvax.state), 'running');
  assert.notEqual((await page.evaluate(() => korvax.frame_pixels())).width, 720);

  await page.keyboard.press('F11');
  await page.waitForFunction(() => document.fullscreenElement?.id === 'screen', null, { timeout: broken_after_ms });
  await page.keyboard.press('F11');
  await page.waitForFunction(() => document.fullscreenElement === null, null, { timeout: broken_after_ms });
  await page.click('#fullscreen');
  await page.waitForFunction(() => document.fullscreenElement?.id === 'screen', null, { timeout: broken_after_ms });

  assert.deepEqual(errors_of(seen), []);
  assert.deepEqual(seen.failed, []);
});

test('the program is under 2 MB compressed', (t) => {
  if (skip_without_page(t)) return;
  const compressed = gzipSync(readFileSync(join(page_dir, 'korvax.wasm')), { level: 9 }).length;
  assert.ok(compressed < 2 * 1024 * 1024, `${compressed} bytes`);
});

test('failures are said in the page', { timeout: 300000 }, async (t) => {
  if (skip_without_page(t)) return;

  await t.test('a browser without WebAssembly', async () => {
    const { page } = await open_page(browser.context, server.address, () => { delete window.WebAssembly; });
    assert.match(await page.textContent('#status'), /no WebAssembly/);
    assert.equal(await page.evaluate(() => korvax.state), 'failed');
    await page.close();
  });

  await t.test('a browser without AudioWorklet plays on without sound', async () => {
    const { page, seen } = await open_page(browser.context, `${server.address}?setup=none`,
                                           () => { delete window.AudioWorkletNode; });
    await page.waitForFunction(() => korvax.first_picture_ms !== null, null, { timeout: broken_after_ms });
    assert.match(await page.textContent('#status'), /no AudioWorklet/);
    assert.deepEqual(errors_of(seen), []);
    await page.close();
  });

  await t.test('settings the page does not have', async () => {
    const { page } = await open_page(browser.context, `${server.address}?headless&wav=out.wav`);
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
      const { page } = await open_page(browser.context, partial.address);
      await page.waitForFunction(() => !/^Loading/.test(document.getElementById('status').textContent), null,
                                 { timeout: broken_after_ms });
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
    const { page } = await open_page(browser.context, `${partial.address}?headless&setup=sb16`);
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
