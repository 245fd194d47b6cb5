// The page in one browser engine (ZORVANE_BROWSER: chromium or firefox), as its viewers
// meet it. One page played several times: the start screen and the acts that start the
// show (and the keys that keep their meaning to the browser), the black pre-roll deaf to
// keys, the show on the music clock, B by its letter, Escape stopping the sound at once,
// the frame pacing at 60 Hz and on fast displays, the end of the show, a track shorter
// than the show, and a resize. Each part goes on from where the one before left the
// page, so a part after a failed one is skipped. Then a hidden tab, a phone, a slow
// line, reduced motion, Firefox with no sound server, and assets or addresses that stop
// the page before anything plays.
import {test, after} from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {execFileSync} from 'node:child_process';
import {launch, openShow, canvasLit, shortTrack, silentTrack, serve, WEB_DIR, WAIT_MS, ENGINE} from './harness.mjs';

const {browser, close} = await launch();
after(close);
const chromium = ENGINE === 'chromium';
// The desktop capture, for the frame a resized page must draw.
const CAPTURE = process.env.ZORVANE_CAPTURE;
const ASSETS = process.env.ZORVANE_ASSETS || path.join(WEB_DIR, 'assets');

// A keydown as the page sees it, with what the browser keeps for itself left out: for
// the keys whose meaning is the page's own (B on another layout, Escape in the pre-roll).
const keydown = (page, init) => page.evaluate(i => window.dispatchEvent(new KeyboardEvent('keydown', i)), init);

// The canvas's pixels against the capture's frame at the same size, in the face segment
// (its picture covers the whole view, so the frame does not hang on how many frames came
// before): how many pixels differ.
async function differsFromCapture(page, width, height) {
  const raw = execFileSync(CAPTURE, ['--seed', '7', '--from', '74000', '--to', '74001', '--size', `${width}x${height}`,
                                     '--assets', ASSETS, '--raw'], {maxBuffer: width * height * 8});
  const mine = Buffer.from(await page.evaluate(() => {
    const c = document.getElementById('show');
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < data.length; i += 0x8000) s += String.fromCharCode(...data.subarray(i, i + 0x8000));
    return btoa(s);
  }), 'base64');
  assert.equal(raw.length, width * height * 4, 'one capture frame');
  assert.equal(mine.length, raw.length, 'the canvas at the capture\'s size');
  let differ = 0;
  for (let i = 0; i < raw.length; i += 4)  // the capture's bytes are B, G, R, A; the canvas's R, G, B, A
    if (raw[i] !== mine[i + 2] || raw[i + 1] !== mine[i + 1] || raw[i + 2] !== mine[i]) differ += 1;
  return differ;
}

