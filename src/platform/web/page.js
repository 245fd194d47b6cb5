// The page around the show (built into zorvane.js after the module): it fetches and checks
// every asset, showing how much has arrived, offers the start screen, and on a deliberate
// act (a click or tap, the Play button, Enter or Space) goes full screen and runs the show
// (the wasm module, one fresh instance per play), serving it the canvas, the input, the
// animation frames and the music. The query string takes the show's options: from, seed,
// stats, native.

// PICTURES and MUSIC, the asset files' names, come from the show's catalogue: the build
// puts them ahead of the module.
const ASSET_URL = 'assets/';
const ASSET_DIR = '/assets';  // in the module's file system
const QUIT = 1, RESTART = 2;  // input bits, as input.cpp reads them
// Sound that has not started by then will not: a sound output that never answers (Firefox
// with no sound server) would otherwise leave a black page for good.
const SOUND_START_LIMIT_MS = 4000;
// The most pixels a frame is drawn with; a larger page gets a frame of this many pixels,
// its shape, which the browser scales up. On two busy cores (bench/web_bench.mjs) the
// show's dearest segments hold 59.5 frames a second at 2560x1440, 45 to 56 at 3200x1800
// and 43 to 54 at 3840x2160.
const MOST_FRAME_PIXELS = 2560 * 1440;
// The page's size once it has held still this long is the size the show draws at: a
// window dragged through many sizes re-plans the frame once.
const RESIZE_SETTLE_MS = 200;
// The close control shows this long after the last touch, then fades.
const CLOSE_CONTROL_MS = 3000;
// Firefox's output timestamp is its context time less the output latency, stamped that
// latency before now, so carried on to now it reads the context time itself. Asking for
// it (or for outputLatency) waits on the sound server while holding the audio graph's
// lock, and now and then the two wait on each other and the page hangs for good (seen
// on a busy machine). There the context time is read alone.
const CONTEXT_TIME_ONLY = /\bFirefox\//.test(navigator.userAgent);

const params = new URLSearchParams(location.search);
const stage = document.getElementById('stage');
const canvas = document.getElementById('show');
const closeControl = document.getElementById('close');
const prompt = document.getElementById('prompt');
const playButton = document.getElementById('play');
const bar = document.getElementById('bar');
const errorLine = document.getElementById('error');
const notice = document.getElementById('notice');
const report = document.getElementById('report');
// Viewers who ask for less motion start the flashing show only by its button.
const calm = window.matchMedia('(prefers-reduced-motion: reduce)');
const touchFirst = window.matchMedia('(pointer: coarse)');

// What tests and the benchmark read.
const status = window.zorvane = {
  state: 'loading',  // loading, ready, starting, running, error
  plays: 0,
  error: '',
  notice: '',        // a line on the start screen that does not stop the page
  loaded: 0,         // bytes of the assets and the module arrived, out of
  total: 0,          // the bytes they announced
  musicMs: -1,       // the music clock as the show last read it
  presents: 0,
  brightPresents: 0, // presents whose frame was mostly bright (a flash)
  darkPresents: 0,   // presents whose frame was wholly black at the sampled points
  frames: [],        // per present: [music ms, draw ms, present ms, animation frame ms]
  passedFrames: 0,   // animation frames the limiter let pass without drawing
  report: [],
  playing: () => platform.source !== null,
  soundTime: () => (audio ? audio.currentTime : -1),
};

// The options as the query gives them, or a line saying which one is wrong. Whole numbers
// are the show's to judge (checkOptions); the flags take 1 (or nothing) and 0.
function queryFlag(name) {
  const v = params.get(name);
  if (v === null || v === '0') return false;
  if (v === '' || v === '1') return true;
  throw new Error(`in the address, ${name} needs 0 or 1, got '${v}'`);
}

function showArgs() {
  const args = ['--assets', ASSET_DIR];
  // Native by default: the frame drawn at the page's own resolution.
  if (!params.has('native') || queryFlag('native')) args.push('--native');
  if (params.has('from')) args.push('--from', params.get('from'));
  if (params.has('seed')) args.push('--seed', params.get('seed'));
  if (queryFlag('stats')) args.push('--stats');
  return args.join('\n');
}

