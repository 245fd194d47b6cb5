// What the browser tests share: a small static server for the built page on a port the
// system picks, and a headless browser in a profile of its own: Debian's Chromium, or
// its firefox-esr (over WebDriver BiDi) with a PulseAudio of its own to play into.
import http from 'node:http';
import fs from 'node:fs/promises';
import fsSync from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {spawn, execFile} from 'node:child_process';
import puppeteer from 'puppeteer-core';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.png': 'image/png', '.mp3': 'audio/mpeg',
};

// Serves `root` at `base` (a path ending in "/"; the path without its "/" serves the page
// too, as a host may). `replace` maps a URL path (below base) to a status number (served
// as that error) or to bytes served instead of the file; it is read at each request, so a
// test may change it. `rate`, if given, sends the bodies at that many bytes a second in
// all, shared between the files under way as one slow line shares them.
export async function serve(root, replace = {}, {base = '/', rate = 0} = {}) {
  let lineFreeAt = 0;  // when the line has sent every chunk handed to it
  const server = http.createServer(async (req, res) => {
    let url = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    if (url === base.slice(0, -1)) url = base;
    const inside = url.startsWith(base);
    url = '/' + url.slice(base.length);
    const file = path.join(root, url === '/' ? 'index.html' : url);
    const swap = replace[url];
    try {
      if (typeof swap === 'number') {
        res.writeHead(swap, {'Content-Type': 'text/plain'});
        res.end(http.STATUS_CODES[swap]);
        return;
      }
      if (!inside || !file.startsWith(root)) throw new Error('outside');
      const body = swap ?? await fs.readFile(file);
      // Never from the browser's cache: a test may serve other bytes at the same path.
      res.writeHead(200, {'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
                          'Content-Length': body.length, 'Cache-Control': 'no-store'});
      // The headers at once, as a host sends them before the first bytes of the body.
      res.flushHeaders();
      if (!rate) {
        res.end(body);
        return;
      }
      const chunk = Math.max(1024, Math.floor(rate / 50));
      for (let at = 0; at < body.length && !res.destroyed; at += chunk) {
        const now = performance.now();
        const sendAt = Math.max(now, lineFreeAt);
        lineFreeAt = sendAt + 1000 * Math.min(chunk, body.length - at) / rate;
        await new Promise(r => setTimeout(r, sendAt - now));
        res.write(body.subarray(at, at + chunk));
      }
      res.end();
    } catch {
      if (res.headersSent) {
        res.destroy();
        return;
      }
      res.writeHead(404, {'Content-Type': 'text/plain'});
      res.end('Not Found');
    }
  });
  await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
  // Lingering keep-alive connections must not hold a closing server open.
  const close = () => new Promise(r => { server.close(r); server.closeAllConnections(); });
  return {url: `http://127.0.0.1:${server.address().port}${base}`, close};
}

// The engine the tests drive: ZORVANE_BROWSER=chromium (the default) or firefox.
export const ENGINE = process.env.ZORVANE_BROWSER || 'chromium';
export const CHROMIUM = process.env.ZORVANE_CHROMIUM || '/usr/bin/chromium';
export const FIREFOX = process.env.ZORVANE_FIREFOX || '/usr/bin/firefox-esr';

