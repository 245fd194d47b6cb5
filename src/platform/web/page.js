// The page around the show (built into zorvane.js after the module): it fetches and checks every asset, offers the start screen,
// and on a click or a key goes full screen and runs the show (the wasm module, one fresh
// instance per play), serving it the canvas, the input, the animation frames and the
// music. The query string takes the show's options: from, seed, stats, native.

// PICTURES and MUSIC, the asset files' names, come from the show's catalogue: the build
// puts them ahead of the module.
const ASSET_URL = 'assets/';
const ASSET_DIR = '/assets';  // in the module's file system
const QUIT = 1, RESTART = 2;  // input bits, as input.cpp reads them
// An animation frame draws when its time is at most this far before the limiter's
// moment: the browser rounds frame times down to 0.1 ms, and a display at exactly 60 Hz
// would otherwise lose a frame whenever the rounding fell short of the limiter's grid.
const FRAME_EARLY_MS = 0.25;
// That leeway must never let a 61st frame into a second: a frame also waits for one
// second after the frame this many frames before it, to the exact frame time.
const MOST_FRAMES_A_SECOND = 60;

const params = new URLSearchParams(location.search);
const canvas = document.getElementById('show');
const prompt = document.getElementById('prompt');
const errorLine = document.getElementById('error');
const report = document.getElementById('report');

// What tests and the benchmark read.
const status = window.zorvane = {
  state: 'loading',  // loading, ready, starting, running, error
  plays: 0,
  error: '',
  musicMs: -1,       // the music clock as the show last read it
  presents: 0,
  brightPresents: 0, // presents whose frame was mostly bright (a flash)
  darkPresents: 0,   // presents whose frame was wholly black at the sampled points
  frames: [],        // per present: [music ms, draw ms, present ms, animation frame ms]
  report: [],
  playing: () => platform.source !== null,
};

function showArgs() {
  const args = ['--assets', ASSET_DIR];
  if (params.get('native') !== '0') args.push('--native');
  if (params.has('from')) args.push('--from', params.get('from'));
  if (params.has('seed')) args.push('--seed', params.get('seed'));
  if (params.has('stats') && params.get('stats') !== '0') args.push('--stats');
  return args.join('\n');
}

function fail(line) {
  status.state = 'error';
  status.error = line;
  prompt.hidden = true;
  errorLine.textContent = line;
  errorLine.hidden = false;
  document.body.classList.remove('playing');
  console.error(line);
}

let audio = null;       // the AudioContext
let track = null;       // the decoded AudioBuffer
let wasmBinary = null;
let pictureBytes = {};  // name -> Uint8Array

async function fetchAsset(name) {
  let response;
  try {
    response = await fetch(ASSET_URL + name);
  } catch (e) {
    throw new Error(`cannot load ${ASSET_URL}${name}: ${e.message}`);
  }
  if (!response.ok) throw new Error(`cannot load ${ASSET_URL}${name}: HTTP ${response.status} ${response.statusText}`.trim());
  return new Uint8Array(await response.arrayBuffer());
}