// A line of the show's about a file in its own file system, as the page names it.
function pageLine(line) { return line.replaceAll(`${ASSET_DIR}/`, ASSET_URL); }

function fail(line) {
  status.state = 'error';
  status.error = line;
  prompt.hidden = true;
  playButton.hidden = true;
  bar.hidden = true;
  errorLine.textContent = line;
  errorLine.hidden = false;
  notice.hidden = true;
  document.body.classList.remove('playing');
  console.error(line);
}

function setNotice(line) {
  status.notice = line;
  notice.textContent = line;
  notice.hidden = !line;
}

let audio = null;       // the AudioContext
let track = null;       // the decoded AudioBuffer
let wasmBinary = null;
let pictureBytes = {};  // name -> Uint8Array

// Bytes under way: per URL, what has arrived and what the response announced.
const arriving = new Map();
let askedWhileLoading = false;

function megabytes(n) { return (n / 1e6).toFixed(1); }

function showProgress() {
  let loaded = 0, total = 0;
  for (const f of arriving.values()) {
    loaded += f.loaded;
    total += Math.max(f.loaded, f.announced);
  }
  status.loaded = loaded;
  status.total = total;
  if (status.state !== 'loading') return;
  bar.max = Math.max(total, 1);
  bar.value = loaded;
  prompt.textContent = `${askedWhileLoading ? 'still loading' : 'loading…'} ${megabytes(loaded)} of ${megabytes(total)} MB`;
}

// Counts an asset's bytes from before it is asked for: at the size the build saw until
// the host says its own.
function expect(url, bytes) { arriving.set(url, {loaded: 0, announced: bytes || 0}); }