test('one page, played several times', async t => {
  const show = await openShow('?from=3000&seed=7', {replace: shortTrack(16), browser, width: 1280, height: 720});
  const {page, until, status, setHz} = show;
  let broken = false;
  const part = (name, fn, skip = false) => t.test(name, {skip: (broken && 'an earlier part failed') || skip}, async () => {
    try {
      await fn();
    } catch (e) {
      broken = true;
      throw e;
    }
  });
  const later = async frames => {
    const n = (await status()).presents + frames;
    await until(m => window.zorvane.presents >= m, n);
  };
  const state = () => page.evaluate(() => window.zorvane.state);
  const text = id => page.$eval(id, e => (e.hidden ? '' : e.innerText));
  // The sound has stopped: nothing plays, and the context's time stands still.
  const soundStopped = async () => {
    assert.equal(await page.evaluate(() => window.zorvane.playing()), false, 'a track still plays');
    const t0 = await page.evaluate(() => window.zorvane.soundTime());
    await new Promise(r => setTimeout(r, 300));
    assert.equal(await page.evaluate(() => window.zorvane.soundTime()), t0, 'the sound goes on');
  };
  try {
    await part('the start screen; Escape, Tab and F5 keep their meaning; Enter, Space, a click and the button start', async () => {
      await until(() => window.zorvane.state !== 'loading');
      assert.equal(await state(), 'ready', (await status()).error);
      assert.equal(await page.title(), 'kwETLO - Zorvane is the key to happiness.');
      const screen = await page.$eval('#screen', e => e.innerText);
      assert.match(screen, /kwETLO - Zorvane is the key to happiness\./);
      assert.match(screen, /bright full-screen flashes/);
      assert.equal(await text('#prompt'), 'click or press Enter to start');
      assert.deepEqual(await page.$eval('#play', b => [b.tagName, b.innerText, b.disabled, b.tabIndex]), ['BUTTON', 'Play', false, 0]);
      assert.equal((await canvasLit(page)).lit, 0, 'nothing drawn under the start screen');

      // What the page did with each key, seen after its own handler.
      await page.evaluate(() => window.addEventListener('keydown', e => { window.lastKey = [e.key, e.defaultPrevented]; }));
      for (const key of ['Escape', 'Tab', 'F5']) {
        await page.keyboard.press(key);
        assert.deepEqual(await page.evaluate(() => window.lastKey), [key, false], `${key} keeps its default`);
        assert.equal(await state(), 'ready', `${key} started the show`);
      }
      assert.equal(await page.evaluate(() => document.activeElement.id), 'play', 'Tab reaches the Play button');
      await page.evaluate(() => document.activeElement.blur());

      const starts = [
        ['Enter', () => page.keyboard.press('Enter')],
        ['Space', () => page.keyboard.press(' ')],
        ['a click on the page', () => page.mouse.click(20, 20)],
        ['the Play button from the keyboard', async () => {
          await page.focus('#play');
          await page.keyboard.press('Enter');
        }],
      ];
      for (const [name, act] of starts) {
        const plays = (await status()).plays;
        await act();
        await until(n => window.zorvane.plays > n && document.fullscreenElement, plays);
        // Leaving full screen in the pre-roll ends the show there and then.
        await page.evaluate(() => document.exitFullscreen());
        await until(() => window.zorvane.state === 'ready');
        const s = await status();
        assert.equal(s.frames, 0, `${name}: frames drawn after the pre-roll`);
        assert.equal(s.plays, plays + 1, name);
      }
      await soundStopped();
      assert.equal(await text('#prompt'), 'click or press Enter to play again');
    });

    // On a 60 Hz display, its frame times rounded as the engine rounds them.
    let passedAtMusic = 0;
    await part('a black pre-roll deaf to keys, then the show on the music clock', async () => {
      await setHz(60);
      // How often the page asks the context for its output's timing, which in Firefox can
      // hang the page for good.
      await page.evaluate(() => {
        window.timingAsks = 0;
        const p = AudioContext.prototype;
        const stamp = p.getOutputTimestamp;
        p.getOutputTimestamp = function () { window.timingAsks += 1; return stamp.call(this); };
        const latency = Object.getOwnPropertyDescriptor(p, 'outputLatency');
        Object.defineProperty(p, 'outputLatency', {...latency, get() { window.timingAsks += 1; return latency.get.call(this); }});
      });
      await page.mouse.click(10, 10);
      await until(() => window.zorvane.state === 'running' && window.zorvane.presents >= 1);
      // Escape and B in the pre-roll are dropped: the show still starts.
      await keydown(page, {key: 'Escape', code: 'Escape'});
      await keydown(page, {key: 'b', code: 'KeyB'});
      assert.equal(await page.$eval('#screen', e => getComputedStyle(e).display), 'none');
      assert.equal(await page.$eval('body', e => getComputedStyle(e).cursor), 'none');
      assert.equal((await canvasLit(page)).lit, 0, 'the pre-roll is black');

      await until(() => window.zorvane.musicMs >= 0);
      let s = await status();
      passedAtMusic = s.passedFrames;
      assert.equal(s.state, 'running');
      assert.equal(s.darkPresents, s.presents, 'every frame before the music is black');
      const first = s.musicMs;
      // Segment 1 opens at 3429 ms with the flash and the stars.
      await until(() => window.zorvane.musicMs >= 3600);
      s = await status();
      assert.ok(s.musicMs > first);
      assert.ok(s.presents > 5);
      const c = await canvasLit(page);
      assert.ok(c.lit > 1000, `the canvas shows the show (${c.lit} lit pixels)`);
      assert.deepEqual([c.width, c.height], await page.evaluate(() => [innerWidth, innerHeight]));
      // Chromium's clock is its output's timestamp; Firefox's, the context's time alone.
      const asks = await page.evaluate(() => window.timingAsks);
      if (chromium) assert.ok(asks > 0, 'Chromium\'s clock without its output\'s timestamp');
      else assert.equal(asks, 0, 'Firefox asked for its output\'s timing');
    });

    await part('B by its letter gives seven bright frames, a held B no more; no frame let pass at 60 Hz; Escape stops the sound at once', async () => {
      await until(() => window.zorvane.musicMs >= 3800);  // segment 1's own flash long over
      const flashes = async (init, wanted) => {
        const before = (await status()).brightPresents;
        await keydown(page, init);
        await later(12);
        assert.equal((await status()).brightPresents, before + wanted, JSON.stringify(init));
      };
      // The key that types b flashes wherever it sits; the key where B sits on a US
      // keyboard flashes only on a layout without Latin letters.
      await flashes({key: 'b', code: 'KeyN'}, 7);
      await flashes({key: 'x', code: 'KeyB'}, 0);
      await flashes({key: 'и', code: 'KeyB'}, 7);
      await flashes({key: 'B', code: 'KeyB', shiftKey: true}, 7);
      // B held down repeats; a repeat is no new press.
      const before = (await status()).brightPresents;
      await page.keyboard.down('KeyB');
      await until(n => window.zorvane.brightPresents > n, before);
      await page.keyboard.down('KeyB');
      await later(12);
      await page.keyboard.up('KeyB');
      assert.equal((await status()).brightPresents, before + 7);

      // A frame the limiter let pass at 60 Hz is one held twice on the screen.
      const passed = (await status()).passedFrames - passedAtMusic;
      assert.equal(passed, 0, `${passed} frames let pass at 60 Hz`);

      await page.keyboard.press('Escape');
      await soundStopped();
      await until(() => window.zorvane.state !== 'running');
      assert.equal(await state(), 'ready');
      assert.equal(await text('#prompt'), 'click or press Enter to play again');
      assert.notEqual(await page.$eval('#screen', e => getComputedStyle(e).display), 'none');
      assert.equal(await page.evaluate(() => document.fullscreenElement), null);
      assert.equal((await canvasLit(page)).lit, 0, 'the start screen shows over a clean canvas');
    });

    // Two fast displays in one play, two seconds of music each; leaving full screen ends it.
    await part('on 144 and 120 Hz displays at most 60 frames in any second', async () => {
      await setHz(144);
      await page.mouse.click(5, 5);
      await until(() => window.zorvane.state === 'running' && window.zorvane.musicMs >= 3000);
      const to144 = await page.evaluate(() => performance.now());
      await until(() => window.zorvane.musicMs >= 5000);
      const to120 = await page.evaluate(() => { window.displayPeriod = 1000 / 120; return performance.now(); });
      await until(() => window.zorvane.musicMs >= 7000);
      await page.evaluate(() => document.exitFullscreen());
      await until(() => window.zorvane.state !== 'running');
      assert.equal(await state(), 'ready');
      await setHz(0);

      // Animation frame times of the frames drawn once the music played.
      const times = (await page.evaluate(() => window.zorvane.frames)).filter(f => f[0] >= 0).map(f => f[3]);
      // Frames stamped up to 2 ms early may close a second of 60 by that much.
      let most = 0;
      for (let i = 0, j = 0; i < times.length; ++i) {
        while (times[i] - times[j] >= 1000 - 2) ++j;
        most = Math.max(most, i - j + 1);
      }
      assert.ok(most <= 60, `${most} frames within one second`);
      // The frame due at a change may still come on the old grid.
      for (const [hz, some] of [[144, times.filter(t => t > to144 && t < to120)],
                                [120, times.filter(t => t > to120 + 1000 / 60)]]) {
        assert.ok(some.length > 30, `${some.length} frames at ${hz} Hz`);
        const spans = some.slice(1).map((t, i) => t - some[i]);
        assert.ok(Math.min(...spans) >= 1000 / hz - 1, `one frame per animation frame at most at ${hz} Hz`);
      }
    });

    // The page again, 0.4 s before the end, on a high-density screen.
    await part('ends by itself and offers to play again; canvas at page size x device pixel ratio, capped', async () => {
      const server = await serve(WEB_DIR, silentTrack());
      try {
        await page.setViewport({width: 800, height: 450, deviceScaleFactor: 2});
        await page.goto(server.url + '?from=221800');
        await until(() => window.zorvane.state === 'ready');
        await page.mouse.click(5, 5);
        await until(() => window.zorvane.state === 'running');
        // Full screen is the viewport in Chromium; in Firefox, the headless screen (1920x1080),
        // whose 3840x2160 device pixels are more than a frame is drawn with.
        assert.deepEqual(await page.$eval('#show', c => [c.width, c.height]), chromium ? [1600, 900] : [2560, 1440]);
        await until(() => window.zorvane.state !== 'running');
        const s = await status();
        assert.equal(s.state, 'ready', s.error);
        assert.ok(s.musicMs >= 222200, `ended at ${s.musicMs} ms`);
        assert.equal(s.notice, '');
        assert.match(await text('#prompt'), /play again/);
      } finally {
        await server.close();
      }
    });

    await part('a track shorter than the show: said before the start, and the show ends with it', async () => {
      const server = await serve(WEB_DIR, silentTrack(3.5));
      try {
        await page.goto(server.url + '?from=3000');
        await until(() => window.zorvane.state === 'ready');
        assert.equal(await text('#notice'), 'assets/kwetlo_zorvane.mp3 ends at 3500 ms, before the show\'s end at 222200 ms');
        await page.mouse.click(5, 5);
        await until(() => window.zorvane.state === 'running');
        await until(() => window.zorvane.state !== 'running');
        const s = await status();
        assert.equal(s.state, 'ready', s.error);
        const line = await text('#notice');
        const m = /^assets\/kwetlo_zorvane\.mp3 ended at (\d+) ms, before the show's end at 222200 ms$/.exec(line);
        assert.ok(m, line);
        const last = (await page.evaluate(() => window.zorvane.frames)).filter(f => f[0] >= 0).at(-1)[0];
        assert.equal(Number(m[1]), last, 'where it ended is the last clock a frame read');
        assert.ok(last >= 3000 && last < 3500);
        await soundStopped();
      } finally {
        await server.close();
      }
    });
    // The face, which covers the whole view, over a silent track as long as the show; the
    // page not full screen, where the viewport's size is the test's to change (Firefox
    // keeps its full screen the size of its screen), as on a page that is given none.
    await part('a resize during the show re-plans the frame: the capture\'s frame at the new size', async () => {
      const server = await serve(WEB_DIR, silentTrack());
      try {
        await page.evaluateOnNewDocument(() => { delete Element.prototype.requestFullscreen; });
        await page.setViewport({width: 1280, height: 720, deviceScaleFactor: 1});
        await page.goto(server.url + '?from=73000&seed=7');
        await until(() => window.zorvane.state === 'ready');
        await page.mouse.click(5, 5);
        await until(() => window.zorvane.musicMs >= 73000);
        assert.deepEqual(await page.$eval('#show', c => [c.width, c.height]), [1280, 720]);
        // Narrower than the frame's shape: bars above and below. Two frames drawn since the
        // canvas last had another size, counted from before the resize, as a busy page may
        // have re-planned its frame before the wait first looks.
        await page.evaluate(() => { window.resizedAt = window.zorvane.presents; });
        await page.setViewport({width: 960, height: 600, deviceScaleFactor: 1});
        await until(() => {
          const c = document.getElementById('show');
          if (c.width !== 960 || c.height !== 600) window.resizedAt = window.zorvane.presents;
          return c.width === 960 && c.height === 600 && window.zorvane.presents > window.resizedAt + 1;
        });
        assert.ok((await status()).musicMs < 78857, 'still the face');
        assert.equal(await differsFromCapture(page, 960, 600), 0, 'pixels unlike the capture\'s');
        await page.keyboard.press('Escape');
        await until(() => window.zorvane.state !== 'running');
      } finally {
        await server.close();
      }
    }, !CAPTURE && 'no capture to compare with (ZORVANE_CAPTURE)');

    assert.deepEqual(show.errors, []);
  } finally {
    await show.shutdown();
  }
});