// A PulseAudio server of its own with one null sink, in a fresh directory that holds its
// socket, runtime, state and log: nothing of the user's set-up is read or written. Gives
// the environment a client needs to reach it, and stop().
export async function startPulse() {
  const dir = await fs.mkdtemp(path.join(os.tmpdir(), 'zorvane-pulse-'));
  await fs.mkdir(path.join(dir, 'runtime'));
  await fs.mkdir(path.join(dir, 'state'));
  await fs.writeFile(path.join(dir, 'server.pa'),
                     'load-module module-null-sink sink_name=zv rate=44100 channels=2 format=s16le\n' +
                     'set-default-sink zv\n' +
                     `load-module module-native-protocol-unix auth-anonymous=1 socket=${dir}/native\n`);
  await fs.writeFile(path.join(dir, 'client.conf'), 'autospawn = no\n');
  const env = {PULSE_SERVER: `unix:${dir}/native`, PULSE_RUNTIME_PATH: `${dir}/runtime`,
               PULSE_STATE_PATH: `${dir}/state`, PULSE_COOKIE: `${dir}/cookie`,
               PULSE_CLIENTCONFIG: `${dir}/client.conf`};
  const log = fsSync.openSync(path.join(dir, 'pulse.log'), 'w');
  const server = spawn('pulseaudio', ['-n', '-F', `${dir}/server.pa`, '--daemonize=no', '--exit-idle-time=-1',
                                      '--use-pid-file=no', '--disable-shm=yes', '--log-target=stderr'],
                       {env: {...process.env, ...env, HOME: dir, XDG_RUNTIME_DIR: `${dir}/runtime`, XDG_CONFIG_HOME: dir},
                        stdio: ['ignore', 'ignore', log]});
  fsSync.closeSync(log);
  const ended = new Promise(resolve => server.on('exit', resolve));
  let gone = false;
  ended.then(() => { gone = true; });
  const answers = () => new Promise(resolve =>
    execFile('pactl', ['info'], {env: {...process.env, ...env}}, e => resolve(!e)));
  const stop = async () => {
    if (!gone) server.kill();
    await ended;
    await fs.rm(dir, {recursive: true, force: true});
  };
  const until = Date.now() + 30000;
  while (!(await answers())) {
    if (gone || Date.now() > until) {
      const tail = await fs.readFile(path.join(dir, 'pulse.log'), 'utf8').catch(() => '');
      await stop();
      throw new Error(`PulseAudio did not answer: ${tail.slice(-400)}`);
    }
    await new Promise(r => setTimeout(r, 50));
  }
  return {env, stop};
}

// A headless browser of `engine` in a profile of its own. Firefox plays into a
// PulseAudio of its own, or, with `sound` false, finds no sound server at all.
export async function launch({width = 1920, height = 1080, engine = ENGINE, sound = true} = {}) {
  const profile = await fs.mkdtemp(path.join(os.tmpdir(), `zorvane-${engine}-`));
  let pulse = null, browser;
  try {
    if (engine === 'firefox') {
      pulse = sound ? await startPulse() : null;
      const noServer = {PULSE_SERVER: `unix:${profile}/no-sound-server`};
      browser = await puppeteer.launch({
        browser: 'firefox',
        executablePath: FIREFOX,
        headless: true,
        userDataDir: profile,
        // The headless screen, which full screen fills, is the window's size.
        env: {...process.env, ...(pulse ? pulse.env : noServer),
              MOZ_HEADLESS_WIDTH: String(width), MOZ_HEADLESS_HEIGHT: String(height)},
        args: [`--window-size=${width},${height}`],
        extraPrefsFirefox: {
          'media.autoplay.default': 0,
          'full-screen-api.transition-duration.enter': '0 0',
          'full-screen-api.transition-duration.leave': '0 0',
          'full-screen-api.warning.timeout': 0,
        },
        defaultViewport: {width, height, deviceScaleFactor: 1},
        protocolTimeout: 600000,
      });
    } else {
      browser = await puppeteer.launch({
        executablePath: CHROMIUM,
        headless: true,
        args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
               '--disable-background-networking', '--disable-component-update', '--disable-sync',
               '--autoplay-policy=no-user-gesture-required', `--user-data-dir=${profile}`,
               `--window-size=${width},${height}`],
        defaultViewport: {width, height, deviceScaleFactor: 1},
        protocolTimeout: 600000,
      });
    }
  } catch (e) {
    if (pulse) await pulse.stop();
    await fs.rm(profile, {recursive: true, force: true});
    throw e;
  }
  const close = async () => {
    await browser.close();
    if (pulse) await pulse.stop();
    await fs.rm(profile, {recursive: true, force: true});
  };
  return {browser, close, engine};
}

export const WEB_DIR = path.resolve(process.env.ZORVANE_WEB_DIR ||
                                    path.join(path.dirname(new URL(import.meta.url).pathname), '../../build/web'));

// The track's first quarter (56 s), or another part of it, for the tests that need the
// music only as a clock within its first minute: the page decodes only that part. A cut MP3 ends at its last
// whole frame, as the bad-asset test's truncated track shows.
export function shortTrack(part = 4) {
  const mp3 = fsSync.readFileSync(path.join(WEB_DIR, 'assets/kwetlo_zorvane.mp3'));
  return {'/assets/kwetlo_zorvane.mp3': mp3.subarray(0, Math.floor(mp3.length / part))};
}

