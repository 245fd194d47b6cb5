// One page played four times, as a viewer might: the start screen, the black pre-roll
// that ignores every key, then the show on the music clock; B restarts the flash (once
// per press) and Escape ends the play; leaving full screen ends the next; on a fast
// display the last two draw at most 60 frames in any second. Then the same page opened
// near the end of the show, which ends by itself and plays again. Each part goes on
// from where the one before left the page, so a part after a failed one is skipped.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {openShow, canvasLit, shortTrack, serve, WEB_DIR} from './harness.mjs';

test('one page, played four times, then at the end of the show', async t => {
  const show = await openShow('?from=3000&seed=7', {replace: shortTrack()});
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

    // The browser keeps Escape for leaving full screen: that ends a play too.
    await part('leaving full screen ends the show', async () => {
      await page.mouse.click(5, 5);
      await until(() => window.zorvane.plays === 2 && window.zorvane.musicMs >= 3000);
      assert.ok(await page.evaluate(() => document.fullscreenElement !== null), 'full screen');
      await page.evaluate(() => document.exitFullscreen());
      await until(() => window.zorvane.state !== 'running');
      assert.equal((await status()).state, 'ready');
    });

    for (const [play, hz] of [[3, 144], [4, 120]]) {
      await part(`at most 60 frames in any second on a ${hz} Hz display`, async () => {
        await setHz(hz);
        await page.mouse.click(5, 5);
        await until(n => window.zorvane.plays === n && window.zorvane.musicMs >= 5500, play);
        // Animation frame times of the frames drawn once the music played.
        const times = (await page.evaluate(() => window.zorvane.frames)).filter(f => f[0] >= 0).map(f => f[3]);
        assert.ok(times.length > 60, `${times.length} frames`);
        let most = 0;
        for (let i = 0, j = 0; i < times.length; ++i) {
          while (times[i] - times[j] >= 1000) ++j;
          most = Math.max(most, i - j + 1);
        }
        assert.ok(most <= 60, `${most} frames within one second`);
        const spans = times.slice(1).map((t, i) => t - times[i]);
        assert.ok(Math.min(...spans) >= 1000 / hz, 'one frame per animation frame at most');
        await page.keyboard.press('Escape');
        await until(() => window.zorvane.state === 'ready');
      });
    }
    // The page again, whole track, 0.7 s before the end, on a high-density screen.
    await part('ends by itself, offers to play again, plays again; canvas at page size x device pixel ratio', async () => {
      const server = await serve(WEB_DIR);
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
