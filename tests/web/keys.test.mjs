// The keys of the show: B restarts the flash (once per press), Escape ends the show, and
// so does leaving full screen.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {openShow, canvasLit, shortTrack} from './harness.mjs';

test('B gives a bright frame; Escape or leaving full screen returns to the start screen and stops the sound', async () => {
  const show = await openShow('?from=40000', {width: 960, height: 540, replace: shortTrack()});  // inside the wire cube, its flash long over
  try {
    const {page, until, status} = show;
    await until(() => window.zorvane.state === 'ready');
    await page.keyboard.press('Space');
    await until(() => window.zorvane.musicMs >= 40200);
    assert.equal((await status()).brightPresents, 0);
    await page.keyboard.down('KeyB');
    await until(() => window.zorvane.brightPresents >= 1);
    // The flash takes seven frames, then the fill is black again.
    const later = async frames => {
      const n = (await status()).presents + frames;
      await until(m => window.zorvane.presents >= m, n);
    };
    await later(10);
    assert.equal((await status()).brightPresents, 7);
    // B held down repeats; a repeat is no new press.
    await page.keyboard.down('KeyB');
    await later(10);
    await page.keyboard.up('KeyB');
    assert.equal((await status()).brightPresents, 7);

    await page.keyboard.press('Escape');
    await until(() => window.zorvane.state !== 'running');
    const s = await status();
    assert.equal(s.state, 'ready');
    assert.match(await page.$eval('#prompt', e => e.innerText), /click or press any key to play again/);
    assert.notEqual(await page.$eval('#screen', e => getComputedStyle(e).display), 'none');
    assert.equal(await page.evaluate(() => document.fullscreenElement), null);
    assert.equal((await canvasLit(page)).lit, 0, 'the start screen shows over a clean canvas');
    assert.equal(await page.evaluate(() => window.zorvane.playing()), false, 'the sound is stopped');

    // Played again, leaving full screen ends it too (the browser keeps Escape for that).
    await page.mouse.click(5, 5);
    await until(() => window.zorvane.plays === 2 && window.zorvane.musicMs >= 40000);
    assert.ok(await page.evaluate(() => document.fullscreenElement !== null), 'full screen');
    await page.evaluate(() => document.exitFullscreen());
    await until(() => window.zorvane.state !== 'running');
    assert.equal((await status()).state, 'ready');
    assert.deepEqual(show.errors, []);
  } finally {
    await show.shutdown();
  }
});
