// What the browser tests share: a small static server for the built page on a port the
// system picks, and Debian's Chromium, headless, in a profile of its own.
import http from 'node:http';
import fs from 'node:fs/promises';
import fsSync from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.png': 'image/png', '.mp3': 'audio/mpeg',
};

// Serves `root`. `replace` maps a URL path to a status number (served as that error) or
// to bytes served instead of the file; it is read at each request, so a test may change it.
export async function serve(root, replace = {}) {
  const server = http.createServer(async (req, res) => {
    const url = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(root, url === '/' ? 'index.html' : url);
    const swap = replace[url];
    try {
      if (typeof swap === 'number') {
        res.writeHead(swap, {'Content-Type': 'text/plain'});
        res.end(http.STATUS_CODES[swap]);
        return;
      }
      if (!file.startsWith(root)) throw new Error('outside');
      const body = swap ?? await fs.readFile(file);
      // Never from the browser's cache: a test may serve other bytes at the same path.
      res.writeHead(200, {'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
                          'Cache-Control': 'no-store'});
      res.end(body);
    } catch {
      res.writeHead(404, {'Content-Type': 'text/plain'});
      res.end('Not Found');
    }
  });
  await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
  return {url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise(r => server.close(r))};
}

export const CHROMIUM = process.env.ZORVANE_CHROMIUM || '/usr/bin/chromium';

export async function launch({width = 1920, height = 1080} = {}) {
  const profile = await fs.mkdtemp(path.join(os.tmpdir(), 'zorvane-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--autoplay-policy=no-user-gesture-required', `--user-data-dir=${profile}`,
           `--window-size=${width},${height}`],
    defaultViewport: {width, height, deviceScaleFactor: 1},
    protocolTimeout: 600000,
  });
  const close = async () => {
    await browser.close();
    await fs.rm(profile, {recursive: true, force: true});
  };
  return {browser, close};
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

// The page at `query` in a new tab of `browser`, or of a fresh browser, with what the
// test needs to drive it. `hz` stands in a display of that rate for the browser's own
// animation frames; setHz() changes the rate of the page as it stands, and 0 gives the
// browser's frames back.
export async function openShow(query = '', {width = 1920, height = 1080, scale = 1, replace = {}, hz = 0,
                                            browser = null} = {}) {
  const server = await serve(WEB_DIR, replace);
  const own = browser ? null : await launch({width, height});
  const page = await (browser || own.browser).newPage();
  await page.setViewport({width, height, deviceScaleFactor: scale});
  const errors = [];
  page.on('pageerror', e => errors.push(e.message));
  // Frames on a grid of 1/hz s, each stamped with its grid time, as a display gives them.
  await page.evaluateOnNewDocument(period => {
    window.displayPeriod = period;
    const own = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = callback => {
      if (!window.displayPeriod) return own(callback);
      const now = performance.now();
      const due = (Math.floor(now / window.displayPeriod) + 1) * window.displayPeriod;
      return setTimeout(() => callback(due), due - now);
    };
  }, hz ? 1000 / hz : 0);
  await page.goto(server.url + query);
  const until = (fn, ...args) => page.waitForFunction(fn, {timeout: WAIT_MS, polling: 'raf'}, ...args);
  const status = () => page.evaluate(() => ({...window.zorvane, frames: window.zorvane.frames.length}));
  const setHz = rate => page.evaluate(period => { window.displayPeriod = period; }, rate ? 1000 / rate : 0);
  const shutdown = async () => {
    if (own) await own.close();
    else await page.close();
    await server.close();
  };
  return {page, until, status, setHz, errors, shutdown};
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
