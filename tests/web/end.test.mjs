// The show ends by itself at 222200 ms, and plays again; on a high-density screen the
// canvas has the page's size in device pixels.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {openShow} from './harness.mjs';

test('ends by itself, offers to play again, plays again; canvas at page size x device pixel ratio', async () => {
  const show = await openShow('?from=221500', {width: 800, height: 450, scale: 2});
  try {
    const {page, until, status} = show;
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
    assert.deepEqual(show.errors, []);
  } finally {
    await show.shutdown();
  }
});
