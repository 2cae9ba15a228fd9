// The page's timeline in Chromium: seeks by the keys and the seek bar, back,
// forward and past what was played, paused and not, each landing on the
// picture and the sound of the native build's headless replay of the page's
// own inputs; a link to a moment, opened in a page of its own; the speeds,
// their stretched sound, and the steps.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { served_page, sb16_answers, open_page, native_run, wave_samples, skip_without_page, errors_of, broken_after_ms,
         pixel_differences, correlation_and_level } from './support.mjs';

const served = served_page();

const settled_frames = 4800;   // 100 ms of the mix: the resampler's state, new at a seek, has settled by then
const compared_frames = 48000;  // and a second of sound from there is compared

// A page of the intro on a Sound Blaster 16, started by its Play button, keeping its mix for the test.
async function started_page(address) {
  const { page, seen } = await open_page(served.browser.context, address);
  await page.waitForFunction(() => korvax.state === 'ready', null, { timeout: broken_after_ms });
  await page.evaluate(() => {
    korvax.keep_mix = true;
    window.kept_pictures = {};
    window.kept_mix = [];
  });
  await page.click('#play');
  return { page, seen };
}

// Makes the seek `how`, waits for its landing, and keeps what the page shows there under `name`, and the
// mix from there on, as it is made, once it holds enough to compare.
async function seek_and_keep(page, name, how) {
  await page.evaluate(() => {
    korvax.landed = null;
    window.kept_mix = [];
  });
  await how();
  await page.waitForFunction(() => korvax.landed !== null && !korvax.seeking(), null, { timeout: 120000 });
  const landed = await page.evaluate((kept) => {
    window.kept_pictures[kept] = korvax.landed.picture;
    return { at: korvax.landed.at, first_mix_frame: korvax.landed.first_mix_frame };
  }, name);
  return landed;
}

// The mix the page made from a frame on, `frames` long, once it has made it.
async function mix_from(page, first_frame, frames) {
  const text = await page.waitForFunction(([first, length]) => {
    window.kept_mix.push(...korvax.take_mix());
    const chunks = window.kept_mix.filter((chunk) => chunk.first_frame >= first);
    let end = first;
    for (const chunk of chunks) {
      if (chunk.first_frame !== end) return false;  // not yet, or a gap: the next look says
      end += chunk.samples.length / 2;
    }
    if (end < first + length) return false;
    const samples = new Int16Array(2 * length);
    let at = 0;
    for (const chunk of chunks) {
      const taken = chunk.samples.subarray(0, Math.min(chunk.samples.length, samples.length - at));
      samples.set(taken, at);
      at += taken.length;
      if (at === samples.length) break;
    }
    const bytes = new Uint8Array(samples.buffer);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    window.kept_mix = [];
    return btoa(text);
  }, [first_frame, frames], { timeout: 120000, polling: 200 }).then((handle) => handle.jsonValue());
  const bytes = Buffer.from(text, 'base64');
  return new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length / 2);
}

// Where the seek bar's thumb stands for `seconds`: the bar spans 0 to the furthest moment reached.
async function drag_seek_bar_to(page, seconds) {
  const box = await page.locator('#seek').boundingBox();
  const furthest = await page.evaluate(() => Number(document.getElementById('seek').max));
  const thumb_px = 16;  // Chromium's thumb: the value runs over the bar less its width
  const x_of = (s) => box.x + thumb_px / 2 + (box.width - thumb_px) * Math.min(1, s / furthest);
  const now = await page.evaluate(() => korvax.position);
  await page.mouse.move(x_of(now), box.y + box.height / 2);
  await page.mouse.down();
  for (const step of [0.25, 0.5, 0.75, 1]) await page.mouse.move(x_of(now + (seconds - now) * step), box.y + box.height / 2);
  await page.mouse.up();
}

