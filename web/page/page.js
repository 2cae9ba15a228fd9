// The page's host: fetches the data files, starts the program, draws its
// frames on the canvas, types the canvas's keys into the PC, plays its sound
// through an AudioWorklet. The address's query says how the PC is set up
// (the long options of korvax: ?setup=sb16, ?headless&keys=5:esc, ...).
'use strict';

(function () {
  const data_files = ['KORVAX.001', 'KORVAX.002', 'KORVAX.003', 'KORVAX.004', 'KORVAX.005'];
  const audio_rate_hz = 48000;
  const audio_post_frames = 480;  // 10 ms a message

  const screen_box = document.getElementById('screen');
  const canvas = document.getElementById('canvas');
  const status_line = document.getElementById('status');
  const fullscreen_button = document.getElementById('fullscreen');
  const query = location.search;
  const headless = new URLSearchParams(query).has('headless');

  // What a test (or a curious user) can look at: window.korvax.
  const korvax = {
    state: 'loading',  // then 'running', and 'ended' or 'failed'
    headless: headless,
    status: null,      // the exit status once ended
    frames: [],        // headless: one frame log line per frame, as korvax --frame-log writes them
    shots: [],         // headless: {width, height, rgb} of the frames asked for with shot=
    console: '',       // the console's copy of what the program printed
    report: '',        // what korvax said went wrong
    missing: [],       // data files that could not be fetched
    first_picture_ms: null,  // when the canvas first showed a frame, in ms from the page's start
    busy_ms: 0,        // the page's time spent running the PC, between its sleeps
    audio_frames: 0,
    audio_peak: 0,
    audio_sum_squares: 0,
    audio_samples: null,  // headless: every sample of the 48 kHz stereo mix, once ended
    played: null,         // in real time: what the audio device was given, as the worklet counts it
    device_latency_ms: null,  // and how far behind the worklet the device plays
    frame_pixels: frame_pixels,
  };
  window.korvax = korvax;

  function say(text) {
    status_line.textContent = text;
  }

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    korvax.state = 'failed';
    say('This browser has no WebAssembly, so the intro cannot run in it. Try a current Chromium or Firefox.');
    return;
  }
  const have_worklet = typeof AudioWorkletNode === 'function' && typeof AudioContext === 'function';
  const sound_note = have_worklet ? '' :
    ' This browser has no AudioWorklet (it needs a secure page: https, or a server on localhost), so the intro plays without sound.';

  // --- the picture -------------------------------------------------------
  const frame_canvas = document.createElement('canvas');  // the frame at its own size
  const frame_context = frame_canvas.getContext('2d');
  const enlarged = document.createElement('canvas');      // a whole multiple of it
  const enlarged_context = enlarged.getContext('2d');
  const screen_context = canvas.getContext('2d', {alpha: false});
  let image = null;
  let present_pending = false;

  function frame(rgb, width, height) {
    if (image === null || image.width !== width || image.height !== height) {
      image = new ImageData(width, height);
      frame_canvas.width = width;
      frame_canvas.height = height;
    }
    const rgba = image.data;
    for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
      rgba[j] = rgb[i];
      rgba[j + 1] = rgb[i + 1];
      rgba[j + 2] = rgb[i + 2];
      rgba[j + 3] = 255;
    }
    frame_context.putImageData(image, 0, 0);
    if (!present_pending) {
      present_pending = true;
      requestAnimationFrame(present);
    }
  }

  function frame_pixels() {
    if (image === null) return null;
    const data = frame_context.getImageData(0, 0, frame_canvas.width, frame_canvas.height);
    return {width: data.width, height: data.height, rgba: Array.from(data.data)};
  }

  // The largest 4:3 rectangle in the screen's box, at the display's own pixels.
  function layout() {
    const box = screen_box.getBoundingClientRect();
    let width = box.width;
    let height = width * 3 / 4;
    if (height > box.height) {
      height = box.height;
      width = height * 4 / 3;
    }
    canvas.style.width = width + 'px';
    canvas.style.height = height + 'px';
    canvas.style.left = (box.width - width) / 2 + 'px';
    canvas.style.top = (box.height - height) / 2 + 'px';
    const ratio = window.devicePixelRatio || 1;
    canvas.width = Math.max(1, Math.round(width * ratio));
    canvas.height = Math.max(1, Math.round(height * ratio));
    present();
  }

  // Sharp: a whole-number enlargement to at least the canvas's size, smoothed down from there.
  function present() {
    present_pending = false;
    screen_context.fillStyle = '#000';
    screen_context.fillRect(0, 0, canvas.width, canvas.height);
    if (image === null) return;
    const kx = Math.max(1, Math.ceil(canvas.width / frame_canvas.width));
    const ky = Math.max(1, Math.ceil(canvas.height / frame_canvas.height));
    if (enlarged.width !== frame_canvas.width * kx || enlarged.height !== frame_canvas.height * ky) {
      enlarged.width = frame_canvas.width * kx;
      enlarged.height = frame_canvas.height * ky;
    }
    enlarged_context.imageSmoothingEnabled = false;
    enlarged_context.drawImage(frame_canvas, 0, 0, enlarged.width, enlarged.height);
    screen_context.imageSmoothingEnabled = true;
    screen_context.imageSmoothingQuality = 'high';
    screen_context.drawImage(enlarged, 0, 0, canvas.width, canvas.height);
    if (korvax.first_picture_ms === null) korvax.first_picture_ms = performance.now();
  }

  new ResizeObserver(layout).observe(screen_box);

  function toggle_fullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (screen_box.requestFullscreen) {
      screen_box.requestFullscreen().catch(() => {});
    }
    canvas.focus();
  }
  fullscreen_button.addEventListener('click', toggle_fullscreen);

  // --- keys --------------------------------------------------------------
  // Scan code, then the character plain and with Shift, of the keys that type one (a US layout).
  const typing_keys = {
    Digit1: [0x02, '1', '!'], Digit2: [0x03, '2', '@'], Digit3: [0x04, '3', '#'], Digit4: [0x05, '4', '$'],
    Digit5: [0x06, '5', '%'], Digit6: [0x07, '6', '^'], Digit7: [0x08, '7', '&'], Digit8: [0x09, '8', '*'],
    Digit9: [0x0A, '9', '('], Digit0: [0x0B, '0', ')'], Minus: [0x0C, '-', '_'], Equal: [0x0D, '=', '+'],
    BracketLeft: [0x1A, '[', '{'], BracketRight: [0x1B, ']', '}'], Semicolon: [0x27, ';', ':'],
    Quote: [0x28, '\'', '"'], Backquote: [0x29, '`', '~'], Backslash: [0x2B, '\\', '|'],
    Comma: [0x33, ',', '<'], Period: [0x34, '.', '>'], Slash: [0x35, '/', '?'], Space: [0x39, ' ', ' '],
    Enter: [0x1C, '\r', '\r'], NumpadEnter: [0x1C, '\r', '\r'], Escape: [0x01, '\x1b', '\x1b'],
    Backspace: [0x0E, '\b', '\b'], Tab: [0x0F, '\t', '\0'], NumpadSubtract: [0x4A, '-', '-'],
    NumpadAdd: [0x4E, '+', '+'], NumpadMultiply: [0x37, '*', '*'],
  };
  // Keys without a character: their scan code and a zero low byte.
  const control_keys = {
    ArrowUp: 0x48, ArrowDown: 0x50, ArrowLeft: 0x4B, ArrowRight: 0x4D, Home: 0x47, End: 0x4F,
    PageUp: 0x49, PageDown: 0x51, Insert: 0x52, Delete: 0x53, F12: 0x86,
    Numpad8: 0x48, Numpad2: 0x50, Numpad4: 0x4B, Numpad6: 0x4D,
  };
  // Set 1 scan codes of the letters a to z.
  const letter_scan_codes = [0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C];

  function word(scan, ascii) {
    return scan << 8 | (typeof ascii === 'string' ? ascii.charCodeAt(0) : ascii);
  }

  // The BIOS key word of a key typed in the page, or null for a key the page keeps.
  function bios_key_word(event) {
    if (event.altKey || event.metaKey) return null;
    const code = event.code;
    const shift = event.shiftKey;
    if (/^Key[A-Z]$/.test(code)) {
      const letter = code.charCodeAt(3) - 65;
      if (event.ctrlKey) return null;
      const upper = shift !== event.getModifierState('CapsLock');
      return word(letter_scan_codes[letter], (upper ? 65 : 97) + letter);
    }
    if (event.ctrlKey) return null;
    const f = /^F([0-9]+)$/.exec(code);
    if (f && +f[1] >= 1 && +f[1] <= 10) return word(0x3A + +f[1], 0);
    if (code in typing_keys) {
      const [scan, plain, shifted] = typing_keys[code];
      return word(scan, shift ? shifted : plain);
    }
    if (code in control_keys) return word(control_keys[code], 0);
    return null;
  }

  const keys = [];
  canvas.addEventListener('keydown', (event) => {
    if (event.code === 'F11') return;  // the window's handler has it
    const key = bios_key_word(event);
    if (key === null) return;
    event.preventDefault();
    start_audio();
    if (headless || korvax.state !== 'running') return;
    keys.push(key);
    wake();
  });
  window.addEventListener('keydown', (event) => {
    if (event.code !== 'F11' || event.altKey || event.ctrlKey || event.metaKey) return;
    event.preventDefault();
    toggle_fullscreen();
  });
  canvas.addEventListener('pointerdown', () => {
    canvas.focus();
    start_audio();
  });

  // --- sound -------------------------------------------------------------
  let audio_node = null;
  let audio_context = null;
  let audio_starting = false;
  let pending = new Float32Array(audio_post_frames * 2);
  let pending_frames = 0;
  const audio_chunks = [];

  // Browsers let a page make sound only once the user has typed or clicked in it.
  function start_audio() {
    if (headless || !have_worklet || audio_starting) return;
    audio_starting = true;
    const context = new AudioContext({sampleRate: audio_rate_hz, latencyHint: 'interactive'});
    audio_context = context;
    context.audioWorklet.addModule('audio.js').then(() => {
      audio_node = new AudioWorkletNode(context, 'korvax-audio', {outputChannelCount: [2]});
      audio_node.port.onmessage = (event) => {
        korvax.played = event.data;
        korvax.device_latency_ms = 1000 * (context.baseLatency + (context.outputLatency || 0));
      };
      audio_node.connect(context.destination);
      return context.resume();
    }).catch((error) => {
      say('The sound could not be started (' + error + '); the intro plays on without it.');
    });
  }

  function audio(frames) {
    for (let i = 0; i < frames.length; ++i) {
      const sample = frames[i];
      const size = sample < 0 ? -sample : sample;
      if (size > korvax.audio_peak) korvax.audio_peak = size;
      korvax.audio_sum_squares += sample * sample;
    }
    korvax.audio_frames += frames.length / 2;
    if (headless) {
      audio_chunks.push(frames.slice());
      return;
    }
    if (audio_node === null) return;
    for (let i = 0; i < frames.length; ++i) {
      pending[pending_frames * 2 + (i & 1)] = frames[i] / 32768;
      if (i & 1 && ++pending_frames === audio_post_frames) {
        audio_node.port.postMessage(pending, [pending.buffer]);
        pending = new Float32Array(audio_post_frames * 2);
        pending_frames = 0;
      }
    }
  }

  function gather_audio() {
    let length = 0;
    for (const chunk of audio_chunks) length += chunk.length;
    const all = new Int16Array(length);
    let at = 0;
    for (const chunk of audio_chunks) {
      all.set(chunk, at);
      at += chunk.length;
    }
    return all;
  }

  // --- the program's waits -----------------------------------------------
  let woken = null;
  let timer = null;
  let awake_since = performance.now();
  const turn = new MessageChannel();  // a turn of the page without a timer's least delay
  turn.port1.onmessage = wake;

  function sleep(ms, wake_up) {
    korvax.busy_ms += performance.now() - awake_since;
    woken = wake_up;
    if (ms < 1) {
      turn.port2.postMessage(null);
    } else {
      timer = setTimeout(wake, ms);
    }
  }

  function wake() {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    const wake_up = woken;
    woken = null;
    awake_since = performance.now();
    if (wake_up !== null) wake_up();
  }

  const page = {
    sleep: sleep,
    next_key: () => (keys.length > 0 ? keys.shift() : -1),
    frame: frame,
    frame_line: (line) => { korvax.frames.push(line.trimEnd()); },
    shot: (index, rgb, width, height) => { korvax.shots[index] = {width: width, height: height, rgb: rgb}; },
    audio: audio,
    console: (text) => { korvax.console += text; },
    diagnostic: (text) => { console.info('korvax: ' + text); },
    report: (text) => { korvax.report += text; },
  };

  // --- the run -------------------------------------------------------------
  // The server's answer for one of the page's files; why there is none, as "404 File not found".
  function fetch_file(name) {
    return fetch(name).then((response) => {
      if (!response.ok) throw new Error(response.status + ' ' + response.statusText);
      return response;
    });
  }

  function fetch_data(name) {
    return fetch_file(name).then((response) => response.arrayBuffer())
      .then((bytes) => ({name: name, bytes: new Uint8Array(bytes)}),
            (error) => ({name: name, error: String(error.message || error)}));
  }

  // The program, compiled as it arrives; what goes wrong is said in the page (emscripten's own
  // fetch says only that it failed, and without the file's name).
  function instantiate_wasm(imports, receive) {
    const name = 'korvax.wasm';
    fetch_file(name).then((response) => {
      const compiled = response.headers.get('Content-Type') === 'application/wasm' ?
        WebAssembly.instantiateStreaming(response, imports) :
        response.arrayBuffer().then((bytes) => WebAssembly.instantiate(bytes, imports));
      return compiled.then((result) => receive(result.instance, result.module),
                           (error) => cannot_start(name + ' is not a program this browser can run (' + error + ')'));
    }, (error) => cannot_start(name + ' could not be fetched (' + (error.message || error) + ')'));
    return {};
  }

  function ended(status) {
    korvax.status = status;
    korvax.state = 'ended';
    if (headless) korvax.audio_samples = gather_audio();
    // What the worklet still holds plays out before the audio device is let go.
    if (audio_context !== null) setTimeout(() => audio_context.close(), 500);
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
    say(text);
  }

  function failed(error) {
    korvax.state = 'failed';
    say('The intro stopped: ' + error);
    console.error(error);
  }

  function cannot_start(why) {
    korvax.state = 'failed';
    say(why + ', so the intro cannot start.');
  }

  if (typeof createKorvax !== 'function') {
    cannot_start('korvax.js could not be fetched');
    return;
  }
  say('Loading…' + sound_note);
  Promise.all([createKorvax({page: page, print: page.console, printErr: page.report,
                             instantiateWasm: instantiate_wasm}),
               Promise.all(data_files.map(fetch_data))]).then(([module, files]) => {
    module.FS.mkdir('/dos');
    for (const file of files) {
      if (file.error !== undefined) {
        korvax.missing.push(file);
      } else {
        module.FS.writeFile('/dos/' + file.name, file.bytes);
      }
    }
    korvax.state = 'running';
    say((headless ? 'Running headless on the virtual clock…' :
         'Type into the picture; the sound starts with the first key or click. F11: fullscreen.') + sound_note);
    canvas.focus();
    return module.ccall('korvax_web_run', 'number', ['string'], [query], {async: true});
  }).then(ended, failed);
})();
