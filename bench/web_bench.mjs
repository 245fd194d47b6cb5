// The page's frame rate and per-frame costs in a real headless browser (its own animation
// frames, nothing faked), per segment of the show: frames a second, late frames (more
// than 1.5 periods of 60 Hz after the one before), the time to draw a frame (input,
// clock, schedule, effect) and to put it on the canvas. Not a test: it prints figures.
//
//   make web && npm ci --prefix tests/web
//   node bench/web_bench.mjs [--engine chromium|firefox]... [--size 1920x1080|3840x2160]...
//                            [--from MS] [--to MS]
//
// 3840x2160 is a 1920x1080 window at device pixel ratio 2. ZORVANE_WEB_DIR picks another
// build of the page.
import {openShow, launch} from '../tests/web/harness.mjs';
import os from 'node:os';

const SEGMENTS = [0, 3429, 17143, 30857, 44571, 58286, 72000, 78857, 92571, 106286, 120000, 133714,
                  147429, 161143, 174857, 188571, 202286, 221000, 222000];
const NAMES = ['black', 'star zoom in', 'star zoom out', 'wire cube', 'line zoom', 'dot cube', 'face',
               'cube with stars', 'triangle tunnel', 'six cubes', 'dot sphere', 'square tunnel',
               'sphere chain', 'sphere rays', 'ball zoom', 'double sphere', 'bouncing balls', 'last flash'];

const args = process.argv.slice(2);
const sizes = [], engines = [];
let from = 0, to = 222200;
for (let i = 0; i < args.length; ++i) {
  if (args[i] === '--size') sizes.push(args[++i]);
  else if (args[i] === '--engine') engines.push(args[++i]);
  else if (args[i] === '--from') from = Number(args[++i]);
  else if (args[i] === '--to') to = Number(args[++i]);
  else throw new Error(`unknown argument ${args[i]}`);
}
if (!sizes.length) sizes.push('1920x1080', '3840x2160');
if (!engines.length) engines.push('chromium');
const LATE_MS = 1.5 * 1000 / 60;

const quantile = (v, q) => (v.length ? v[Math.min(v.length - 1, Math.floor(q * v.length))] : 0);
const fmt = x => x.toFixed(2).padStart(6);

for (const engine of engines) for (const size of sizes) {
  const [w, h] = size.split('x').map(Number);
  const scale = w > 1920 ? 2 : 1;
  const {browser, close} = await launch({width: w / scale, height: h / scale, engine});
  const show = await openShow(`?stats=1&seed=7&from=${from}`, {width: w / scale, height: h / scale, scale, browser, engine});
  try {
    const {page, until} = show;
    await until(() => window.zorvane.state === 'ready');
    await page.mouse.click(5, 5);
    await until(() => window.zorvane.state === 'running');
    await until(end => window.zorvane.musicMs >= end || window.zorvane.state !== 'running', to);
    if ((await page.evaluate(() => window.zorvane.state)) === 'running') {
      await page.keyboard.press('Escape');
      await until(() => window.zorvane.state !== 'running');
    }
    const frames = await page.evaluate(() => window.zorvane.frames);
    const report = await page.evaluate(() => window.zorvane.report);
    const canvas = await page.$eval('#show', c => `${c.width}x${c.height}`);
    console.log(`\n${engine} ${size} (canvas ${canvas}, load ${os.loadavg().map(x => x.toFixed(1)).join(' ')})`);
    for (const line of report) console.log('  ' + line);
    console.log('  segment              fps  late  draw p50   p99  present p50   p99  frames');
    const all = frames.filter(f => f[0] >= 0);
    const rows = SEGMENTS.slice(0, -1).map((lo, i) => [NAMES[i], lo, SEGMENTS[i + 1]]);
    rows.push(['whole run', Math.max(from, 0), to]);
    for (const [name, lo, hi] of rows) {
      const seg = all.filter(f => f[0] >= lo && f[0] < hi);
      if (seg.length < 2) continue;
      const span = (seg[seg.length - 1][0] - seg[0][0]) / 1000;
      const draw = seg.map(f => f[1]).sort((a, b) => a - b);
      const put = seg.map(f => f[2]).sort((a, b) => a - b);
      const late = seg.slice(1).filter((f, k) => f[3] - seg[k][3] > LATE_MS).length;
      console.log(`  ${name.padEnd(17)} ${fmt((seg.length - 1) / span)} ${String(late).padStart(5)} ` +
                  `${fmt(quantile(draw, 0.5))} ${fmt(quantile(draw, 0.99))}` +
                  `     ${fmt(quantile(put, 0.5))} ${fmt(quantile(put, 0.99))}  ${seg.length}`);
    }
  } finally {
    await show.shutdown();
    await close();
  }
}