// The show's side of the platform (display.cpp, input.cpp, clock.cpp, music.cpp).
const platform = {
  input: 0,
  clockMs: 0,
  frameTs: 0,
  inFrame: false,
  resumedAt: 0,
  context2d: null,
  image: null,
  source: null,
  startAt: 0,    // context time at which the track's `from` sounds
  fromMs: 0,
  lastClock: -1,

  hideCursor() { document.body.classList.add('playing'); },
  canvasSize() {
    const ratio = window.devicePixelRatio || 1;
    return [Math.round(window.innerWidth * ratio), Math.round(window.innerHeight * ratio)];
  },
  openCanvas(width, height) {
    canvas.width = width;
    canvas.height = height;
    this.context2d = canvas.getContext('2d', {alpha: false});
    this.image = null;
  },
  present(heap, pointer, width, height) {
    const t0 = performance.now();
    // The image is a view on the module's memory, made again only if that memory moved.
    if (!this.image || this.image.data.buffer !== heap.buffer || this.image.data.byteOffset !== pointer)
      this.image = new ImageData(new Uint8ClampedArray(heap.buffer, pointer, width * height * 4), width, height);
    this.context2d.putImageData(this.image, 0, 0);
    const t1 = performance.now();
    status.presents += 1;
    // Timed from the animation frame's start; the black frame before the pre-roll has none.
    if (this.inFrame) status.frames.push([status.musicMs, t0 - this.resumedAt, t1 - t0, this.frameTs]);
    const lit = sampleFrame(heap, pointer, width, height);
    if (lit >= 12) status.brightPresents += 1;
    if (lit === 0) status.darkPresents += 1;
  },
  takeInput() {
    const bits = this.input;
    this.input = 0;
    return bits;
  },
  frameTime() {
    // The animation frame's time while one is being drawn, the clock's time before the
    // first; never back.
    this.clockMs = Math.max(this.clockMs, this.inFrame ? this.frameTs : performance.now());
    return this.clockMs;
  },
  drawnAt: [],  // animation frame times of the last frames let through
  waitFrameUntil(untilMs) {
    this.inFrame = false;
    return new Promise(resolve => {
      const step = ts => {
        const drawn = this.drawnAt;
        if (ts < untilMs - FRAME_EARLY_MS ||
            (drawn.length === MOST_FRAMES_A_SECOND && ts - drawn[0] < 1000)) {
          requestAnimationFrame(step);
          return;
        }
        if (drawn.push(ts) > MOST_FRAMES_A_SECOND) drawn.shift();
        this.frameTs = ts;
        this.inFrame = true;
        this.resumedAt = performance.now();
        resolve();
      };
      requestAnimationFrame(step);
    });
  },
  musicLengthMs(path) {
    return track && path.endsWith('/' + MUSIC) ? track.duration * 1000 : -1;
  },
  playMusic(fromMs) {
    this.source = audio.createBufferSource();
    this.source.buffer = track;
    this.source.connect(audio.destination);
    // A moment ahead, so the context time at which `from` sounds is known exactly.
    this.startAt = audio.currentTime + 0.05;
    this.fromMs = fromMs;
    this.lastClock = -1;
    this.source.start(this.startAt, fromMs / 1000);
  },
  // The position of what is being heard: the output's timestamp carried on to now, or
  // the context's time less the output's latency where there is no timestamp.
  musicClockMs() {
    if (!this.source) return (status.musicMs = -1);
    let heard;
    const stamp = audio.getOutputTimestamp ? audio.getOutputTimestamp() : null;
    if (stamp && stamp.contextTime > 0 && stamp.performanceTime > 0)
      heard = stamp.contextTime + Math.max(0, performance.now() - stamp.performanceTime) / 1000;
    else
      heard = audio.currentTime - (audio.outputLatency || audio.baseLatency || 0);
    if (heard < this.startAt) return (status.musicMs = -1);
    const ms = Math.floor(this.fromMs + (heard - this.startAt) * 1000);
    if (ms >= track.duration * 1000) return (status.musicMs = -1);  // the track is over
    this.lastClock = Math.max(this.lastClock, ms);
    return (status.musicMs = this.lastClock);
  },
  stopMusic() {
    if (this.source) {
      try { this.source.stop(); } catch (e) { /* never started */ }
      this.source.disconnect();
      this.source = null;
    }
  },
};

// How many of 16 points spread over the frame's middle are bright; 0 if all are black.
function sampleFrame(heap, pointer, width, height) {
  let bright = 0, black = 0;
  for (let j = 0; j < 4; ++j)
    for (let i = 0; i < 4; ++i) {
      const x = Math.floor(width * (0.2 + 0.2 * i)), y = Math.floor(height * (0.2 + 0.2 * j));
      const at = pointer + (y * width + x) * 4;
      const r = heap[at], g = heap[at + 1], b = heap[at + 2];
      if (r >= 150 && g >= 150 && b >= 150) bright += 1;
      if (r === 0 && g === 0 && b === 0) black += 1;
    }
  return black === 16 ? 0 : Math.max(bright, 1);
}

function say(line) {
  status.report.push(line);
  report.textContent = status.report.join('\n');
  report.hidden = false;
}

async function makeShow() {
  const module = await createZorvane({
    page: platform,
    wasmBinary,
    print: line => console.log(line),
    printErr: line => {
      console.error(line);
      if (line.startsWith('zorvane: stats: ')) say(line);
      else if (line.startsWith('zorvane: ') && !line.startsWith('zorvane: warning')) status.lastError = line.slice(9);
    },
  });
  module.FS.mkdir(ASSET_DIR);
  for (const name of PICTURES) module.FS.writeFile(`${ASSET_DIR}/${name}`, pictureBytes[name]);
  // The track itself stays with the page, decoded; an empty file stands for it.
  module.FS.writeFile(`${ASSET_DIR}/${MUSIC}`, new Uint8Array(0));
  return module;
}

