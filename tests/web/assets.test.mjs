// An asset that cannot be had, or a start the track cannot give, stops the page before
// anything plays, with one line that names the file (or the option) and the reason.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {serve, launch, shortTrack, WEB_DIR, WAIT_MS} from './harness.mjs';

const png = fs.readFileSync(path.join(WEB_DIR, 'assets/end01.png'));
const mp3 = fs.readFileSync(path.join(WEB_DIR, 'assets/kwetlo_zorvane.mp3'));

const CASES = [
  {name: 'missing picture', replace: {'/assets/face01.png': 404},
   line: /^cannot load assets\/face01\.png: HTTP 404 Not Found$/},
  {name: 'truncated picture', replace: {...shortTrack(), '/assets/end01.png': png.subarray(0, png.length >> 1)},
   line: /^cannot load assets\/end01\.png: \S.*$/},
  {name: 'not a picture', replace: {...shortTrack(), '/assets/kwetlo03.png': Buffer.from('GIF89a, not a PNG at all')},
   line: /^cannot load assets\/kwetlo03\.png: \S.*$/},
  {name: 'missing track', replace: {'/assets/kwetlo_zorvane.mp3': 404},
   line: /^cannot load assets\/kwetlo_zorvane\.mp3: HTTP 404 Not Found$/},
  {name: 'not a track', replace: {'/assets/kwetlo_zorvane.mp3': Buffer.alloc(4096, 0x5a)},
   line: /^cannot decode assets\/kwetlo_zorvane\.mp3: \S.*$/},
  {name: 'a start past a truncated track', query: '?from=100000',
   replace: {'/assets/kwetlo_zorvane.mp3': mp3.subarray(0, mp3.length >> 3)},
   line: /^cannot start assets\/kwetlo_zorvane\.mp3 at 100000 ms: it lasts \d{5} ms$/},
  {name: 'a start that is no number', query: '?from=12x', replace: shortTrack(), line: /--from.*12x/},
];

test('a bad asset shows one line naming it and the show cannot start', async t => {
  const {browser, close} = await launch();
  const page = await browser.newPage();
  try {
    for (const c of CASES) {
      await t.test(c.name, async st => {
        const server = await serve(WEB_DIR, c.replace || {});
        try {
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
        } finally {
          await server.close();
        }
      });
    }
  } finally {
    await close();
  }
});
