// The program's imports, handed on to the page's host object (Module.page).
mergeInto(LibraryManager.library, {
  korvax_page_sleep: function (ms) {
    return Asyncify.handleSleep(function (wake_up) {
      Module['page'].sleep(ms, wake_up);
    });
  },
  korvax_page_next_key: function () {
    return Module['page'].next_key();
  },
  korvax_page_frame: function (rgb, width, height, first_row, rows, wide) {
    const from = rgb + first_row * width * 3;
    Module['page'].frame(HEAPU8.subarray(from, from + rows * width * 3), width, height, first_row, rows, wide !== 0);
  },
  korvax_page_frame_line: function (text, length) {
    Module['page'].frame_line(UTF8ToString(text, length));
  },
  korvax_page_shot: function (index, rgb, width, height) {
    Module['page'].shot(index, HEAPU8.slice(rgb, rgb + width * height * 3), width, height);
  },
  korvax_page_audio: function (frames, count, clipped) {
    Module['page'].audio(HEAP16.subarray(frames >> 1, (frames >> 1) + count * 2), clipped);
  },
  korvax_page_console: function (text, length) {
    Module['page'].console(UTF8ToString(text, length));
  },
  korvax_page_diagnostic: function (text, length) {
    Module['page'].diagnostic(UTF8ToString(text, length));
  },
  korvax_page_report: function (text, length) {
    Module['page'].report(UTF8ToString(text, length));
  },
  korvax_page_ended: function (status) {
    Module['page'].ended(status);
  },
  korvax_page_note: function (text, length) {
    Module['page'].note(UTF8ToString(text, length));
  },
  // Bytes as the program read them, whatever they are: a run started again types them as they were.
  korvax_page_answered: function (text, length) {
    Module['page'].answered(HEAPU8.slice(text, text + length));
  },
  korvax_page_volume: function () {
    return Module['page'].volume();
  },
  korvax_page_xray: function () {
    return Module['page'].xray() ? 1 : 0;
  },
  korvax_page_paused: function () {
    return Module['page'].paused() ? 1 : 0;
  },
  korvax_page_take_screenshot: function () {
    return Module['page'].take_screenshot() ? 1 : 0;
  },
  korvax_page_picture: function (rgb, width, height) {
    Module['page'].picture(HEAPU8.slice(rgb, rgb + width * height * 3), width, height);
  },
  korvax_page_position: function (now_seconds, speed) {
    Module['page'].position(now_seconds, speed);
  },
  korvax_page_speed: function () {
    return Module['page'].speed();
  },
  korvax_page_take_seek: function () {
    return Module['page'].take_seek();
  },
  korvax_page_seek: function (record, length, at_seconds) {
    Module['page'].seek(UTF8ToString(record, length), at_seconds);
  },
  korvax_page_landed: function (at_seconds, first_mix_frame) {
    Module['page'].landed(at_seconds, first_mix_frame);
  },
  korvax_page_went_live: function () {
    Module['page'].went_live();
  },
  korvax_page_take_step: function () {
    return Module['page'].take_step();
  },
  korvax_page_take_link: function () {
    return Module['page'].take_link() ? 1 : 0;
  },
  korvax_page_link: function (at_seconds, rtc, record, length) {
    Module['page'].link(at_seconds, UTF8ToString(rtc), UTF8ToString(record, length));
  },
  korvax_page_hold_more: function (frames) {
    Module['page'].hold_more(frames);
  },
  korvax_page_keeps_mix: function () {
    return Module['page'].keeps_mix() ? 1 : 0;
  },
  korvax_page_mix: function (frames, count, first_frame) {
    Module['page'].mix(HEAP16.slice(frames >> 1, (frames >> 1) + count * 2), first_frame);
  },
});
