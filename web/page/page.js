// The page's host: fetches the program and the data files with a loading
// bar, holds the PC at power-on behind a start screen until a gesture of the
// user's (which starts the sound too, and never reaches the program), then
// runs it, draws its frames, types the page's keys into it and plays its
// sound; its control bar restarts, mutes, shows the x-ray, saves pictures
// and videos, and moves about the run's timeline: a seek is a run of its own
// that replays the timeline's inputs from power-on, unseen, to its moment.
// The address's query says how the PC is set up (the long options of korvax:
// ?setup=sb16, ?headless&keys=5:esc, ...), and #t=SECONDS where it starts;
// the settings menu's sound card is remembered in the browser and fills the
// address.
'use strict';

(function () {
  const data_files = ['KORVAX.001', 'KORVAX.002', 'KORVAX.003', 'KORVAX.004', 'KORVAX.005'];
  const passing_ms = 1500;
  const volume_step = 10;
  const stored_setup_key = 'korvax.setup';
  const capture_number_key = 'korvax.capture-number';

  const el = (id) => document.getElementById(id);
  const screen_box = el('screen');
  const canvas = el('canvas');
  const status_line = el('status');
  const params = new URLSearchParams(location.search);
  const headless = params.has('headless');
  const touch = matchMedia('(pointer: coarse)').matches || navigator.maxTouchPoints > 0;

  // What a test (or a curious user) can look at: window.korvax.
  const korvax = {
    state: 'loading',  // then 'ready' (held at power-on), 'running', and 'ended' or 'failed'
    headless: headless,
    touch: touch,
    status: null,      // the exit status once ended
    shots: [],         // headless: {width, height, rgb} of the frames asked for with shot=
    console: '',       // the console's copy of what the program printed
    report: '',        // what korvax said went wrong
    notes: [],         // settings of the address this run leaves out
    missing: [],       // data files that could not be fetched
    answers: '',       // what the program read at its console: a restart types it again
    runs: 0,           // runs started: a restart starts another
    still_ms: null,    // when the start screen's still was shown, in ms from the page's start
    first_picture_ms: null,  // when the canvas first showed a frame of the program
    loaded_bytes: 0,
    total_bytes: null,
    busy_ms: 0,        // the page's time spent running the PC, between its sleeps
    wakes: 0,          // how often the PC was given its turn
    audio_frames: 0,
    audio_peak: 0,
    audio_sum_squares: 0,
    clipped: 0,        // samples the host's mix clipped to full scale
    played: null,      // in real time: what the audio device was given, as the worklet counts it
    device_latency_ms: null,  // and how far behind the worklet the device plays
    saved: [],         // the names of the screenshots and recordings the page saved
    drawing: null,     // 'webgl' or '2d'
    keys_typed: 0,     // keys handed to the program
    last_peak: 0,      // the loudest sample of the last piece of the mix
    position: 0,       // in real time: where the run shown is, in emulated seconds
    furthest: 0,       // the furthest moment of the timeline reached
    speed: 1,          // as the run plays it
    record: null,      // the timeline's inputs the last seek's run replays, a run record
    seeking: () => seek_target !== null || pending_seek !== null,
    landed: null,      // the last seek's landing: {at, first_mix_frame, picture: {width, height, rgb}}
    link: null,        // the last link to a moment the page made
    keep_mix: false,   // in real time, for the tests: the mix as it is made is kept for take_mix()
    take_mix: () => mix_queue.splice(0),
    // The size of the run's memory (the program's and the PC's), in bytes.
    memory_bytes: () => (run !== null && run.module ? run.module.HEAP8.buffer.byteLength : 0),
    // Headless: the frame log's lines and the 48 kHz mix since the last look, taken away.
    take_frames: () => frame_queue.splice(0),
    take_audio: take_audio,
    frame_pixels: frame_pixels,
    picture_size: () => {
      const picture = screen.picture();
      return picture === null ? null : {width: picture.width, height: picture.height};
    },
    canvas_shown: () => screen.shown(),
  };
  window.korvax = korvax;
  const frame_queue = [];
  let audio_queue = [];
  const mix_queue = [];

  // --- the status line --------------------------------------------------
  let base_text = '';
  let passing_timer = null;

  // What is true now: a moment's message before it is over.
  function say(text) {
    base_text = text;
    if (passing_timer !== null) clearTimeout(passing_timer);
    passing_timer = null;
    status_line.textContent = text;
  }

  // Said for a moment, then the status line says what it said before.
  function say_for_a_moment(text) {
    if (passing_timer !== null) clearTimeout(passing_timer);
    status_line.textContent = text;
    passing_timer = setTimeout(() => {
      passing_timer = null;
      status_line.textContent = base_text;
    }, passing_ms);
  }

  function cannot_start(why) {
    korvax.state = 'failed';
    say(why + ', so the intro cannot start.');
  }

  if (window.korvax_unfetched) return;
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    korvax.state = 'failed';
    say('This browser has no WebAssembly, so the intro cannot run in it. Try a current Chromium or Firefox.');
    return;
  }
  if (typeof createKorvax !== 'function') {
    cannot_start('korvax.js could not be fetched');
    return;
  }

  const keys_of = window.korvax_keys;
  const screen = window.korvax_screen.create(screen_box, canvas, () => {
    if (korvax.first_picture_ms === null) korvax.first_picture_ms = performance.now();
  });
  korvax.drawing = screen.kind;
  const sound = window.korvax_sound.create((stats, latency_ms) => {
    korvax.played = stats;
    korvax.device_latency_ms = latency_ms;
  });
  const sound_note = sound.have_worklet ? '' :
    ' This browser has no AudioWorklet (it needs a secure page: https, or a server on localhost), so the intro plays without sound.';

  function frame_pixels() {
    const picture = screen.picture();
    if (picture === null) return null;
    const rgba = new Array(picture.width * picture.height * 4);
    for (let i = 0, j = 0; i < picture.rgb.length; i += 3, j += 4) {
      rgba[j] = picture.rgb[i];
      rgba[j + 1] = picture.rgb[i + 1];
      rgba[j + 2] = picture.rgb[i + 2];
      rgba[j + 3] = 255;
    }
    return {width: picture.width, height: picture.height, rgba: rgba};
  }

  function take_audio() {
    let length = 0;
    for (const chunk of audio_queue) length += chunk.length;
    const all = new Int16Array(length);
    let at = 0;
    for (const chunk of audio_queue) {
      all.set(chunk, at);
      at += chunk.length;
    }
    audio_queue = [];
    return all;
  }

  // --- what the status line says while the program runs ------------------
  function running_text() {
    if (seek_target !== null || pending_seek !== null) {
      return 'Seeking to ' + time_text(pending_seek !== null ? pending_seek : seek_target) + '…';
    }
    if (paused) {
      return 'Paused at ' + time_text(korvax.position) +
             ': Pause (the button or the key) goes on, . steps a refresh, Shift+. a picture.';
    }
    let text = touch ? 'Running: the keys below type into the intro.' :
                       'Running: keys typed in the page go to the intro. F11: fullscreen.';
    if (recorder !== null) text = 'Recording ' + recorder.name + ' (Record or F9 stops).';
    if (sound.failure()) text += ' The sound could not be started (' + sound.failure() + '); the intro plays on without it.';
    return text + sound_note;
  }

  // --- the settings: the address wins, the browser's storage fills what it leaves out ---
  function stored_setup() {
    try {
      return localStorage.getItem(stored_setup_key);
    } catch (error) {
      return null;  // storage refused (a private window's rule): nothing remembered
    }
  }

  function store_setup(setup) {
    try {
      if (setup) localStorage.setItem(stored_setup_key, setup); else localStorage.removeItem(stored_setup_key);
    } catch (error) {
      // Not remembered, but in force.
    }
  }

  // The query the run takes: the address's, with the remembered setup where it names none.
  function run_query() {
    let query = location.search;
    const stored = stored_setup();
    if (!headless && !params.has('setup') && stored) {
      query += (query ? '&' : '?') + 'setup=' + encodeURIComponent(stored);
      history.replaceState(null, '', query + location.hash);
    }
    return query;
  }

  function setup_in_force() {
    const setup = new URLSearchParams(location.search).get('setup');
    const [card, rate] = (setup || '').split(',');
    return {card: card || '', rate: rate || '44100'};
  }

  function choose_setup() {
    const card = el('card').value;
    const setup = card === '' ? '' : card === 'none' ? 'none' : card + ',' + el('rate').value;
    el('rate').disabled = card === '' || card === 'none';
    store_setup(setup);
    const address = new URLSearchParams(location.search);
    if (setup) address.set('setup', setup); else address.delete('setup');
    const text = address.toString();
    history.replaceState(null, '', (text ? '?' + text : location.pathname) + location.hash);
    if (korvax.state === 'running' || korvax.state === 'ended') start_run(location.search, null, address_moment());
  }

  // Where the address says the run starts: #t=SECONDS, as it stands (the program says what is wrong with it).
  function address_moment() {
    const moment = /^#t=(.*)$/.exec(location.hash);
    return moment === null || headless ? null : decodeURIComponent(moment[1]);
  }

  // --- the program's waits -----------------------------------------------
  // The PC sleeps on a worker's timer: a hidden tab's own timers are held back
  // to one a second, a worker's are not, so the run keeps its time there.
  const timer_worker = new Worker(URL.createObjectURL(new Blob([
    'onmessage = (event) => setTimeout(() => postMessage(event.data), event.data.ms);'],
    {type: 'text/javascript'})));
  const turn = new MessageChannel();  // a turn of the page without a timer's least delay
  let run = null;  // the run going on: a restart leaves the last one asleep for good
  let sleep_number = 0;
  timer_worker.onmessage = (event) => {
    if (run !== null && event.data.number === run.sleep_number) wake_now();
  };
  turn.port1.onmessage = (event) => {
    if (run !== null && event.data === run.sleep_number) wake_now();
  };

  // A control or a key wakes the PC from a long sleep (paused, or after the end); in play it sleeps a few
  // milliseconds at a time and takes them at the end of the sleep, so that no input ends a wait early.
  function wake() {
    if (run !== null && run.long_sleep) wake_now();
  }

  function wake_now() {
    if (run === null || run.woken === null) return;
    const wake_up = run.woken;
    run.woken = null;
    run.sleep_number = -1;
    run.awake_since = performance.now();
    korvax.wakes += 1;
    wake_up();
  }

  // --- the run -----------------------------------------------------------
  let compiled = null;     // the program, compiled once for every run
  let data = [];           // the data files' bytes, or why each is missing
  const keys = [];
  let paused = false;
  let muted = false;
  let volume = 100;
  let xray_on = false;
  let screenshot_asked = false;
  // The timeline: seeks asked for and under way (emulated seconds), the speed, steps and links asked for.
  let pending_seek = null;   // asked, not yet taken by the run
  let seek_target = null;    // the moment the run under way goes to unseen, until it lands
  let after_landing = null;  // where the seek bar was dragged meanwhile
  let dragging = false;
  let speed_step = 0;        // the speed is 2 to this, from 1/8 to 8
  let step_asked = 0;        // 1: a refresh, 2: on to the next picture
  let link_asked = false;

  function page_of(this_run) {
    const live = () => run === this_run;
    return {
      sleep(ms, wake_up) {
        if (!live()) return;
        korvax.busy_ms += performance.now() - this_run.awake_since;
        this_run.woken = wake_up;
        this_run.long_sleep = ms >= 100;
        this_run.sleep_number = ++sleep_number;
        if (ms < 1) turn.port2.postMessage(this_run.sleep_number);
        else timer_worker.postMessage({number: this_run.sleep_number, ms: ms});
      },
      next_key: () => (live() && keys.length > 0 ? keys.shift() : -1),
      frame: (rows, width, height, first, count, wide) => { if (live()) screen.frame(rows, width, height, first, count, wide); },
      frame_line: (line) => { if (live()) frame_queue.push(line.trimEnd()); },
      shot: (index, rgb, width, height) => { korvax.shots[index] = {width: width, height: height, rgb: rgb}; },
      audio: (frames, clipped) => {
        if (!live()) return;
        let peak = 0;
        let sum_squares = 0;
        for (let i = 0; i < frames.length; ++i) {
          const sample = frames[i];
          const size = sample < 0 ? -sample : sample;
          if (size > peak) peak = size;
          sum_squares += sample * sample;
        }
        korvax.last_peak = peak;
        if (peak > korvax.audio_peak) korvax.audio_peak = peak;
        korvax.audio_sum_squares += sum_squares;
        korvax.audio_frames += frames.length / 2;
        korvax.clipped = clipped;
        if (headless) audio_queue.push(frames.slice()); else sound.play(frames);
      },
      console: (text) => { if (live()) korvax.console += text; },
      diagnostic: (text) => { console.info('korvax: ' + text); },
      report: (text) => { if (live()) korvax.report += text; },
      note: (text) => {
        korvax.notes.push(text);
        el('notes').textContent = korvax.notes.join(' ');
      },
      answered: (bytes) => { if (live()) korvax.answers += String.fromCharCode(...bytes); },
      volume: () => (muted ? 0 : volume),
      xray: () => xray_on,
      paused: () => live() && paused,
      position: (now, speed) => {
        if (!live()) return;
        korvax.speed = speed;
        show_position(now);
      },
      speed: () => 2 ** speed_step,
      take_seek() {
        if (!live() || pending_seek === null) return -1;
        const at = pending_seek;
        pending_seek = null;
        return at;
      },
      seek: (record, at) => { if (live()) start_run(location.search, record, at.toFixed(3)); },
      landed: (at, first_mix_frame) => { if (live()) landed(at, first_mix_frame); },
      went_live: () => { if (live()) say_for_a_moment('Live from here: the key let the run\'s later inputs go.'); },
      take_step() {
        const step = live() ? step_asked : 0;
        step_asked = 0;
        return step;
      },
      take_link() {
        const asked = live() && link_asked;
        if (asked) link_asked = false;
        return asked;
      },
      link: (at, rtc, record) => { if (live()) copy_link(at, rtc, record); },
      hold_more: (frames) => { if (live()) sound.hold_more(frames); },
      keeps_mix: () => korvax.keep_mix,
      mix: (frames, first_frame) => { if (live()) mix_queue.push({first_frame: first_frame, samples: frames}); },
      take_screenshot() {
        const asked = screenshot_asked && live();
        if (asked) screenshot_asked = false;
        return asked;
      },
      picture: save_picture,
      ended: (status) => { if (live()) ended(status); },
    };
  }

  // A run from power-on, shown from the moment `at` (seconds, as text) when given; `record`, when given, is
  // the timeline's inputs (a run record) that a seek's run replays, and the seek keeps the pause and the speed.
  function start_run(query, record, at) {
    const this_run = {woken: null, sleep_number: -1, awake_since: performance.now(), long_sleep: false};
    run = this_run;
    korvax.runs += 1;
    keys.length = 0;
    mix_queue.length = 0;
    const moment = at === null ? 0 : Number(at);
    if (record !== null) korvax.record = record;
    seek_target = moment > 0 ? moment : null;
    korvax.position = seek_target || 0;
    if (record === null) {
      paused = false;
      el('pause').setAttribute('aria-pressed', 'false');
      el('pause').textContent = 'Pause';
      sound.hold(false);
      korvax.furthest = korvax.position;
    }
    sound.flush();
    korvax.console = '';
    korvax.report = '';
    korvax.answers = '';
    korvax.notes = [];
    el('notes').textContent = '';
    korvax.status = null;
    korvax.state = 'running';
    for (const id of ['pause', 'restart', 'xray', 'screenshot', 'record', 'seek', 'speed', 'link']) {
      el(id).disabled = headless;
    }
    show_position(korvax.position);
    say(headless ? 'Running headless on the virtual clock…' : running_text());
    const page = page_of(this_run);
    createKorvax({
      page: page, print: page.console, printErr: page.report,
      instantiateWasm: (imports, receive) => {
        WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled), failed);
        return {};
      },
    }).then((module) => {
      if (run !== this_run) return null;
      this_run.module = module;
      module.FS.mkdir('/dos');
      for (const file of data) {
        if (file.bytes) module.FS.writeFile('/dos/' + file.name, file.bytes);
      }
      return module.ccall('korvax_web_run', null, ['string', 'string', 'string'], [query, record, at], {async: true});
    }).catch((error) => { if (run === this_run) failed(error); });
  }

  function ended(status) {
    korvax.status = status;
    korvax.state = 'ended';
    seek_target = null;
    if (recorder !== null) stop_recording();
    el('pause').disabled = true;
    const said = korvax.report.trim();
    const lines = korvax.console.trim().split('\n');
    // The console's copy holds no echo of the answers: the dialog's last prompt starts the line.
    const last_line = lines[lines.length - 1].trim().replace(/^>/, '');
    let text = 'The program has ended (status ' + status + ').';
    if (said) text = said + ' (status ' + status + ')';
    if (korvax.missing.length > 0) {
      text = korvax.missing.map((m) => m.name + ' could not be fetched (' + m.error + ')').join('; ') +
             ': the program says "' + last_line + '" (status ' + status + ').';
    }
    if (!headless && !said && korvax.missing.length === 0) text += ' Restart plays it again.';
    say(text);
  }

  function failed(error) {
    korvax.state = 'failed';
    say('The intro stopped: ' + error);
    console.error(error);
  }

  // --- the start: held at power-on until the user's gesture -----------------
  let started = false;
  let gesture_key = null;  // the key that started it: its repeats are not typed either

  function begin() {
    if (started) return;
    started = true;
    sound.start().then(() => { if (korvax.state === 'running') say(running_text()); });
    el('start').hidden = true;
    canvas.focus({preventScroll: true});
    if (compiled !== null) start_run(run_query(), null, address_moment());
    else say('Loading… the intro starts once it has arrived.');
  }

  function show_start_screen() {
    korvax.state = 'ready';
    say(touch ? 'Tap Play to start.' : 'Play (or a click, or any key) starts the intro with its sound.');
  }

  // The still may be up before this script runs.
  if (el('still').complete && el('still').naturalWidth > 0) korvax.still_ms = performance.now();
  else el('still').addEventListener('load', () => { korvax.still_ms = performance.now(); });
  el('play').addEventListener('click', (event) => {
    event.stopPropagation();
    begin();
  });
  el('start').addEventListener('click', begin);

  // --- keys ----------------------------------------------------------------
  function is_control(target) {
    return target instanceof Element && target.closest('button, input, select, label, #settings-menu') !== null;
  }

  function type_key(key) {
    if (korvax.state !== 'running' || headless) return;
    keys.push(key);
    korvax.keys_typed += 1;
    wake();
  }

  // The window's own keys, here too: none reaches the program.
  function host_key(event) {
    const plain = !event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey;
    if (event.code === 'F11' || (event.altKey && event.code === 'Enter')) return toggle_fullscreen;
    if (plain && event.code === 'F8') return toggle_xray;
    if (plain && event.code === 'F9') return toggle_recording;
    if (event.code === 'F12') return ask_screenshot;
    if (event.code === 'Pause') return toggle_pause;
    // While paused, . and Shift+. are the steps', not the program's.
    if (paused && event.code === 'Period' && !event.ctrlKey && !event.altKey && !event.metaKey) {
      return () => ask_step(event.shiftKey ? 2 : 1);
    }
    if (!event.ctrlKey || event.altKey || event.metaKey) return null;
    if (event.code === 'Minus' || event.code === 'NumpadSubtract') return () => step_volume(-volume_step);
    if (event.code === 'Equal' || event.code === 'NumpadAdd') return () => step_volume(volume_step);
    if (event.code === 'KeyM') return toggle_mute;
    if (event.code === 'Home') return restart;
    if (event.code === 'ArrowLeft' || event.code === 'ArrowRight') {
      const by = (event.shiftKey ? 30 : 5) * (event.code === 'ArrowLeft' ? -1 : 1);
      return () => seek_by(by);
    }
    if (event.code === 'ArrowUp' || event.code === 'ArrowDown') {
      if (event.shiftKey) return () => set_speed_step(0);
      return () => set_speed_step(speed_step + (event.code === 'ArrowUp' ? 1 : -1));
    }
    return null;
  }

  window.addEventListener('keydown', (event) => {
    if (headless) return;
    const form_field = event.target instanceof Element && event.target.closest('input, select') !== null;
    if (form_field && !event.ctrlKey) return;
    if (!started) {
      // A key that would type starts it; the function keys stay the browser's (F11 the page's) until then.
      if (is_control(event.target) && event.target.id !== 'play') return;
      if (event.code === 'F11') {
        event.preventDefault();
        toggle_fullscreen();
        return;
      }
      if (/^F\d+$/.test(event.code) || keys_of.bios_key_word(event) === null) return;
      event.preventDefault();
      gesture_key = event.code;
      begin();
      return;
    }
    const action = host_key(event);
    if (action !== null) {
      event.preventDefault();
      if (!event.repeat || event.code === 'Minus' || event.code === 'Equal') action();
      return;
    }
    // A control with the keyboard's focus keeps the keys that work it.
    if (is_control(event.target) && ['Enter', 'Space', 'Tab'].includes(event.code)) return;
    const key = keys_of.bios_key_word(event);
    if (key === null) return;
    event.preventDefault();
    if (event.code === gesture_key) return;
    type_key(key);
  });
  window.addEventListener('keyup', (event) => {
    if (event.code === gesture_key) gesture_key = null;
  });

  // A press anywhere in the page but on its controls gives the keys back to the picture.
  document.addEventListener('mousedown', (event) => {
    if (is_control(event.target)) return;
    event.preventDefault();
    canvas.focus({preventScroll: true});
  });
  document.addEventListener('click', (event) => {
    if (!is_control(event.target)) canvas.focus({preventScroll: true});
    if (!el('settings-menu').contains(event.target) && event.target.id !== 'settings') close_settings();
  });
  canvas.addEventListener('focus', () => { el('hint').hidden = true; });
  canvas.addEventListener('blur', () => { el('hint').hidden = touch || !started || headless; });

  // The on-screen key row of touch devices.
  if (touch && !headless) {
    const keypad = el('keypad');
    for (const [name, key] of keys_of.row_keys) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = name;
      button.dataset.key = name;
      button.addEventListener('click', () => {
        if (!started) begin(); else type_key(key);
      });
      keypad.appendChild(button);
    }
    keypad.hidden = false;
  }

  // --- the controls ----------------------------------------------------------
  // A control worked with the pointer gives the keys back to the picture.
  function control(id, action) {
    el(id).addEventListener('click', (event) => {
      action();
      if (event.detail > 0) canvas.focus({preventScroll: true});
    });
  }

  function toggle_fullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (screen_box.requestFullscreen) {
      screen_box.requestFullscreen().catch(() => {});
    }
  }

  function toggle_pause() {
    if (korvax.state !== 'running') return;
    paused = !paused;
    el('pause').setAttribute('aria-pressed', String(paused));
    el('pause').textContent = paused ? 'Go on' : 'Pause';
    sound.hold(paused);
    if (recorder !== null) paused ? recorder.media.pause() : recorder.media.resume();
    wake();
    say(running_text());
  }

  // Back to power-on: a seek there, so that the dialog is answered as before and the run's later inputs follow.
  function restart() {
    if (korvax.state !== 'running' && korvax.state !== 'ended') return;
    request_seek(0);
    say_for_a_moment('Restarted from power-on with the same answers.');
  }

  // --- the timeline ----------------------------------------------------------
  function time_text(seconds) {
    const minutes = Math.floor(seconds / 60);
    return minutes + ':' + (seconds - 60 * minutes).toFixed(3).padStart(6, '0');
  }

  function show_position(now) {
    korvax.position = now;
    korvax.furthest = Math.max(korvax.furthest, now);
    const bar = el('seek');
    bar.max = korvax.furthest.toFixed(3);
    if (!dragging) bar.value = now.toFixed(3);
    const shown = dragging ? Number(bar.value) : now;
    el('position').textContent = time_text(shown) + ' / ' + time_text(korvax.furthest);
    if (paused && seek_target === null && passing_timer === null) status_line.textContent = running_text();
  }

  // A seek to a moment, to the millisecond; a run whose moment is far takes a while to get there.
  function request_seek(at) {
    if (korvax.state !== 'running' && korvax.state !== 'ended') return;
    pending_seek = Math.max(0, Math.round(at * 1000) / 1000);
    say(running_text());
    wake();
  }

  // Seeks by keys add up: each from where the last one goes.
  function seek_by(seconds) {
    const from = pending_seek !== null ? pending_seek : seek_target !== null ? seek_target : korvax.position;
    request_seek(from + seconds);
  }

  function landed(at, first_mix_frame) {
    seek_target = null;
    const picture = screen.picture();
    korvax.landed = {at: at, first_mix_frame: first_mix_frame,
                     picture: picture && {width: picture.width, height: picture.height, rgb: picture.rgb.slice()}};
    show_position(at);
    say(running_text());
    if (after_landing !== null) {
      const next = after_landing;
      after_landing = null;
      if (Math.abs(next - at) >= 0.001) request_seek(next);
    }
  }

  // While the bar is dragged it seeks to where it is whenever no seek is under way, and to where it is let go.
  function drag_seek_bar() {
    dragging = true;
    const at = Number(el('seek').value);
    el('position').textContent = time_text(at) + ' / ' + time_text(korvax.furthest);
    if (seek_target === null && pending_seek === null) request_seek(at); else after_landing = at;
  }

  function let_go_of_seek_bar() {
    dragging = false;
    const at = Math.round(Number(el('seek').value) * 1000) / 1000;
    after_landing = null;
    const going_to = pending_seek !== null ? pending_seek : seek_target;
    if (going_to !== at) request_seek(at);
  }

  const speed_names = {'-3': '1/8', '-2': '1/4', '-1': '1/2', '0': '1x', '1': '2x', '2': '4x', '3': '8x'};

  function set_speed_step(step) {
    speed_step = Math.max(-3, Math.min(3, step));
    el('speed').value = String(speed_step);
    const silent = Math.abs(speed_step) > 2 ? ', silent beyond 1/4 to 4 times' : '';
    say_for_a_moment('Speed ' + speed_names[speed_step] + silent + (speed_step === 0 ? '' : ' (Ctrl+Shift+Up for 1x)'));
  }

  function ask_step(kind) {
    if (!paused || korvax.state !== 'running') return;
    step_asked = kind;
    wake();
  }

  function ask_link() {
    if ((korvax.state !== 'running' && korvax.state !== 'ended') || korvax.seeking()) return;
    link_asked = true;
    wake();
  }

  // The address of this moment: the page's, its setup in it, the battery clock's reading (which times the
  // program's waits) and, where the setup does not give them all, the run's inputs up to here.
  function copy_link(at, rtc, record) {
    const address = new URLSearchParams(location.search);
    address.delete('inputs');
    address.set('rtc', rtc);
    if (record) address.set('inputs', record);
    const link = location.origin + location.pathname + '?' + address.toString() + '#t=' + at.toFixed(3);
    korvax.link = link;
    const what = 'a link to ' + time_text(at);
    const copied = navigator.clipboard ? navigator.clipboard.writeText(link) : Promise.reject(new Error('no clipboard'));
    copied.then(() => say_for_a_moment('Copied ' + what + ' to the clipboard.'),
                () => say('Copy ' + what + ': ' + link));
  }

  function set_volume(percent) {
    volume = Math.max(0, Math.min(100, percent));
    muted = false;
    el('volume').value = volume;
    el('mute').setAttribute('aria-pressed', 'false');
    say_for_a_moment('Volume ' + volume + '%');
    wake();
  }

  function step_volume(step) {
    set_volume(volume + step);
  }

  function toggle_mute() {
    muted = !muted;
    el('mute').setAttribute('aria-pressed', String(muted));
    say_for_a_moment(muted ? 'Muted (Ctrl+M for the sound)' : 'Volume ' + volume + '%');
    wake();
  }

  function toggle_xray() {
    if (korvax.state !== 'running' && korvax.state !== 'ended') return;
    xray_on = !xray_on;
    el('xray').setAttribute('aria-pressed', String(xray_on));
    wake();
  }

  function ask_screenshot() {
    if (korvax.state !== 'running' && korvax.state !== 'ended') return;
    screenshot_asked = true;
    wake();
  }

  // The next name of the page's captures: korvax-0001.png, korvax-0002.webm and on, across visits.
  function capture_name(extension) {
    let number = 1;
    try {
      number = Number(localStorage.getItem(capture_number_key) || 1);
      localStorage.setItem(capture_number_key, String(number + 1));
    } catch (error) {
      number = korvax.saved.length + 1;
    }
    return 'korvax-' + String(number).padStart(4, '0') + '.' + extension;
  }

  function download(blob, name) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    korvax.saved.push(name);
  }

  // F12's picture, as the window saves it: what is shown at 4:3, or the x-ray's composite, as a PNG.
  function save_picture(rgb, width, height) {
    const picture = document.createElement('canvas');
    picture.width = width;
    picture.height = height;
    const image = new ImageData(width, height);
    for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
      image.data[j] = rgb[i];
      image.data[j + 1] = rgb[i + 1];
      image.data[j + 2] = rgb[i + 2];
      image.data[j + 3] = 255;
    }
    picture.getContext('2d').putImageData(image, 0, 0);
    const name = capture_name('png');
    picture.toBlob((blob) => {
      if (blob === null) {
        say_for_a_moment('No screenshot saved: this browser would not make a PNG.');
        return;
      }
      download(blob, name);
      say_for_a_moment('Saved ' + name);
    }, 'image/png');
  }

  // F9's recording: what the canvas shows and the sound the page plays, as WebM.
  let recorder = null;

  function toggle_recording() {
    if (recorder !== null) {
      stop_recording();
      return;
    }
    if (korvax.state !== 'running' || typeof MediaRecorder !== 'function' || !canvas.captureStream) {
      say_for_a_moment('This browser cannot record the page.');
      return;
    }
    const stream = canvas.captureStream(60);
    const heard = sound.stream();
    if (heard !== null) for (const track of heard.getAudioTracks()) stream.addTrack(track);
    const kinds = ['video/webm;codecs=vp9,opus', 'video/webm;codecs=vp8,opus', 'video/webm'];
    const media = new MediaRecorder(stream, {mimeType: kinds.find((kind) => MediaRecorder.isTypeSupported(kind))});
    const chunks = [];
    const name = capture_name('webm');
    media.ondataavailable = (event) => { if (event.data.size > 0) chunks.push(event.data); };
    media.onstop = () => {
      download(new Blob(chunks, {type: 'video/webm'}), name);
      for (const track of stream.getVideoTracks()) track.stop();
      say_for_a_moment('Saved ' + name);
    };
    media.start(1000);
    recorder = {media: media, name: name};
    el('record').setAttribute('aria-pressed', 'true');
    say(running_text());
  }

  function stop_recording() {
    const {media} = recorder;
    recorder = null;
    el('record').setAttribute('aria-pressed', 'false');
    if (media.state !== 'inactive') media.stop();
    if (korvax.state === 'running') say(running_text());
  }

  function close_settings() {
    el('settings-menu').hidden = true;
    el('settings').setAttribute('aria-expanded', 'false');
  }

  control('fullscreen', toggle_fullscreen);
  control('pause', toggle_pause);
  control('restart', restart);
  control('mute', toggle_mute);
  control('xray', toggle_xray);
  control('screenshot', ask_screenshot);
  control('record', toggle_recording);
  control('link', ask_link);
  el('seek').addEventListener('input', drag_seek_bar);
  el('seek').addEventListener('change', let_go_of_seek_bar);
  // Let go of with the pointer, the bar gives the keys back to the picture, as a button does.
  el('seek').addEventListener('pointerup', () => canvas.focus({preventScroll: true}));
  el('speed').addEventListener('change', () => set_speed_step(Number(el('speed').value)));
  el('settings').addEventListener('click', () => {
    const menu = el('settings-menu');
    menu.hidden = !menu.hidden;
    el('settings').setAttribute('aria-expanded', String(!menu.hidden));
  });
  el('volume').addEventListener('input', () => set_volume(Number(el('volume').value)));
  el('card').addEventListener('change', choose_setup);
  el('rate').addEventListener('change', choose_setup);

  // --- loading, with a bar -------------------------------------------------
  let sizes = {};  // each file's size, as the build wrote them down (the bytes as they arrive, uncompressed)

  function show_progress() {
    const total = korvax.total_bytes;
    const megabytes = (bytes) => (bytes / 1e6).toFixed(2);
    const percent = total ? Math.min(100, Math.floor(100 * korvax.loaded_bytes / total)) : null;
    el('loading-bar').style.width = (percent === null ? 0 : percent) + '%';
    el('loading-text').textContent = total ? 'Loading ' + megabytes(korvax.loaded_bytes) + ' of ' + megabytes(total) +
      ' MB (' + percent + '%)' : 'Loading ' + megabytes(korvax.loaded_bytes) + ' MB';
  }

  // The server's answer for one of the page's files; why there is none, as "404 File not found".
  function fetch_file(name) {
    return fetch(name).then((response) => {
      if (!response.ok) throw new Error(response.status + ' ' + response.statusText);
      return response;
    });
  }

  // A file's bytes, counted into the loading bar as they arrive.
  function fetch_bytes(name) {
    return fetch_file(name).then(async (response) => {
      const parts = [];
      let length = 0;
      const reader = response.body.getReader();
      for (;;) {
        const {done, value} = await reader.read();
        if (done) break;
        parts.push(value);
        length += value.length;
        korvax.loaded_bytes += value.length;
        show_progress();
      }
      const bytes = new Uint8Array(length);
      let at = 0;
      for (const part of parts) {
        bytes.set(part, at);
        at += part.length;
      }
      return bytes;
    });
  }

  function fetch_data(name) {
    return fetch_bytes(name).then((bytes) => ({name: name, bytes: bytes}),
                                  (error) => ({name: name, error: String(error.message || error)}));
  }

  // What goes wrong with the program is said in the page (emscripten's own fetch says only that it failed).
  function fetch_program() {
    const name = 'korvax.wasm';
    return fetch_bytes(name).then(
      (bytes) => WebAssembly.compile(bytes).catch((error) => {
        throw new Error(name + ' is not a program this browser can run (' + error + ')');
      }),
      (error) => {
        throw new Error(name + ' could not be fetched (' + (error.message || error) + ')');
      });
  }

  if (headless) {
    el('start').hidden = true;
    started = true;
  } else {
    const setup = setup_in_force();
    const stored = stored_setup();
    const remembered = setup.card === '' && stored ? stored.split(',') : null;
    el('card').value = remembered ? remembered[0] : setup.card;
    el('rate').value = remembered && remembered[1] ? remembered[1] : setup.rate;
    el('rate').disabled = el('card').value === '' || el('card').value === 'none';
    show_start_screen();
  }
  show_progress();
  fetch('sizes.json').then((response) => (response.ok ? response.json() : {})).catch(() => ({})).then((known) => {
    sizes = known;
    const total = ['korvax.wasm', ...data_files].reduce((sum, name) => sum + (sizes[name] || 0), 0);
    korvax.total_bytes = total > 0 ? total : null;
    show_progress();
    return Promise.all([fetch_program(), Promise.all(data_files.map(fetch_data))]);
  }).then(([program, files]) => {
    compiled = program;
    data = files;
    korvax.missing = files.filter((file) => file.error !== undefined);
    el('loading').hidden = true;
    if (started) start_run(headless ? location.search : run_query(), null, address_moment());
  }).catch((error) => {
    el('loading').hidden = true;
    cannot_start(String(error.message || error));
  });
})();
