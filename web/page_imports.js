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
  korvax_page_frame: function (rgb, width, height) {
    Module['page'].frame(HEAPU8.subarray(rgb, rgb + width * height * 3), width, height);
  },
  korvax_page_frame_line: function (text, length) {
    Module['page'].frame_line(UTF8ToString(text, length));
  },
  korvax_page_shot: function (index, rgb, width, height) {
    Module['page'].shot(index, HEAPU8.slice(rgb, rgb + width * height * 3), width, height);
  },
  korvax_page_audio: function (frames, count) {
    Module['page'].audio(HEAP16.subarray(frames >> 1, (frames >> 1) + count * 2));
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
});