let nextShow = null;  // the module instance for the next play

async function load() {
  try {
    audio = new AudioContext();
    const [bytes, wasm] = await Promise.all([
      Promise.all([...PICTURES, MUSIC].map(fetchAsset)),
      fetch('zorvane.wasm').then(r => {
        if (!r.ok) throw new Error(`cannot load zorvane.wasm: HTTP ${r.status}`);
        return r.arrayBuffer();
      }),
    ]);
    PICTURES.forEach((name, i) => { pictureBytes[name] = bytes[i]; });
    wasmBinary = wasm;
    try {
      track = await audio.decodeAudioData(bytes[PICTURES.length].buffer.slice(0));
    } catch (e) {
      throw new Error(`cannot decode ${ASSET_URL}${MUSIC}: ${(e && e.message) || e}`);
    }
    nextShow = await makeShow();
    const problem = nextShow.ccall('zv_check', 'string', ['string'], [showArgs()]);
    if (problem) throw new Error(problem.replace(`${ASSET_DIR}/`, ASSET_URL));
  } catch (e) {
    fail(e.message);
    return;
  }
  status.state = 'ready';
  prompt.textContent = 'click or press any key to start';
}

async function start() {
  if (status.state !== 'ready') return;
  status.state = 'starting';
  report.hidden = true;
  status.report = [];
  const resumed = audio.resume();  // in the gesture, as browsers ask
  document.body.classList.add('playing');
  try {
    await canvas.requestFullscreen({navigationUI: 'hide'});
  } catch (e) {
    // Full screen where the browser allows it; the page's size otherwise.
  }
  await resumed;
  const show = nextShow || await makeShow();
  nextShow = null;
  status.plays += 1;
  status.state = 'running';
  status.presents = status.brightPresents = status.darkPresents = 0;
  status.musicMs = -1;
  status.frames = [];
  status.lastError = '';
  let code;
  try {
    code = await show.ccall('zv_run', 'number', ['string'], [showArgs()], {async: true});
  } catch (e) {
    code = 1;
    status.lastError = String(e);
  }
  finish(code);
}

function finish(code) {
  platform.stopMusic();
  platform.inFrame = false;
  platform.image = null;  // lets the finished module's memory go
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  document.body.classList.remove('playing');
  // The start screen shows over a clean canvas.
  canvas.width = canvas.width;
  if (code !== 0) {
    fail((status.lastError || `the show stopped (${code})`).replace(`${ASSET_DIR}/`, ASSET_URL));
    return;
  }
  if (params.has('stats') && params.get('stats') !== '0') pageReport();
  status.state = 'ready';
  prompt.textContent = 'click or press any key to play again';
  makeShow().then(m => { nextShow = nextShow || m; }).catch(() => {});
}

// Draw and present times of this play, beside the show's own line.
function pageReport() {
  const pick = (k, q) => {
    const v = status.frames.map(f => f[k]).sort((a, b) => a - b);
    return v.length ? v[Math.min(v.length - 1, Math.floor(q * v.length))].toFixed(2) : '0';
  };
  const line = `page: canvas=${canvas.width}x${canvas.height} presents=${status.presents} ` +
               `draw_p50_ms=${pick(1, 0.5)} draw_p99_ms=${pick(1, 0.99)} ` +
               `present_p50_ms=${pick(2, 0.5)} present_p99_ms=${pick(2, 0.99)}`;
  console.log(line);
  say(line);
}

window.addEventListener('keydown', e => {
  if (status.state === 'ready') {
    if (e.repeat || ['Shift', 'Control', 'Alt', 'Meta'].includes(e.key)) return;
    e.preventDefault();
    start();
  } else if (status.state === 'running') {
    if (e.key === 'Escape') platform.input |= QUIT;
    else if (e.code === 'KeyB' && !e.repeat) platform.input |= RESTART;
    else return;
    e.preventDefault();
  }
});
window.addEventListener('click', () => start());
document.addEventListener('fullscreenchange', () => {
  // The browser keeps Escape for itself in full screen and leaves it: that ends the show.
  if (status.state === 'running' && !document.fullscreenElement) platform.input |= QUIT;
});

load();