// A tab of its own, as nothing is done with a page after it has been hidden: the one
// engine is slow to show it again, and changes no viewport of a hidden one.
test('a hidden tab in full screen ends the show and its sound', async () => {
  const show = await openShow('?from=3000', {replace: silentTrack(), browser, width: 1280, height: 720});
  const {page, until} = show;
  let other = null;
  try {
    await until(() => window.zorvane.state === 'ready');
    await page.mouse.click(5, 5);
    await until(() => window.zorvane.musicMs >= 3100 && document.fullscreenElement);
    // Another tab in front hides this one.
    other = await browser.newPage();
    await other.bringToFront();
    // The hidden tab gets no animation frames: polled by time.
    await page.waitForFunction(() => window.zorvane.state !== 'running', {timeout: WAIT_MS, polling: 100});
    const s = await page.evaluate(() => ({state: window.zorvane.state, playing: window.zorvane.playing(),
                                          t0: window.zorvane.soundTime()}));
    assert.deepEqual([s.state, s.playing], ['ready', false]);
    await new Promise(r => setTimeout(r, 300));
    assert.equal(await page.evaluate(() => window.zorvane.soundTime()), s.t0, 'the sound goes on');
  } finally {
    if (other) await other.close();
    await show.shutdown();
  }
});

// Full screen left while shown, and the tab hidden before the show's next frame, which a
// hidden tab does not get: the show ends all the same.
test('full screen left, then the tab hidden before the next frame: the show ends and its sound', async () => {
  const show = await openShow('?from=3000', {replace: silentTrack(), browser, width: 1280, height: 720, hz: 60});
  const {page, until, setHz} = show;
  const byTime = (fn, ...args) => page.waitForFunction(fn, {timeout: WAIT_MS, polling: 100}, ...args);
  let other = null;
  try {
    await until(() => window.zorvane.state === 'ready');
    await page.mouse.click(5, 5);
    await until(() => window.zorvane.musicMs >= 3100 && document.fullscreenElement);
    // No animation frame from here on, once the one asked for has come (within a period
    // of the stand-in display; if it was not counted, the show waits already).
    await setHz(0.001);
    const seen = await page.evaluate(() => window.zorvane.presents + window.zorvane.passedFrames);
    await page.waitForFunction(n => window.zorvane.presents + window.zorvane.passedFrames > n,
                               {timeout: 10000, polling: 50}, seen).catch(() => {});
    await page.evaluate(() => document.exitFullscreen());
    await byTime(() => !document.fullscreenElement);
    assert.equal(await page.evaluate(() => window.zorvane.state), 'running', 'the show waits for its next frame');
    other = await browser.newPage();
    await other.bringToFront();
    await byTime(() => window.zorvane.state !== 'running');
    assert.deepEqual(await page.evaluate(() => [window.zorvane.state, window.zorvane.playing()]), ['ready', false]);
  } finally {
    if (other) await other.close();
    await show.shutdown();
  }
});

