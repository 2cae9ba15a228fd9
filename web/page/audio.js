// Plays the host's 48 kHz stereo mix as it arrives from the page, about
// 40 ms behind it: a short queue that starts playing once it holds the lead,
// starts again the same way after running dry, and drops back to the lead
// when it has gathered far more (the page's clock and the audio device's
// are never quite the same). Away from normal speed the stretched sound
// comes in pieces, and the lead grows by what the page asks to bridge them.
const lead_frames = Math.round(sampleRate * 0.04);
const most_frames = Math.round(sampleRate * 0.12);

class KorvaxAudio extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];  // Float32Arrays of interleaved left and right
    this.offset = 0;  // samples of queue[0] already played
    this.held = 0;    // frames in the queue
    this.playing = false;
    this.more = 0;    // frames held beyond the lead
    this.stats = {played: 0, heard: 0, underruns: 0, peak: 0, clipped: 0, sum_squares: 0};
    this.since_report = 0;
    this.port.onmessage = (event) => {
      if (event.data.hold_more !== undefined) {
        this.more = event.data.hold_more;
        return;
      }
      if (event.data === 'flush') {
        this.queue = [];
        this.offset = 0;
        this.held = 0;
        this.playing = false;
        return;
      }
      this.queue.push(event.data);
      this.held += event.data.length / 2;
    };
  }

  drop(frames) {
    while (frames > 0 && this.queue.length > 0) {
      const left = (this.queue[0].length - this.offset) / 2;
      const taken = Math.min(left, frames);
      this.offset += taken * 2;
      this.held -= taken;
      frames -= taken;
      if (this.offset >= this.queue[0].length) {
        this.queue.shift();
        this.offset = 0;
      }
    }
  }

  process(inputs, outputs) {
    const [left, right] = outputs[0];
    if (!this.playing && this.held >= lead_frames + this.more) this.playing = true;
    if (this.held > most_frames + this.more) this.drop(this.held - lead_frames - this.more);
    let i = 0;
    for (; this.playing && i < left.length; ++i) {
      if (this.queue.length === 0) {
        this.playing = false;
        this.stats.underruns += 1;
        break;
      }
      const block = this.queue[0];
      left[i] = block[this.offset];
      right[i] = block[this.offset + 1];
      this.offset += 2;
      this.held -= 1;
      if (this.offset >= block.length) {
        this.queue.shift();
        this.offset = 0;
      }
    }
    this.count(left, right, i);
    for (; i < left.length; ++i) left[i] = right[i] = 0;
    return true;
  }

  // What was played, for the page to tell: how loud, how often it ran dry, and any clipping.
  count(left, right, heard) {
    const stats = this.stats;
    let peak = stats.peak;
    let clipped = 0;
    let sum_squares = 0;
    for (let i = 0; i < heard; ++i) {
      const l = left[i];
      const r = right[i];
      const size = Math.max(l < 0 ? -l : l, r < 0 ? -r : r);
      if (size > peak) peak = size;
      if (size >= 1) clipped += (l >= 1 || l <= -1) + (r >= 1 || r <= -1);
      sum_squares += l * l + r * r;
    }
    stats.peak = peak;
    stats.clipped += clipped;
    stats.sum_squares += sum_squares;
    stats.played += left.length;
    stats.heard += heard;
    this.since_report += left.length;
    if (this.since_report >= sampleRate / 4) {
      this.since_report = 0;
      stats.held = this.held;
      this.port.postMessage(stats);
    }
  }
}

registerProcessor('korvax-audio', KorvaxAudio);
