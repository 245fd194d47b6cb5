// The start screen, the black pre-roll that ignores every key, then the show.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {openShow, canvasLit, shortTrack} from './harness.mjs';

test('start screen, a black pre-roll deaf to keys, then the show on the music clock', async () => {
  const show = await openShow('?from=3000&seed=7', {replace: shortTrack()});
  try {
    const {page, until, status} = show;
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
    assert.deepEqual(show.errors, []);
  } finally {
    await show.shutdown();
  }
});