// An emulated phone that gives no element full screen, as iPhones do: the show fills the
// viewport and the close control is the way out. Chromium emulates a phone's touch and
// pointer; Firefox's headless window is no phone's.
test('a phone: tap to start, a tap flashes, the close control ends it; turned, the frame follows', {skip: !chromium && 'Chromium emulates phones'}, async () => {
  // Late in the dot cube, then the face, which covers the whole view.
  const show = await openShow('?from=71000&seed=7', {replace: silentTrack(), browser, width: 390, height: 844});
  const {page, until, status} = show;
  const opacity = () => page.$eval('#close', e => getComputedStyle(e).opacity);
  try {
    await page.evaluateOnNewDocument(() => { delete Element.prototype.requestFullscreen; });
    await page.setViewport({width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true});
    await until(() => window.zorvane.state === 'ready');
    assert.equal(await page.$eval('#prompt', e => e.innerText), 'tap to start');
    await page.touchscreen.tap(195, 700);
    await until(() => window.zorvane.musicMs >= 71100);
    assert.equal(await page.evaluate(() => document.fullscreenElement), null);
    assert.deepEqual(await page.$eval('#show', c => [c.width, c.height]), [780, 1688], 'the viewport filled');
    assert.equal(await opacity(), '0', 'no close control before a touch');

    const before = (await status()).brightPresents;
    await page.touchscreen.tap(195, 400);
    await until(n => window.zorvane.brightPresents >= n + 7, before);
    assert.equal(await opacity(), '1', 'a touch brings up the close control');

    // Turned in the face: the frame is drawn anew at the new size, as the capture draws it.
    await until(() => window.zorvane.musicMs >= 72100);
    await page.evaluate(() => { window.resizedAt = window.zorvane.presents; });  // as in the resize above
    await page.setViewport({width: 844, height: 390, deviceScaleFactor: 2, isMobile: true, hasTouch: true});
    await until(() => {
      const c = document.getElementById('show');
      if (c.width !== 1688) window.resizedAt = window.zorvane.presents;
      return c.width === 1688 && window.zorvane.presents > window.resizedAt + 1;
    });
    assert.ok((await status()).musicMs < 78857, 'still the face');
    if (CAPTURE) assert.equal(await differsFromCapture(page, 1688, 780), 0, 'the turned frame');

    // A touch brings the control up again, however long ago the last one was.
    await page.touchscreen.tap(400, 200);
    await until(() => getComputedStyle(document.getElementById('close')).opacity === '1');
    const [x, y] = await page.$eval('#close', e => { const r = e.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; });
    await page.touchscreen.tap(x, y);
    await until(() => window.zorvane.state !== 'running');
    assert.equal((await status()).state, 'ready');
    assert.equal(await page.evaluate(() => window.zorvane.playing()), false);
    assert.equal(await page.$eval('#prompt', e => e.innerText), 'tap to play again');
    assert.deepEqual(show.errors, []);
  } finally {
    await show.shutdown();
  }
});

