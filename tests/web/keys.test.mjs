// The keys of the show: B restarts the flash, Escape ends the show.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {openShow, canvasLit} from './harness.mjs';

test('B gives a bright frame; Escape returns to the start screen and stops the sound', async () => {
  const show = await openShow('?from=40000');  // inside the wire cube, its flash long over
  try {
    const {page, until, status} = show;
    await until(() => window.zorvane.state === 'ready');
    await page.keyboard.press('Space');
    await until(() => window.zorvane.musicMs >= 40200);
    assert.equal((await status()).brightPresents, 0);
    await page.keyboard.press('KeyB');
    await until(() => window.zorvane.brightPresents >= 1);
    await until(() => window.zorvane.musicMs >= 40700);
    // Seven frames of flash; the fill is black again well before half a second.
    const flashed = (await status()).brightPresents;
    assert.ok(flashed >= 1 && flashed <= 7, `${flashed} bright frames`);

    await page.keyboard.press('Escape');
    await until(() => window.zorvane.state !== 'running');
    const s = await status();
    assert.equal(s.state, 'ready');
    assert.match(await page.$eval('#prompt', e => e.innerText), /click or press any key to play again/);
    assert.notEqual(await page.$eval('#screen', e => getComputedStyle(e).display), 'none');
    assert.equal(await page.evaluate(() => document.fullscreenElement), null);
    assert.equal((await canvasLit(page)).lit, 0, 'the start screen shows over a clean canvas');
    assert.equal(await page.evaluate(() => window.zorvane.playing()), false, 'the sound is stopped');
    assert.deepEqual(show.errors, []);
  } finally {
    await show.shutdown();
  }
});
