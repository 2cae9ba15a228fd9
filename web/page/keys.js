// The BIOS key words of the keys typed in the page, as a PC's US keyboard
// gives them: set 1 scan code in the high byte, ASCII (or 0) in the low byte.
'use strict';

(function () {
  // Scan code, then the character plain and with Shift, of the keys that type one.
  const typing_keys = {
    Digit1: [0x02, '1', '!'], Digit2: [0x03, '2', '@'], Digit3: [0x04, '3', '#'], Digit4: [0x05, '4', '$'],
    Digit5: [0x06, '5', '%'], Digit6: [0x07, '6', '^'], Digit7: [0x08, '7', '&'], Digit8: [0x09, '8', '*'],
    Digit9: [0x0A, '9', '('], Digit0: [0x0B, '0', ')'], Minus: [0x0C, '-', '_'], Equal: [0x0D, '=', '+'],
    BracketLeft: [0x1A, '[', '{'], BracketRight: [0x1B, ']', '}'], Semicolon: [0x27, ';', ':'],
    Quote: [0x28, '\'', '"'], Backquote: [0x29, '`', '~'], Backslash: [0x2B, '\\', '|'],
    Comma: [0x33, ',', '<'], Period: [0x34, '.', '>'], Slash: [0x35, '/', '?'], Space: [0x39, ' ', ' '],
    Enter: [0x1C, '\r', '\r'], NumpadEnter: [0x1C, '\r', '\r'], Escape: [0x01, '\x1b', '\x1b'],
    Backspace: [0x0E, '\b', '\b'], Tab: [0x0F, '\t', '\0'], NumpadSubtract: [0x4A, '-', '-'],
    NumpadAdd: [0x4E, '+', '+'], NumpadMultiply: [0x37, '*', '*'], NumpadDivide: [0x35, '/', '/'],
  };
  // Keys without a character: their scan code and a zero low byte.
  const control_keys = {
    ArrowUp: 0x48, ArrowDown: 0x50, ArrowLeft: 0x4B, ArrowRight: 0x4D, Home: 0x47, End: 0x4F,
    PageUp: 0x49, PageDown: 0x51, Insert: 0x52, Delete: 0x53,
  };
  // The number pad's digit keys: the scan code, and the digit they type with NumLock on. The browser
  // says which it is by the key's name: a digit with NumLock on, the cursor key printed under it off.
  const pad_keys = {
    Numpad7: [0x47, '7'], Numpad8: [0x48, '8'], Numpad9: [0x49, '9'], Numpad4: [0x4B, '4'], Numpad5: [0x4C, '5'],
    Numpad6: [0x4D, '6'], Numpad1: [0x4F, '1'], Numpad2: [0x50, '2'], Numpad3: [0x51, '3'], Numpad0: [0x52, '0'],
    NumpadDecimal: [0x53, '.'],
  };
  // Set 1 scan codes of the letters a to z.
  const letter_scan_codes = [0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C];

  function word(scan, ascii) {
    return scan << 8 | (typeof ascii === 'string' ? ascii.charCodeAt(0) : ascii);
  }

  // The key word of a key typed in the page, or null for a key the page or the browser keeps.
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
    if (code in pad_keys) {
      const [scan, digit] = pad_keys[code];
      if (event.key === digit) return word(scan, digit);
      return code === 'Numpad5' ? null : word(scan, 0);
    }
    if (code in typing_keys) {
      const [scan, plain, shifted] = typing_keys[code];
      return word(scan, shift ? shifted : plain);
    }
    if (code in control_keys) return word(control_keys[code], 0);
    return null;
  }

  // The keys of the on-screen row, in its order: the name on each and its key word.
  const row_keys = [
    ['1', word(0x02, '1')], ['2', word(0x03, '2')], ['3', word(0x04, '3')], ['4', word(0x05, '4')],
    ['5', word(0x06, '5')], ['6', word(0x07, '6')], ['7', word(0x08, '7')], ['8', word(0x09, '8')],
    ['9', word(0x0A, '9')], ['0', word(0x0B, '0')], ['Enter', word(0x1C, '\r')], ['Space', word(0x39, ' ')],
    ['Esc', word(0x01, '\x1b')],
  ];

  window.korvax_keys = {bios_key_word: bios_key_word, row_keys: row_keys};
})();