test('on a slow line the page shows how much has come, and tells a click it is still loading', async () => {
  // About 4 MB at 2 MB a second.
  const show = await openShow('', {replace: shortTrack(16), browser, serveAs: {rate: 2e6}});
  const {page, until} = show;
  try {
    await until(() => window.zorvane.loaded > 0);
    await page.mouse.click(5, 5);
    const s = await page.evaluate(() => ({...window.zorvane, frames: 0,
                                          prompt: document.getElementById('prompt').innerText,
                                          bar: [document.getElementById('bar').value, document.getElementById('bar').max]}));
    assert.equal(s.state, 'loading');
    assert.ok(s.loaded > 0 && s.loaded < s.total, `${s.loaded} of ${s.total} bytes`);
    const m = /^still loading (\d+\.\d) of (\d+\.\d) MB$/.exec(s.prompt);
    assert.ok(m, s.prompt);
    assert.ok(Number(m[1]) <= Number(m[2]) && Number(m[2]) === Number((s.total / 1e6).toFixed(1)));
    assert.ok(s.bar[0] > 0 && s.bar[0] < s.bar[1], `bar at ${s.bar}`);
    await until(() => window.zorvane.state !== 'loading');
    assert.equal(await page.evaluate(() => window.zorvane.state), 'ready');
    assert.equal(await page.evaluate(() => window.zorvane.plays), 0, 'the click did not start the show');
    assert.equal(await page.$eval('#bar', e => e.hidden), true);
  } finally {
    await show.shutdown();
  }
});