async function fetchAsset(url, signal) {
  let response;
  if (!arriving.has(url)) expect(url, 0);
  const entry = arriving.get(url);
  try {
    response = await fetch(url, {signal});
  } catch (e) {
    throw new Error(`cannot load ${url}: ${e.message}`);
  }
  if (!response.ok) throw new Error(`cannot load ${url}: HTTP ${response.status} ${response.statusText}`.trim());
  // A compressed response announces its compressed size; its bytes are counted as they come.
  const encoded = (response.headers.get('Content-Encoding') || 'identity') !== 'identity';
  const length = Number(response.headers.get('Content-Length'));
  if (!encoded && length > 0) entry.announced = length;
  showProgress();
  const chunks = [];
  try {
    const reader = response.body.getReader();
    for (;;) {
      const {done, value} = await reader.read();
      if (done) break;
      chunks.push(value);
      entry.loaded += value.length;
      showProgress();
    }
  } catch (e) {
    throw new Error(`cannot load ${url}: ${e.message}`);
  }
  const bytes = new Uint8Array(entry.loaded);
  let at = 0;
  for (const c of chunks) {
    bytes.set(c, at);
    at += c.length;
  }
  return bytes;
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
  trackEnded: false,
  pageSize: [1, 1],  // the stage's size in device pixels (measureStage)
  frameWaiter: null, // the animation frame the show waits for: {id, resolve}

  hideCursor() { document.body.classList.add('playing'); },
  // The frame's size: the stage's, capped.
  canvasSize() {
    let [w, h] = this.pageSize;
    if (w * h > MOST_FRAME_PIXELS) {
      const s = Math.sqrt(MOST_FRAME_PIXELS / (w * h));
      [w, h] = [Math.round(w * s), Math.round(h * s)];
    }
    return [w, h];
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
    if (!this.image || this.image.data.buffer !== heap.buffer || this.image.data.byteOffset !== pointer ||
        this.image.width !== width || this.image.height !== height)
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
  // The next animation frame's time. Which frame draws is the limiter's to judge
  // (clock.cpp): this only hands each one over, and counts those it let pass.
  nextFrame(passed) {
    if (passed) status.passedFrames += 1;
    this.inFrame = false;
    return new Promise(resolve => {
      const waiter = {resolve, id: 0};
      waiter.id = requestAnimationFrame(ts => {
        this.frameWaiter = null;
        this.frameTs = ts;
        this.inFrame = true;
        this.resumedAt = performance.now();
        resolve(ts);
      });
      this.frameWaiter = waiter;
    });
  },
  // The show waiting for a frame is let go of for good: it never resumes.
  dropShow() {
    if (this.frameWaiter) cancelAnimationFrame(this.frameWaiter.id);
    this.frameWaiter = null;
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
    this.trackEnded = false;
    this.source.start(this.startAt, fromMs / 1000);
  },
  // The position of what is being heard: the output's timestamp carried on to now, or
  // the context's time less the output's latency where there is no timestamp (in Firefox,
  // the context's time: see CONTEXT_TIME_ONLY). Until the sound reaches `from` it reads
  // `from`; once the track is over, -1.
  musicClockMs() {
    if (!this.source) return (status.musicMs = -1);
    let heard;
    const stamp = !CONTEXT_TIME_ONLY && audio.getOutputTimestamp ? audio.getOutputTimestamp() : null;
    if (CONTEXT_TIME_ONLY)
      heard = audio.currentTime;
    else if (stamp && stamp.contextTime > 0 && stamp.performanceTime > 0)
      heard = stamp.contextTime + Math.max(0, performance.now() - stamp.performanceTime) / 1000;
    else
      heard = audio.currentTime - (audio.outputLatency || audio.baseLatency || 0);
    const ms = Math.floor(this.fromMs + Math.max(0, heard - this.startAt) * 1000);
    if (ms >= track.duration * 1000) {
      this.trackEnded = true;
      return (status.musicMs = -1);
    }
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

// How many of 16 points spread over the middle of the frame's view (the design frame
// fitted in, aspect kept) are bright; 0 if all are black.
function sampleFrame(heap, pointer, width, height) {
  let bright = 0, black = 0;
  const s = Math.min(width / 1920, height / 1080);
  const x0 = (width - 1920 * s) / 2, y0 = (height - 1080 * s) / 2;
  for (let j = 0; j < 4; ++j)
    for (let i = 0; i < 4; ++i) {
      const x = Math.floor(x0 + 1920 * s * (0.2 + 0.2 * i)), y = Math.floor(y0 + 1080 * s * (0.2 + 0.2 * j));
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

// A module instance with the pictures in its file system (those that have arrived).
async function makeShow() {
  const module = await createZorvane({
    page: platform,
    wasmBinary,
    print: line => console.log(line),
    printErr: line => {
      if (line.startsWith('zorvane: stats: ')) {
        console.log(line);
        say(line);
        return;
      }
      console.error(line);
      if (line.startsWith('zorvane: ') && !line.startsWith('zorvane: warning')) status.lastError = line.slice(9);
    },
  });
  module.FS.mkdir(ASSET_DIR);
  putPictures(module);
  // The track itself stays with the page, decoded; an empty file stands for it.
  module.FS.writeFile(`${ASSET_DIR}/${MUSIC}`, new Uint8Array(0));
  return module;
}

function putPictures(module) {
  for (const name of PICTURES)
    if (pictureBytes[name]) module.FS.writeFile(`${ASSET_DIR}/${name}`, pictureBytes[name]);
}

let nextShow = null;  // the module instance for the next play
let trackNotice = '';  // what the start screen says of a track shorter than the show

// One check of the show's (page.cpp): throws its line, if it gives one.
function check(name) {
  const problem = nextShow.ccall(name, 'string', ['string'], [showArgs()]);
  // The options come from the address, not a command line.
  if (problem) throw new Error(pageLine(problem.replace(/^--/, 'in the address, ')));
}

async function load() {
  const abort = new AbortController();
  try {
    showArgs();  // the flags in the address, before anything is fetched
    audio = new AudioContext();
    // Everything is asked for at once; the checks take each piece as it arrives.
    for (const name of [...PICTURES, MUSIC]) expect(ASSET_URL + name, ASSET_BYTES[name]);
    showProgress();
    const wasm = fetchAsset('zorvane.wasm', abort.signal);
    const files = [...PICTURES, MUSIC].map(name => fetchAsset(ASSET_URL + name, abort.signal));
    // Read in a fixed order below, so the first problem named is always the same one.
    // The browser decodes the track on threads of its own, as soon as it has come, while
    // the module checks the options and the pictures on this one.
    const decoded = files[PICTURES.length].then(async bytes => {
      try {
        return await audio.decodeAudioData(bytes.buffer);
      } catch (e) {
        throw new Error(`cannot decode ${ASSET_URL}${MUSIC}: ${(e && e.message) || e}`);
      }
    });
    [wasm, ...files, decoded].forEach(p => p.catch(() => {}));
    wasmBinary = (await wasm).buffer;
    nextShow = await makeShow();
    check('zv_check_options');
    for (let i = 0; i < PICTURES.length; ++i) pictureBytes[PICTURES[i]] = await files[i];
    putPictures(nextShow);
    check('zv_check_pictures');
    track = await decoded;
    check('zv_check_track');
    trackNotice = pageLine(nextShow.ccall('zv_track_notice', 'string', [], []));
  } catch (e) {
    abort.abort();
    fail(e.message);
    return;
  }
  offerStart(false);
}

// The start screen, ready to play (again), with what the last play said or else what
// there is to know of the track.
function offerStart(again) {
  status.state = 'ready';
  if (!status.notice) setNotice(trackNotice);
  bar.hidden = true;
  playButton.hidden = false;
  playButton.textContent = again ? 'Play again' : 'Play';
  const how = calm.matches ? 'press Play' : touchFirst.matches ? 'tap' : 'click or press Enter';
  prompt.textContent = `${how} to ${again ? 'play again' : 'start'}`;
}

let play = null;  // the play under way: {ended, finished}
let wentFullscreen = false;

function withLimit(promise, ms) {
  return Promise.race([promise.then(() => true), new Promise(r => setTimeout(() => r(false), ms))]);
}

async function start() {
  if (status.state !== 'ready') return;
  const mine = play = {ended: false, finished: false};
  status.state = 'starting';
  report.hidden = true;
  status.report = [];
  setNotice('');
  const resumed = audio.resume();  // in the gesture, as browsers ask
  resumed.catch(() => {});
  document.body.classList.add('playing');
  wentFullscreen = false;
  // Full screen where the browser gives it; the page's viewport otherwise (a phone that
  // gives no element full screen), where the close control is the way out.
  if (stage.requestFullscreen) {
    try {
      await stage.requestFullscreen({navigationUI: 'hide'});
      wentFullscreen = true;
    } catch (e) { /* the page's size */ }
  }
  let sound = false, why = `no sound output answered within ${SOUND_START_LIMIT_MS / 1000} s`;
  try {
    sound = await withLimit(resumed, SOUND_START_LIMIT_MS);
  } catch (e) {
    why = (e && e.message) || String(e);
  }
  if (mine.ended) return;
  if (!sound || audio.state !== 'running') {
    mine.finished = true;
    leaveStage();
    setNotice(`the sound could not start: ${why}`);
    offerStart(status.plays > 0);
    return;
  }
  const show = nextShow || await makeShow();
  nextShow = null;
  platform.pageSize = measureStage();
  if (mine.ended) {
    nextShow = show;
    return;
  }
  status.plays += 1;
  status.state = 'running';
  status.presents = status.brightPresents = status.darkPresents = status.passedFrames = 0;
  status.musicMs = -1;
  status.frames = [];
  status.lastError = '';
  platform.input = 0;
  show.ccall('zv_run', 'number', ['string'], [showArgs()], {async: true})
    .then(code => finish(mine, code), e => {
      status.lastError = String(e);
      finish(mine, 1);
    });
}

// Whatever ends the show, the sound stops at once. The show itself ends after its frame
// in progress, at its next animation frame; one that will get none soon (a hidden page)
// or is deaf to input (the pre-roll) is let go of now, and so is one ended while shown
// that is hidden before that frame (a browser may leave full screen before it hides the
// page).
function endShow() {
  if (!play || play.finished) return;
  if (play.ended) {
    if (document.hidden) {
      platform.dropShow();
      finish(play, 0);
    }
    return;
  }
  play.ended = true;
  const prerolling = !platform.source;
  stopSound();
  if (status.state === 'starting') {
    leaveStage();
    offerStart(status.plays > 0);
    return;
  }
  platform.input |= QUIT;
  if (prerolling || document.hidden) {
    platform.dropShow();
    finish(play, 0);
  }
}

// The track stopped, and the context with it: no output stays open between plays.
function stopSound() {
  platform.stopMusic();
  if (audio && audio.state === 'running') audio.suspend().catch(() => {});
}

function leaveStage() {
  stopSound();
  wentFullscreen = false;
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  document.body.classList.remove('playing');
  closeControl.classList.remove('shown');
}

function finish(mine, code) {
  if (mine.finished) return;
  mine.finished = true;
  const trackEnded = platform.trackEnded;
  platform.inFrame = false;
  platform.image = null;  // lets the finished module's memory go
  leaveStage();
  // The start screen shows over a clean canvas.
  canvas.width = canvas.width;
  const line = pageLine(status.lastError || `the show stopped (${code})`);
  if (code !== 0 && !trackEnded) {
    fail(line);
    return;
  }
  // A track shorter than the show ends it: the page says where, and can play it again.
  if (code !== 0) setNotice(line);
  if (queryFlag('stats')) pageReport();
  offerStart(true);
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

// The B that flashes is the key that types b, whatever the layout; on a layout without
// Latin letters, the key where B is.
function isB(e) {
  if (/^[a-z]$/i.test(e.key)) return e.key.toLowerCase() === 'b';
  return e.code === 'KeyB';
}

window.addEventListener('keydown', e => {
  if (status.state === 'ready') {
    // Only Enter and Space start, and not under reduced motion; every other key keeps
    // its meaning to the browser. On the button they are the button's own.
    if (calm.matches || e.repeat || e.ctrlKey || e.altKey || e.metaKey || e.target === playButton) return;
    if (e.key !== 'Enter' && e.key !== ' ') return;
    e.preventDefault();
    start();
  } else if (status.state === 'running') {
    // Escape as a key is deaf in the pre-roll, as every key is there; leaving full
    // screen is not (below).
    if (e.key === 'Escape') {
      if (platform.source) endShow();
    } else if (isB(e) && !e.repeat) {
      platform.input |= RESTART;
    } else {
      return;
    }
    e.preventDefault();
  }
});

window.addEventListener('click', e => {
  if (status.state === 'loading') {
    askedWhileLoading = true;
    showProgress();
  } else if (status.state === 'ready' && (e.target === playButton || !calm.matches)) {
    start();
  }
});

// A touch during the show flashes, as B does, and brings up the close control.
let closeTimer = 0;
stage.addEventListener('pointerdown', e => {
  if (e.pointerType !== 'touch' || (status.state !== 'running' && status.state !== 'starting')) return;
  if (e.target !== closeControl) platform.input |= RESTART;
  closeControl.classList.add('shown');
  clearTimeout(closeTimer);
  closeTimer = setTimeout(() => closeControl.classList.remove('shown'), CLOSE_CONTROL_MS);
});
closeControl.addEventListener('click', e => {
  e.stopPropagation();
  endShow();
});
// No long-press menu over the show.
stage.addEventListener('contextmenu', e => {
  if (document.body.classList.contains('playing')) e.preventDefault();
});

document.addEventListener('fullscreenchange', () => {
  // The browser keeps Escape for itself in full screen and leaves it, and leaves it for
  // a hidden tab: either ends the show, in the pre-roll too.
  if (wentFullscreen && !document.fullscreenElement) endShow();
});
document.addEventListener('visibilitychange', () => {
  // Hidden in full screen: the show ends, whether the browser has said it left full
  // screen or not (Chromium drops it with no event). A page that is not full screen
  // goes on, its frames slowed, its music not.
  if (document.hidden && wentFullscreen) endShow();
});

// The stage's size in device pixels: its size in CSS pixels at the device pixel ratio, as
// emulated devices report it too. Taken at each start, and again once a change of it has
// settled.
function measureStage() {
  const box = stage.getBoundingClientRect();
  const ratio = window.devicePixelRatio || 1;
  return [Math.round(box.width * ratio), Math.round(box.height * ratio)];
}

let settleTimer = 0;
const resized = new ResizeObserver(() => {
  clearTimeout(settleTimer);
  settleTimer = setTimeout(() => { platform.pageSize = measureStage(); }, RESIZE_SETTLE_MS);
});
try {
  resized.observe(stage, {box: 'device-pixel-content-box'});
} catch (e) {
  resized.observe(stage);  // a browser that does not measure in device pixels
}

for (const query of [calm, touchFirst])
  query.addEventListener('change', () => {
    document.body.classList.toggle('calm', calm.matches);
    if (status.state === 'ready') offerStart(status.plays > 0);
  });
document.body.classList.toggle('calm', calm.matches);

load();
