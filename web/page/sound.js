// The page's sound: the host's mix through an AudioWorklet (audio.js)
// to the speakers, and to a recording while one is made. Browsers let a page
// make sound only from a gesture of the user's: start() is called from one.
'use strict';

(function () {
  const rate_hz = @KORVAX_MIX_RATE_HZ@;  // the host's mix_rate_hz, filled in by the build
  const post_frames = 240;  // 5 ms a message

  function create_sound(on_stats) {
    const have_worklet = typeof AudioWorkletNode === 'function' && typeof AudioContext === 'function';
    let context = null;
    let node = null;
    let recording_destination = null;
    let failure = null;
    let pending = new Float32Array(post_frames * 2);
    let pending_frames = 0;

    function start() {
      if (!have_worklet) return Promise.resolve();
      if (context !== null) return context.resume().catch(() => {});
      context = new AudioContext({sampleRate: rate_hz, latencyHint: 'interactive'});
      // resume() inside the gesture itself, before the worklet has loaded, is what unlocks the sound.
      const resumed = context.resume().catch(() => {});
      return context.audioWorklet.addModule('audio.js').then(() => {
        node = new AudioWorkletNode(context, 'korvax-audio', {outputChannelCount: [2]});
        node.port.onmessage = (event) => on_stats(event.data, 1000 * (context.baseLatency + (context.outputLatency || 0)));
        node.connect(context.destination);
        return resumed;
      }).catch((error) => {
        failure = String(error);
      });
    }

    // Mixed frames (interleaved 16-bit stereo), posted to the worklet in short pieces.
    function play(frames) {
      if (node === null) return;
      for (let i = 0; i < frames.length; ++i) {
        pending[pending_frames * 2 + (i & 1)] = frames[i] / 32768;
        if (i & 1 && ++pending_frames === post_frames) {
          node.port.postMessage(pending, [pending.buffer]);
          pending = new Float32Array(post_frames * 2);
          pending_frames = 0;
        }
      }
    }

    return {
      have_worklet: have_worklet,
      start: start,
      play: play,
      failure: () => failure,
      running: () => context !== null && context.state === 'running' && node !== null,
      // What the worklet holds is dropped: a run started again plays from its own start.
      flush() {
        pending_frames = 0;
        if (node !== null) node.port.postMessage('flush');
      },
      // The worklet holds this many frames more before it plays: the stretch hands its sound on in pieces.
      hold_more(frames) {
        if (node !== null) node.port.postMessage({hold_more: frames});
      },
      hold(held) {
        if (context === null) return;
        if (held) context.suspend(); else context.resume();
      },
      // The sound as a stream for a recording, or null where there is none.
      stream() {
        if (node === null) return null;
        if (recording_destination === null) {
          recording_destination = context.createMediaStreamDestination();
          node.connect(recording_destination);
        }
        return recording_destination.stream;
      },
      close() {
        if (context !== null) context.close();
      },
    };
  }

  window.korvax_sound = {create: create_sound};
})();