test('reduced motion: the warning large, and only the Play button starts', {skip: !chromium && 'Chromium emulates media features'}, async () => {
  const show = await openShow('?from=3000', {replace: shortTrack(64), browser});
  const {page, until} = show;
  try {
    const warning = () => page.$eval('#warning', e => parseFloat(getComputedStyle(e).fontSize));
    await until(() => window.zorvane.state === 'ready');
    const small = await warning();
    await page.emulateMediaFeatures([{name: 'prefers-reduced-motion', value: 'reduce'}]);
    await until(() => document.getElementById('prompt').innerText === 'press Play to start');
    assert.ok(await warning() >= 2 * small, `warning at ${await warning()} px, was ${small} px`);
    assert.equal(await page.$eval('#prompt', e => e.innerText), 'press Play to start');
    await page.keyboard.press('Enter');
    await page.keyboard.press(' ');
    await page.mouse.click(5, 5);
    assert.equal(await page.evaluate(() => window.zorvane.state), 'ready');
    await page.click('#play');
    await until(() => window.zorvane.state === 'running');
    await page.evaluate(() => document.exitFullscreen());
    await until(() => window.zorvane.state === 'ready');
  } finally {
    await show.shutdown();
  }
});

test('Firefox with no sound server says so on the start screen', {skip: chromium && 'Firefox alone hangs on it'}, async () => {
  const mute = await launch({engine: 'firefox', sound: false});
  const show = await openShow('?from=3000', {replace: shortTrack(64), browser: mute.browser});
  const {page, until} = show;
  try {
    await until(() => window.zorvane.state === 'ready');
    await page.mouse.click(5, 5);
    const t0 = Date.now();
    await until(() => window.zorvane.state === 'ready');
    assert.ok(Date.now() - t0 < 10000, `${Date.now() - t0} ms`);
    assert.match(await page.$eval('#notice', e => e.innerText), /^the sound could not start: .+/);
    assert.equal(await page.$eval('body', e => getComputedStyle(e).cursor), 'auto');
    assert.equal(await page.evaluate(() => document.fullscreenElement), null);
  } finally {
    await show.shutdown();
    await mute.close();
  }
});