test('after a seek, back or forward, by the keys or the seek bar, the page shows and plays what a headless run of ' +
     'its inputs does there; a link to the moment opens there', { timeout: 600000 }, async (t) => {
  if (skip_without_page(t)) return;
  const { page, seen } = await started_page(`${served.server.address}?setup=sb16`);
  t.after(() => page.close());
  await page.waitForFunction(() => korvax.position > 16, null, { timeout: 120000 });

  const landings = [];
  const seek = async (name, how, { paused = false } = {}) => {
    const landed = await seek_and_keep(page, name, how);
    if (paused) {
      assert.match(await page.textContent('#status'), /^Paused at /, `${name} lands paused`);
      await page.keyboard.press('Pause');
    }
    landed.samples = await mix_from(page, landed.first_mix_frame, settled_frames + compared_frames);
    landings.push({ name, ...landed });
    return landed;
  };
  await seek('back by a key', () => page.keyboard.press('Control+ArrowLeft'));
  await seek('forward by a key', () => page.keyboard.press('Control+ArrowRight'));
  await seek('past what was played, by a key', () => page.keyboard.press('Control+Shift+ArrowRight'));
  await seek('back by the seek bar', () => drag_seek_bar_to(page, 20));
  await page.keyboard.press('Pause');
  await seek('paused, forward by the seek bar', () => drag_seek_bar_to(page, 36), { paused: true });
  const seconds = landings.map((landing) => landing.at);
  t.diagnostic(`landed at ${seconds.join(', ')} s`);
  assert.ok(seconds[0] < seconds[1] && seconds[1] < seconds[2] && seconds[3] < seconds[2] &&
            seconds[3] < seconds[4] && seconds[4] < seconds[2], 'back, forward, past the end, back, forward');
  assert.ok(seconds[2] > 45, 'past what was played');

  const record = await page.evaluate(() => korvax.record);
  assert.match(record, /^korvax-run-record 1\n/);

  // A key ends the show early, and the run goes on live from it; the link to a moment after it holds it.
  await page.keyboard.press('Space');
  await page.waitForFunction(() => korvax.picture_size().height === 200, null, { timeout: broken_after_ms });
  await page.click('#link');
  await page.waitForFunction(() => korvax.link !== null, null, { timeout: broken_after_ms });
  const link = await page.evaluate(() => korvax.link);
  const link_at = Number(/#t=([0-9.]+)$/.exec(link)[1]);
  assert.equal(new URL(link).searchParams.get('setup'), 'sb16');
  const inputs = new URL(link).searchParams.get('inputs');
  assert.match(inputs ?? '', /^korvax-run-record 1\n.*\n\d+ key 3920\n/s, 'the link holds the key');
  assert.deepEqual(errors_of(seen), []);

  // The native build replays the timeline the page's seeks replayed, and the link's inputs.
  const native = native_run('', (dir) => {
    writeFileSync(join(dir, 'timeline.txt'), record);
    const shots = landings.map((landing, i) => `${landing.at}:${join(dir, `landing${i}.png`)}`);
    return ['--replay', join(dir, 'timeline.txt'), '--time-limit', String(Math.ceil(Math.max(...seconds)) + 3),
            '--wav', join(dir, 'whole.wav'), ...shots.flatMap((shot) => ['--screenshot', shot])];
  });
  t.after(native.remove);
  assert.equal(native.status, 3, native.stderr);  // the time limit
  const native_link = native_run('', (dir) => {
    writeFileSync(join(dir, 'link.txt'), inputs);
    return ['--replay', join(dir, 'link.txt'), '--time-limit', String(link_at + 1),
            '--screenshot', `${link_at}:${join(dir, 'link.png')}`];
  });
  t.after(native_link.remove);
  assert.equal(native_link.status, 3, native_link.stderr);
  const whole = wave_samples(join(native.dir, 'whole.wav'));
  for (const [i, landing] of landings.entries()) {
    assert.equal(await pixel_differences(page, join(native.dir, `landing${i}.png`), landing.name), 0, landing.name);
    // The mix from the landing on is the headless run's from there, its frames numbered from power-on alike.
    assert.equal(landing.first_mix_frame, Math.round(landing.at * 48000), landing.name);
    const from = 2 * settled_frames;
    const heard = landing.samples.subarray(from);
    const expected = whole.subarray(2 * landing.first_mix_frame + from, 2 * landing.first_mix_frame + from + heard.length);
    const { correlation, rms } = correlation_and_level(heard, expected);
    assert.ok(rms > 300, `${landing.name}: the native run is nearly silent there (${rms})`);
    assert.ok(correlation > 0.9999, `${landing.name}: correlation ${correlation}`);
  }

  // The link, opened: its start screen, then that picture, with the same sound card.
  const opened = await started_page(link);
  t.after(() => opened.page.close());
  await opened.page.waitForFunction(() => korvax.landed !== null, null, { timeout: 120000 });
  assert.equal(await opened.page.evaluate(() => korvax.landed.at), link_at);
  await opened.page.evaluate(() => { window.kept_pictures.link = korvax.landed.picture; });
  assert.equal(await pixel_differences(opened.page, join(native_link.dir, 'link.png'), 'link'), 0);
  assert.equal(await opened.page.evaluate(() => korvax.answers), sb16_answers);
  assert.deepEqual(errors_of(opened.seen), []);
});

test('the window\'s timeline keys work in the page: speeds, their sound stretched or silent, steps, power-on',
     { timeout: 300000 }, async (t) => {
  if (skip_without_page(t)) return;
  const { page, seen } = await started_page(`${served.server.address}?setup=sb16`);
  t.after(() => page.close());
  await page.waitForFunction(() => korvax.position > 4, null, { timeout: 120000 });
  const speed_after = async (keys, speed) => {
    for (const key of keys) await page.keyboard.press(key);
    await page.waitForFunction((s) => korvax.speed === s, speed, { timeout: broken_after_ms });
  };
  // What is heard against what is mixed, over a second of the mix at that speed.
  const heard_per_mixed = async () => {
    await page.evaluate(() => korvax.take_mix());
    const from = await page.evaluate(() => korvax.audio_frames);
    let mixed = 0;
    while (mixed < 48000) {
      await page.waitForTimeout(200);
      mixed += await page.evaluate(() => korvax.take_mix().reduce((sum, chunk) => sum + chunk.samples.length / 2, 0));
    }
    return ((await page.evaluate(() => korvax.audio_frames)) - from) / mixed;
  };

  await speed_after(['Control+ArrowDown'], 0.5);
  const slowed = await heard_per_mixed();
  assert.ok(slowed > 1.8 && slowed < 2.2, `at 1/2, ${slowed} frames heard a frame mixed`);
  await speed_after(['Control+ArrowDown', 'Control+ArrowDown'], 0.125);
  await page.waitForFunction(() => korvax.last_peak === 0, null, { timeout: broken_after_ms });  // silent at 1/8
  await speed_after(['Control+Shift+ArrowUp'], 1);
  await speed_after(['Control+ArrowUp', 'Control+ArrowUp'], 4);
  const hastened = await heard_per_mixed();
  assert.ok(hastened > 0.22 && hastened < 0.28, `at 4 times, ${hastened} frames heard a frame mixed`);
  await speed_after(['Control+Shift+ArrowDown'], 1);

  // Paused: . steps one refresh, Shift+. on to the next picture the program shows.
  await page.keyboard.press('Pause');
  await page.waitForFunction(() => /^Paused at /.test(document.getElementById('status').textContent), null,
                             { timeout: broken_after_ms });
  await page.waitForTimeout(300);  // the PC holds at its next wait, a few milliseconds on
  const held = await page.evaluate(() => korvax.position);
  await page.waitForTimeout(500);
  assert.equal(await page.evaluate(() => korvax.position), held);
  await page.keyboard.press('Period');
  await page.waitForFunction((at) => korvax.position !== at, held, { timeout: broken_after_ms });
  const stepped_ms = 1000 * ((await page.evaluate(() => korvax.position)) - held);
  // A refresh of the show's mode is 16.75 ms; the PC holds at its next wait, the audio's 4 ms beat at most on.
  assert.ok(stepped_ms > 0 && stepped_ms < 21, `a refresh is ${stepped_ms} ms`);
  const before_picture = await page.evaluate(() => korvax.position);
  await page.keyboard.press('Shift+Period');
  await page.waitForFunction((at) => korvax.position !== at, before_picture, { timeout: broken_after_ms });
  const to_picture_ms = 1000 * ((await page.evaluate(() => korvax.position)) - before_picture);
  assert.ok(to_picture_ms > 0 && to_picture_ms <= 1001, `on to the next picture: ${to_picture_ms} ms`);
  assert.match(await page.textContent('#status'), /^Paused at /);

  // Ctrl+Home: power-on, the dialog answered as before; it lands paused, as every seek made while paused does.
  await page.keyboard.press('Control+Home');
  await page.waitForFunction(() => korvax.runs === 2 && korvax.position < 1, null, { timeout: broken_after_ms });
  await page.keyboard.press('Pause');
  await page.waitForFunction((answers) => korvax.answers === answers && korvax.position > 1, sb16_answers,
                             { timeout: broken_after_ms });
  assert.equal(await page.evaluate(() => korvax.keys_typed), 0, 'none of the keys reached the program');
  assert.deepEqual(errors_of(seen), []);
});

test('a moment or inputs the page cannot take are said, and the run does not start', { timeout: 180000 }, async (t) => {
  if (skip_without_page(t)) return;
  for (const [address, said] of [
    ['?setup=sb16#t=soon', /#t= needs the moment in seconds of emulated time, from 0 to 1000000, not 'soon'/],
    ['?setup=none&inputs=korvax-run-record+9', /inputs= is not a run record this page can read: line 1: version 9/],
    ['#t=20', /#t=: the dialog comes before that moment and nobody sees it/],
  ]) {
    const { page } = await open_page(served.browser.context, served.server.address + address);
    await page.evaluate(() => localStorage.clear());  // no sound card remembered to answer the dialog
    await page.waitForFunction(() => korvax.state === 'ready', null, { timeout: broken_after_ms });
    await page.click('#play');
    await page.waitForFunction(() => ['ended', 'failed'].includes(korvax.state), null, { timeout: 120000 });
    assert.equal(await page.evaluate(() => korvax.status), 2, address);
    assert.match(await page.textContent('#status'), said);
    await page.close();
  }
});
