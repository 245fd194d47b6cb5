// The page in one browser. One page played twice, as a viewer might: the start screen,
// the black pre-roll that ignores every key, then the show on the music clock; B restarts
// the flash (once per press) and Escape ends the play; on fast displays the next draws at
// most 60 frames in any second, and leaving full screen ends it. Then the same tab opened
// near the end of the show, which ends by itself and plays again. Each part goes on from
// where the one before left the page, so a part after a failed one is skipped. Last,
// assets that cannot be had stop the page before anything plays.
import {test, after} from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {launch, openShow, canvasLit, shortTrack, silentTrack, serve, WEB_DIR, WAIT_MS} from './harness.mjs';

const {browser, close} = await launch();
after(close);

test('one page, played twice, then at the end of the show', async t => {
  const show = await openShow('?from=3000&seed=7', {replace: shortTrack(16), browser});
  const {page, until, status, setHz} = show;
  let broken = false;
  const part = (name, fn) => t.test(name, {skip: broken && 'an earlier part failed'}, async () => {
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
  try {
    await part('start screen, a black pre-roll deaf to keys, then the show on the music clock', async () => {
      await until(() => window.zorvane.state !== 'loading');
      assert.equal(await page.title(), 'kwETLO - Zorvane is the key to happiness.');
      const text = await page.$eval('#screen', e => e.innerText);
      assert.match(text, /kwETLO - Zorvane is the key to happiness\./);
      assert.match(text, /bright full-screen flashes/);
      assert.match(text, /click or press any key to start/);
      assert.equal((await canvasLit(page)).lit, 0, 'nothing drawn under the start screen');

      await page.mouse.click(10, 10);
      await until(() => window.zorvane.presents >= 1);
      // Escape and B in the pre-roll are dropped: the show still starts.
      await page.keyboard.press('Escape');
      await page.keyboard.press('KeyB');
      assert.equal(await page.$eval('#screen', e => getComputedStyle(e).display), 'none');
      assert.equal(await page.$eval('body', e => getComputedStyle(e).cursor), 'none');
      assert.equal((await canvasLit(page)).lit, 0, 'the pre-roll is black');

      await until(() => window.zorvane.musicMs >= 0);
      let s = await status();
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
      assert.deepEqual([c.width, c.height], [1920, 1080]);
    });

    await part('B gives seven bright frames, a held B no more; Escape returns to the start screen and stops the sound', async () => {
      await until(() => window.zorvane.musicMs >= 3800);  // segment 1's own flash long over
      const before = (await status()).brightPresents;
      await page.keyboard.down('KeyB');
      await until(n => window.zorvane.brightPresents > n, before);
      // The flash takes seven frames, then the fill is black again.
      await later(10);
      assert.equal((await status()).brightPresents, before + 7);
      // B held down repeats; a repeat is no new press.
      await page.keyboard.down('KeyB');
      await later(10);
      await page.keyboard.up('KeyB');
      assert.equal((await status()).brightPresents, before + 7);

      await page.keyboard.press('Escape');
      await until(() => window.zorvane.state !== 'running');
      assert.equal((await status()).state, 'ready');
      assert.match(await page.$eval('#prompt', e => e.innerText), /click or press any key to play again/);
      assert.notEqual(await page.$eval('#screen', e => getComputedStyle(e).display), 'none');
      assert.equal(await page.evaluate(() => document.fullscreenElement), null);
      assert.equal((await canvasLit(page)).lit, 0, 'the start screen shows over a clean canvas');
      assert.equal(await page.evaluate(() => window.zorvane.playing()), false, 'the sound is stopped');
    });

    // Two fast displays in one play, two seconds of music each; the browser keeps Escape
    // for leaving full screen, and leaving it ends the play too.
    await part('at most 60 frames in any second on a 144 Hz and then a 120 Hz display; leaving full screen ends the show', async () => {
      await setHz(144);
      await page.mouse.click(5, 5);
      await until(() => window.zorvane.plays === 2 && window.zorvane.musicMs >= 5000);
      const switched = await page.evaluate(() => { window.displayPeriod = 1000 / 120; return performance.now(); });
      await until(() => window.zorvane.musicMs >= 7000);
      assert.ok(await page.evaluate(() => document.fullscreenElement !== null), 'full screen');
      await page.evaluate(() => document.exitFullscreen());
      await until(() => window.zorvane.state !== 'running');
      assert.equal((await status()).state, 'ready');

      // Animation frame times of the frames drawn once the music played.
      const times = (await page.evaluate(() => window.zorvane.frames)).filter(f => f[0] >= 0).map(f => f[3]);
      let most = 0;
      for (let i = 0, j = 0; i < times.length; ++i) {
        while (times[i] - times[j] >= 1000) ++j;
        most = Math.max(most, i - j + 1);
      }
      assert.ok(most <= 60, `${most} frames within one second`);
      // The frame due at the change may still come on the old grid.
      for (const [hz, some] of [[144, times.filter(t => t < switched)],
                                [120, times.filter(t => t > switched + 1000 / 144)]]) {
        assert.ok(some.length > 60, `${some.length} frames at ${hz} Hz`);
        const spans = some.slice(1).map((t, i) => t - some[i]);
        assert.ok(Math.min(...spans) >= 1000 / hz, `one frame per animation frame at most at ${hz} Hz`);
      }
    });

    // The page again, 0.7 s before the end, on a high-density screen, with a silent track
    // as long as the show's.
    await part('ends by itself, offers to play again, plays again; canvas at page size x device pixel ratio', async () => {
      const server = await serve(WEB_DIR, silentTrack());
      try {
        await setHz(0);
        await page.setViewport({width: 800, height: 450, deviceScaleFactor: 2});
        await page.goto(server.url + '?from=221500');
        await until(() => window.zorvane.state === 'ready');
        for (const play of [1, 2]) {
          await page.mouse.click(5, 5);
          await until(n => window.zorvane.plays === n && window.zorvane.state === 'running', play);
          assert.deepEqual(await page.$eval('#show', c => [c.width, c.height]), [1600, 900]);
          await until(() => window.zorvane.state !== 'running');
          const s = await status();
          assert.equal(s.state, 'ready', s.error);
          assert.ok(s.musicMs >= 222200, `ended at ${s.musicMs} ms`);
          assert.match(await page.$eval('#prompt', e => e.innerText), /play again/);
        }
      } finally {
        await server.close();
      }
    });
    assert.deepEqual(show.errors, []);
  } finally {
    await show.shutdown();
  }
});

const png = fs.readFileSync(path.join(WEB_DIR, 'assets/end01.png'));
// Three seconds of the track where a case needs one that decodes.
const TRACK = shortTrack(64);
const CASES = [
  {name: 'missing picture', replace: {...TRACK, '/assets/face01.png': 404},
   line: /^cannot load assets\/face01\.png: HTTP 404 Not Found$/},
  {name: 'truncated picture', replace: {...TRACK, '/assets/end01.png': png.subarray(0, png.length >> 1)},
   line: /^cannot load assets\/end01\.png: \S.*$/},
  {name: 'not a picture', replace: {...TRACK, '/assets/kwetlo03.png': Buffer.from('GIF89a, not a PNG at all')},
   line: /^cannot load assets\/kwetlo03\.png: \S.*$/},
  {name: 'missing track', replace: {'/assets/kwetlo_zorvane.mp3': 404},
   line: /^cannot load assets\/kwetlo_zorvane\.mp3: HTTP 404 Not Found$/},
  {name: 'not a track', replace: {'/assets/kwetlo_zorvane.mp3': Buffer.alloc(4096, 0x5a)},
   line: /^cannot decode assets\/kwetlo_zorvane\.mp3: \S.*$/},
  {name: 'a start past a truncated track', query: '?from=100000', replace: shortTrack(8),
   line: /^cannot start assets\/kwetlo_zorvane\.mp3 at 100000 ms: it lasts \d{5} ms$/},
  {name: 'a start that is no number', query: '?from=12x', replace: TRACK, line: /--from.*12x/},
];

// An asset that cannot be had, or a start the track cannot give, stops the page before
// anything plays, with one line that names the file (or the option) and the reason.
test('a bad asset shows one line naming it and the show cannot start', async t => {
  const page = await browser.newPage();
  const replace = {};
  const server = await serve(WEB_DIR, replace);
  try {
    for (const c of CASES) {
      await t.test(c.name, async st => {
        for (const k of Object.keys(replace)) delete replace[k];
        Object.assign(replace, c.replace);
        await page.goto(server.url + (c.query || ''));
        await page.waitForFunction(() => window.zorvane.state !== 'loading', {timeout: WAIT_MS});
        const line = await page.$eval('#error', e => (e.hidden ? '' : e.innerText));
        st.diagnostic(line);
        assert.match(line, c.line);
        assert.equal(line.split('\n').length, 1);
        assert.equal(await page.$eval('#prompt', e => e.hidden), true);
        await page.mouse.click(5, 5);
        await page.keyboard.press('Space');
        const s = await page.evaluate(() => window.zorvane);
        assert.equal(s.state, 'error');
        assert.equal(s.plays, 0);
        assert.equal(await page.evaluate(() => window.zorvane.playing()), false);
      });
    }
  } finally {
    await page.close();
    await server.close();
  }
});
