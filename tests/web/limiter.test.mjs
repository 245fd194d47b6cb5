// On a fast display the page still draws at most 60 frames in any second.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {openShow, shortTrack} from './harness.mjs';

test('at most 60 frames in any second on a fast display', async t => {
  // One page, played once at each rate: the display's rate changes between plays.
  const show = await openShow('?from=40000', {hz: 144, width: 960, height: 540, replace: shortTrack()});
  try {
    const {page, until, setHz} = show;
    await until(() => window.zorvane.state === 'ready');
    for (const [play, hz] of [[1, 144], [2, 120]]) {
      await t.test(`${hz} Hz`, async () => {
        await setHz(hz);
        await page.mouse.click(5, 5);
        await until(n => window.zorvane.plays === n && window.zorvane.musicMs >= 42500, play);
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
        assert.deepEqual(show.errors, []);
        await page.keyboard.press('Escape');
        await until(() => window.zorvane.state === 'ready');
      });
    }
  } finally {
    await show.shutdown();
  }
});