// A silent track as long as the whole one, for the tests that need only its length: 8-bit
// mono PCM at 8 kHz in a WAV file, which the browser decodes in a fraction of the time
// the MP3 takes. Served under the MP3's name; the page takes whatever the browser decodes.
export function silentTrack(seconds = 223) {
  const rate = 8000, n = rate * seconds;
  const wav = Buffer.alloc(44 + n, 128);
  wav.write('RIFF', 0);
  wav.writeUInt32LE(36 + n, 4);
  wav.write('WAVEfmt ', 8);
  wav.writeUInt32LE(16, 16);     // the format chunk's size
  wav.writeUInt16LE(1, 20);      // PCM
  wav.writeUInt16LE(1, 22);      // one channel
  wav.writeUInt32LE(rate, 24);
  wav.writeUInt32LE(rate, 28);   // bytes a second
  wav.writeUInt16LE(1, 32);      // bytes a frame
  wav.writeUInt16LE(8, 34);      // bits a sample
  wav.write('data', 36);
  wav.writeUInt32LE(n, 40);
  return {'/assets/kwetlo_zorvane.mp3': wav};
}

// Generous: the page decodes thirteen assets and the machine may be busy with other tests.
export const WAIT_MS = Number(process.env.ZORVANE_WAIT_MS) || 240000;

// How finely each engine stamps its animation frames: Chromium to 0.1 ms, Firefox (as
// it reduces its timers' precision) to 1 ms.
export const FRAME_TIME_STEP_MS = {chromium: 0.1, firefox: 1};

// The page at `query` in a new tab of `browser`, or of a fresh browser, with what the
// test needs to drive it. `hz` stands in a display of that rate for the browser's own
// animation frames, stamped as the engine stamps them; setHz() changes the rate of the
// page as it stands, and 0 gives the browser's frames back. `serveAs` goes to serve().
export async function openShow(query = '', {width = 1920, height = 1080, scale = 1, replace = {}, hz = 0,
                                            browser = null, engine = ENGINE, serveAs = {}} = {}) {
  const server = await serve(WEB_DIR, replace, serveAs);
  const own = browser ? null : await launch({width, height, engine});
  const page = await (browser || own.browser).newPage();
  await page.setViewport({width, height, deviceScaleFactor: scale});
  const errors = [];
  page.on('pageerror', e => errors.push(e.message));
  // Frames on a grid of 1/hz s, each stamped with its grid time rounded down as the
  // engine rounds it, as a display gives them.
  await page.evaluateOnNewDocument((period, step) => {
    window.displayPeriod = period;
    const own = window.requestAnimationFrame.bind(window);
    const cancel = window.cancelAnimationFrame.bind(window);
    const mine = new Set();
    window.requestAnimationFrame = callback => {
      if (!window.displayPeriod) return own(callback);
      const now = performance.now();
      const due = (Math.floor(now / window.displayPeriod) + 1) * window.displayPeriod;
      const id = setTimeout(() => { mine.delete(id); callback(Math.floor(due / step) * step); }, due - now);
      mine.add(id);
      return id;
    };
    window.cancelAnimationFrame = id => (mine.delete(id) ? clearTimeout(id) : cancel(id));
  }, hz ? 1000 / hz : 0, FRAME_TIME_STEP_MS[engine]);
  await page.goto(server.url + query, {timeout: WAIT_MS});
  // A wait that fails says where the page stood, or that the page no longer answers (a
  // hung page would otherwise hold the test for the whole protocol timeout).
  const until = (fn, ...args) => page.waitForFunction(fn, {timeout: WAIT_MS, polling: 'raf'}, ...args).catch(async e => {
    const where = await Promise.race([
      page.evaluate(() => JSON.stringify({...window.zorvane, frames: window.zorvane.frames.length})),
      new Promise((_, reject) => setTimeout(() => reject(new Error('no answer within 20 s')), 20000).unref())])
      .catch(x => `unknown (${x.message})`);
    throw new Error(`${e.message}; the page: ${where}`);
  });
  const status = () => page.evaluate(() => ({...window.zorvane, frames: window.zorvane.frames.length}));
  const setHz = rate => page.evaluate(period => { window.displayPeriod = period; }, rate ? 1000 / rate : 0);
  const shutdown = async () => {
    if (own) await own.close();
    else await page.close();
    await server.close();
  };
  return {page, server, until, status, setHz, errors, shutdown};
}

// The canvas as drawn: its size and how many of its pixels are not black.
export function canvasLit(page) {
  return page.evaluate(() => {
    const c = document.getElementById('show');
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let lit = 0;
    for (let i = 0; i < data.length; i += 4) if (data[i] | data[i + 1] | data[i + 2]) lit += 1;
    return {width: c.width, height: c.height, lit};
  });
}
