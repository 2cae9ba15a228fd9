// The picture on the page's canvas: the program's frames as they change, at
// most once per display refresh, in the largest 4:3 rectangle of the screen's
// box (the x-ray's composite at its own shape), sharp: each pixel enlarged a
// whole number of times, then smoothed to fit. WebGL where the browser has
// it: only the rows that changed are uploaded, and one pass draws the
// enlargement; otherwise the 2D canvas, with the rows that changed converted.
'use strict';

(function () {
  const vertex_source = `
    attribute vec2 corner;
    varying vec2 uv;
    void main() {
      uv = vec2(corner.x + 1.0, 1.0 - corner.y) * 0.5;
      gl_Position = vec4(corner, 0.0, 1.0);
    }`;
  // Sharp bilinear: inside a texel the colour is flat but for a band one
  // enlarged pixel wide at its edge, where it blends into the next one, which
  // is what smoothing a whole-number enlargement down to the canvas gives.
  const fragment_source = `
    precision highp float;
    uniform sampler2D picture;
    uniform vec2 size;
    uniform vec2 scale;
    varying vec2 uv;
    void main() {
      vec2 texel = uv * size;
      vec2 centre = fract(texel) - 0.5;
      vec2 region = 0.5 - 0.5 / scale;
      vec2 inside = (centre - clamp(centre, -region, region)) * scale + 0.5;
      gl_FragColor = vec4(texture2D(picture, (floor(texel) + inside) / size).rgb, 1.0);
    }`;

  function compile(gl, type, source) {
    const shader = gl.createShader(type);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    return gl.getShaderParameter(shader, gl.COMPILE_STATUS) ? shader : null;
  }

  // The WebGL painter, or null where the browser has none, or draws it on the processor (SwiftShader,
  // llvmpipe): there the 2D canvas costs less. `even_in_software` takes it there too (the tests' way
  // to look at it on a machine without a GPU).
  function gl_painter(canvas, even_in_software) {
    const probe = document.createElement('canvas').getContext('webgl');
    if (!probe) return null;
    const info = probe.getExtension('WEBGL_debug_renderer_info');
    const renderer = info ? String(probe.getParameter(info.UNMASKED_RENDERER_WEBGL)) : '';
    probe.getExtension('WEBGL_lose_context')?.loseContext();
    if (!even_in_software && /SwiftShader|llvmpipe|softpipe|software/i.test(renderer)) return null;
    const gl = canvas.getContext('webgl', {alpha: false, antialias: false, depth: false, stencil: false,
                                           preserveDrawingBuffer: false, powerPreference: 'low-power'});
    if (!gl) return null;
    const vertex = compile(gl, gl.VERTEX_SHADER, vertex_source);
    const fragment = compile(gl, gl.FRAGMENT_SHADER, fragment_source);
    if (!vertex || !fragment) return null;
    const program = gl.createProgram();
    gl.attachShader(program, vertex);
    gl.attachShader(program, fragment);
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) return null;
    gl.useProgram(program);
    const buffer = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
    const corner = gl.getAttribLocation(program, 'corner');
    gl.enableVertexAttribArray(corner);
    gl.vertexAttribPointer(corner, 2, gl.FLOAT, false, 0, 0);
    const texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    const size_at = gl.getUniformLocation(program, 'size');
    const scale_at = gl.getUniformLocation(program, 'scale');
    let texture_width = 0;
    let texture_height = 0;
    return {
      kind: 'webgl',
      // Rows [first, end) of the picture (rgb: the whole of it) into the texture.
      upload(rgb, width, height, first, end) {
        if (width !== texture_width || height !== texture_height) {
          gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGB, width, height, 0, gl.RGB, gl.UNSIGNED_BYTE, rgb);
          texture_width = width;
          texture_height = height;
        } else if (end > first) {
          gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, first, width, end - first, gl.RGB, gl.UNSIGNED_BYTE,
                           rgb.subarray(first * width * 3, end * width * 3));
        }
      },
      paint(width, height) {
        gl.viewport(0, 0, canvas.width, canvas.height);
        if (texture_width === 0) {
          gl.clearColor(0, 0, 0, 1);
          gl.clear(gl.COLOR_BUFFER_BIT);
          return;
        }
        gl.uniform2f(size_at, width, height);
        gl.uniform2f(scale_at, Math.max(1, Math.ceil(canvas.width / width)), Math.max(1, Math.ceil(canvas.height / height)));
        gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
      },
      // The canvas's pixels as drawn, read back at once (the drawing buffer is not kept).
      read(width, height) {
        this.paint(width, height);
        const rgba = new Uint8Array(canvas.width * canvas.height * 4);
        gl.readPixels(0, 0, canvas.width, canvas.height, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
        return rgba;
      },
    };
  }

  // The 2D painter: the picture at its own size, enlarged by whole pixels, then smoothed onto the canvas.
  function canvas_painter(canvas) {
    const context = canvas.getContext('2d', {alpha: false});
    const own = document.createElement('canvas');
    const own_context = own.getContext('2d');
    const enlarged = document.createElement('canvas');
    const enlarged_context = enlarged.getContext('2d');
    let image = null;
    let band = null;  // the rows uploaded since the last paint: [first, end)
    return {
      kind: '2d',
      upload(rgb, width, height, first, end) {
        if (image === null || image.width !== width || image.height !== height) {
          image = new ImageData(width, height);
          own.width = width;
          own.height = height;
          first = 0;
          end = height;
        }
        band = band === null ? [first, end] : [Math.min(band[0], first), Math.max(band[1], end)];
        const rgba = image.data;
        for (let i = first * width * 3, j = first * width * 4, stop = end * width * 3; i < stop; i += 3, j += 4) {
          rgba[j] = rgb[i];
          rgba[j + 1] = rgb[i + 1];
          rgba[j + 2] = rgb[i + 2];
          rgba[j + 3] = 255;
        }
        if (end > first) own_context.putImageData(image, 0, 0, 0, first, width, end - first);
      },
      paint(width, height, whole) {
        const changed = band;
        band = null;
        if (image === null) {
          context.fillStyle = '#000';
          context.fillRect(0, 0, canvas.width, canvas.height);
          return;
        }
        const kx = Math.max(1, Math.ceil(canvas.width / width));
        const ky = Math.max(1, Math.ceil(canvas.height / height));
        // A canvas that is a whole multiple of the picture takes it in one pass, and only the rows that changed.
        if (kx * width === canvas.width && ky * height === canvas.height) {
          const [first, end] = whole || changed === null ? [0, height] : changed;
          context.imageSmoothingEnabled = false;
          context.drawImage(own, 0, first, width, end - first, 0, first * ky, canvas.width, (end - first) * ky);
          return;
        }
        if (enlarged.width !== width * kx || enlarged.height !== height * ky) {
          enlarged.width = width * kx;
          enlarged.height = height * ky;
        }
        enlarged_context.imageSmoothingEnabled = false;
        enlarged_context.drawImage(own, 0, 0, enlarged.width, enlarged.height);
        context.imageSmoothingEnabled = true;
        context.imageSmoothingQuality = 'high';
        context.drawImage(enlarged, 0, 0, canvas.width, canvas.height);
      },
      read(width, height) {
        this.paint(width, height, true);
        return context.getImageData(0, 0, canvas.width, canvas.height).data;
      },
    };
  }

  // The screen: `box` is the element whose size it fills, `canvas` the one it draws on.
  function create_screen(box, canvas, on_first_picture) {
    const painter = gl_painter(canvas, window.korvax_webgl_even_in_software === true) || canvas_painter(canvas);
    let rgb = null;  // the whole picture as last told
    let width = 0;
    let height = 0;
    let wide = false;
    let dirty_first = 0;  // rows not yet handed to the painter: [dirty_first, dirty_end)
    let dirty_end = 0;
    let paint_pending = false;
    let first_shown = false;

    // The largest rectangle of the picture's shape in the box, at the display's own pixels.
    function layout() {
      const bounds = box.getBoundingClientRect();
      const shape = wide && height > 0 ? width / height : 4 / 3;
      let w = bounds.width;
      let h = w / shape;
      if (h > bounds.height) {
        h = bounds.height;
        w = h * shape;
      }
      canvas.style.width = w + 'px';
      canvas.style.height = h + 'px';
      canvas.style.left = (bounds.width - w) / 2 + 'px';
      canvas.style.top = (bounds.height - h) / 2 + 'px';
      const ratio = window.devicePixelRatio || 1;
      canvas.width = Math.max(1, Math.round(w * ratio));
      canvas.height = Math.max(1, Math.round(h * ratio));
      paint(true);
    }

    // `whole`: the canvas was cleared (a new size), not only the rows that changed are to be drawn.
    function paint(whole = false) {
      paint_pending = false;
      if (rgb !== null && dirty_end > dirty_first) painter.upload(rgb, width, height, dirty_first, dirty_end);
      dirty_first = dirty_end = 0;
      painter.paint(width, height, whole === true);
      if (rgb !== null && !first_shown) {
        first_shown = true;
        on_first_picture();
      }
    }

    // Rows [first, first + rows.length / (3 * w)) of a picture w x h changed; `rows` holds them.
    function frame(rows, w, h, first, count, is_wide) {
      const reshaped = w !== width || h !== height || is_wide !== wide;
      if (rgb === null || reshaped) {
        rgb = new Uint8Array(w * h * 3);
        width = w;
        height = h;
        wide = is_wide;
        dirty_first = 0;
        dirty_end = h;
      } else if (dirty_end > dirty_first) {
        dirty_first = Math.min(dirty_first, first);
        dirty_end = Math.max(dirty_end, first + count);
      } else {
        dirty_first = first;
        dirty_end = first + count;
      }
      rgb.set(rows, first * w * 3);
      if (reshaped) {
        layout();
        return;
      }
      if (!paint_pending) {
        paint_pending = true;
        requestAnimationFrame(paint);
      }
    }

    new ResizeObserver(layout).observe(box);

    return {
      kind: painter.kind,
      frame: frame,
      // The picture last told, at its own size: {width, height, rgb}.
      picture: () => (rgb === null ? null : {width: width, height: height, rgb: rgb}),
      // What the canvas shows: its size and how many of its pixels are not black.
      shown() {
        const rgba = painter.read(width, height);
        let lit = 0;
        for (let i = 0; i < rgba.length; i += 4) lit += rgba[i] | rgba[i + 1] | rgba[i + 2] ? 1 : 0;
        return {width: canvas.width, height: canvas.height, lit: lit};
      },
    };
  }

  window.korvax_screen = {create: create_screen};
})();