const png = fs.readFileSync(path.join(WEB_DIR, 'assets/end01.png'));
// The first bytes of a PNG of the given size, and no more: a refusal by size reads no
// further, as a decompression bomb's header must be refused.
function pngHeader(width, height) {
  const ihdr = Buffer.alloc(25);
  ihdr.writeUInt32BE(13, 0);
  ihdr.write('IHDR', 4);
  ihdr.writeUInt32BE(width, 8);
  ihdr.writeUInt32BE(height, 12);
  ihdr.set([8, 6, 0, 0, 0], 16);
  return Buffer.concat([Buffer.from('\x89PNG\r\n\x1a\n', 'latin1'), ihdr, Buffer.alloc(64, 0x78)]);
}
// Three seconds of the track where a case needs one that decodes.
const TRACK = shortTrack(64);
const CASES = [
  {name: 'missing picture', replace: {...TRACK, '/assets/face01.png': 404},
   line: /^cannot load assets\/face01\.png: HTTP 404 Not Found$/},
  {name: 'truncated picture', replace: {...TRACK, '/assets/end01.png': png.subarray(0, png.length >> 1)},
   line: /^cannot load assets\/end01\.png: \S.*$/},
  {name: 'not a picture', replace: {...TRACK, '/assets/kwetlo03.png': Buffer.from('GIF89a, not a PNG at all')},
   line: /^assets\/kwetlo03\.png is a GIF picture, not a PNG$/},
  {name: 'a picture of another size', replace: {...TRACK, '/assets/face01.png': pngHeader(960, 540)},
   line: /^assets\/face01\.png is 960x540; the show's pictures are 1920x1080$/},
  {name: "a decompression bomb's header", replace: {...TRACK, '/assets/end01.png': pngHeader(20000, 20000)},
   line: /^assets\/end01\.png is 20000x20000; the show's pictures are 1920x1080$/},
  {name: 'missing track', replace: {'/assets/kwetlo_zorvane.mp3': 404},
   line: /^cannot load assets\/kwetlo_zorvane\.mp3: HTTP 404 Not Found$/},
  {name: 'not a track', replace: {'/assets/kwetlo_zorvane.mp3': Buffer.alloc(4096, 0x5a)},
   line: /^cannot decode assets\/kwetlo_zorvane\.mp3: \S.*$/, engines: ['chromium', 'firefox']},
  {name: 'a start past a truncated track', query: '?from=100000', replace: shortTrack(8),
   line: /^cannot start assets\/kwetlo_zorvane\.mp3 at 100000 ms: it lasts \d{5} ms$/},
  {name: 'a start that is no number', query: '?from=12x', replace: TRACK,
   line: /^in the address, from needs a whole number from 0 to 222199, got '12x'$/},
  {name: 'a flag that is neither 0 nor 1', query: '?native=2', replace: TRACK,
   line: /^in the address, native needs 0 or 1, got '2'$/},
  {name: 'a flag in words', query: '?stats=yes', replace: TRACK, line: /^in the address, stats needs 0 or 1, got 'yes'$/},
  {name: 'no script', replace: {'/zorvane.js': 404}, line: /^cannot load http:\/\/127\.0\.0\.1:\d+\/zorvane\.js$/,
   engines: ['chromium', 'firefox']},
];

// An asset that cannot be had, or an address the show cannot take, stops the page before
// anything plays, with one line that names the file (or the option) and the reason. The
// page's own checks run in Chromium alone; what each engine does itself (decoding the
// track, failing to load the script), in both.
test('a bad asset or address shows one line naming it and the show cannot start', async t => {
  const page = await browser.newPage();
  const replace = {};
  const server = await serve(WEB_DIR, replace);
  try {
    for (const c of CASES) {
      await t.test(c.name, {skip: !(c.engines || ['chromium']).includes(ENGINE) && 'the same page logic in Chromium'}, async st => {
        for (const k of Object.keys(replace)) delete replace[k];
        Object.assign(replace, c.replace);
        await page.goto(server.url + (c.query || ''));
        await page.waitForFunction(() => !document.getElementById('error').hidden ||
                                         (window.zorvane && window.zorvane.state !== 'loading'), {timeout: WAIT_MS});
        const line = await page.$eval('#error', e => (e.hidden ? '' : e.innerText));
        st.diagnostic(line);
        assert.match(line, c.line);
        assert.equal(line.split('\n').length, 1);
        assert.equal(await page.$eval('#prompt', e => e.hidden), true);
        assert.equal(await page.$eval('#play', e => e.hidden), true);
        await page.mouse.click(5, 5);
        await page.keyboard.press('Enter');
        const s = await page.evaluate(() => window.zorvane || {state: 'error', plays: 0, playing: () => false});
        assert.equal(s.state, 'error');
        assert.equal(s.plays, 0);
      });
    }
  } finally {
    await page.close();
    await server.close();
  }
});

// Served from a folder of a site: the address of the folder without its "/" still finds
// the page's files.
test('the page under a sub-path, asked for without its final slash', async () => {
  const server = await serve(WEB_DIR, shortTrack(64), {base: '/demo/'});
  const page = await browser.newPage();
  try {
    await page.goto(server.url.slice(0, -1) + '?from=3000');
    await page.waitForFunction(() => window.zorvane && window.zorvane.state !== 'loading', {timeout: WAIT_MS});
    assert.equal(await page.evaluate(() => [window.zorvane.state, location.pathname, location.search].join(' ')),
                 'ready /demo/ ?from=3000');
  } finally {
    await page.close();
    await server.close();
  }
});
